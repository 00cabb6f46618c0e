// Setof roots: the temporary lists of stored solutions that findall/3 and
// its kin collect.
#ifndef TOLVANE_ENGINE_SETOF_ROOTS_H
#define TOLVANE_ENGINE_SETOF_ROOTS_H

#include "engine/records.h"

void init_setof_roots();

int bip_add_setof_root(worker* w);      // $add_setof_root/1
int bip_remove_setof_root(worker* w);   // $remove_setof_root/1
int bip_setof_inserta(worker* w);       // $setof_inserta/3
int bip_setof_first_instance(worker* w);// $setof_first_instance/2
int bip_setof_purge(worker* w);         // $setof_purge/1
// $setof_list(+Root, +Tail, -List): the solutions of a root whose
// instances each hold [T], oldest first and ending in Tail; the root's
// list is emptied.
int bip_setof_list(worker* w);

#endif
