// The execution counters of clauses compiled for profiling: finding a
// clause's counter area, reading it and clearing it. Only registered areas
// (engine/counter_areas.h) are read or written.
#ifndef TOLVANE_BUILTINS_COUNTER_BUILTINS_H
#define TOLVANE_BUILTINS_COUNTER_BUILTINS_H

#include "engine/records.h"

// $emulated_clause_counters(Spec, Module, N, Addr, Count): the counter
// area of clause N (from 1; lower values mean 1) of the compiled predicate
// Spec of Module, as an address word, and its number of words. Fails for a
// predicate that is not compiled code or has no clause N.
int bip_emulated_clause_counters(worker* w);
// $counter_values(Addr, N, T): T = counter(C1, ..., CN), the first N words
// of the area. Fails for N >= 256 and for an Addr and N that do not name a
// registered area and a count within it.
int bip_counter_values(worker* w);
// $reset_counters(Addr, N): zeroes the first N words of the area, with the
// same check.
int bip_reset_counters(worker* w);

constexpr int32_t COUNTER_VALUES_MAX = 255;

#endif
