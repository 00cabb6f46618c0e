// The garbage collector of the global stack: mark and slide over the part
// of the stacks newer than a bound choicepoint, with early reset of
// variables nobody can see, trail tidying and the renumbering of $mutable
// stamps. heap_overflow is its only caller for a whole collection; the
// growth of the trail/choicepoint block and of the local stack runs the
// trail phases alone first.
#ifndef TOLVANE_ENGINE_GC_H
#define TOLVANE_ENGINE_GC_H

#include <cstdint>

#include "engine/records.h"

// Collection settings ($gc_mode/2, $gc_margin/2), and garbage_collect/0's
// request for a collection at the next growth.
extern bool gc_enabled;
extern int32_t gc_margin_kb;
extern bool gc_explicit_request;

// Counters kept for the life of the process.
struct gc_counters {
    uint32_t marked;            // cells marked by the current collection
    uint32_t garbage_left;      // this collection's estimate of uncollected garbage
    uint32_t garbage_left_sum;  // since the last full collection
    uint32_t collections;
    uint64_t cells_reclaimed;
    uint64_t total_ms;
    uint32_t bdd_nodes;         // $bdd_pos/3 and $bdd_neg/3 structures marked
};
extern gc_counters gc_stats;

// A collection bounded by the worker's gc_choicepoint (set by
// find_marked_choicepoint, or to the bottom frame for a full collection).
// Gives the running sum of garbage cells known to remain below the bound.
uint32_t gc_collect();

// The trail-only phases, bounded the same way: clear entries that
// backtracking no longer needs, then slide the trail over the cleared
// words (setting the collected-segment marker on every choicepoint above
// the bound when marker is true).
void gc_tidy_trail();
void gc_compact_trail(bool marker);

// The local stack above the bound keeps only the environments a
// continuation chain reaches; the live ones slide down over the dead ones
// and every reference to them follows. Gives the words dropped. Runs after
// gc_tidy_trail, which builds the pseudo choicepoint; it may clear trail
// entries of dead variables, which gc_compact_trail then drops.
uint32_t gc_sweep_environments();

// $gc_usage/1: [Collections, BytesReclaimed, Milliseconds].
int bip_gc_usage(worker* w);

#endif
