// The blackboard of each module: a table from a key word to a stored
// record of its value.
#ifndef TOLVANE_ENGINE_BLACKBOARD_H
#define TOLVANE_ENGINE_BLACKBOARD_H

#include "engine/records.h"

void free_blackboard(eaddr table);  // its records, then the table

int bip_bb_put(worker* w);              // $bb_put/3
int bip_bb_get(worker* w);              // $bb_get/3
int bip_bb_delete(worker* w);           // $bb_delete/3
int bip_bb_update(worker* w);           // $bb_update/5

#endif
