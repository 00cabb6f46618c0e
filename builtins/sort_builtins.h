// The native sort behind sort/2, msort/2, keysort/2 and setof/3.
#ifndef TOLVANE_BUILTINS_SORT_BUILTINS_H
#define TOLVANE_BUILTINS_SORT_BUILTINS_H

#include "engine/records.h"

// $sort_list(+List, +How, -Sorted): a stable merge sort of a proper list
// in standard order; How is dedup (identical elements kept once), keep
// (all kept) or key (Key-Value pairs ordered by key, all kept). Fails on a
// partial list, an unknown How or, for key, an element that is not a
// pair: the callers check their arguments first.
int bip_sort_list(worker* w);

#endif
