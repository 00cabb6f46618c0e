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
// $findall_add(+Root, +T): keep a copy of T in the root, without an
// instance: the fast way for findall/3, whose solutions are only ever
// taken back all at once by $setof_list/3.
int bip_findall_add(worker* w);
// $setof_list(+Root, +Tail, -List): the solutions of a root whose
// instances each hold [T], oldest first, then those $findall_add/2 kept,
// oldest first, ending in Tail; the root is emptied.
int bip_setof_list(worker* w);

#endif
