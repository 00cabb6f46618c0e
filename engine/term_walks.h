// Walks that mark compound terms in place (acyclicity, groundness,
// collecting and freezing variables) and the term operations built on them,
// with the growable word stack they keep their open compounds on.
#ifndef TOLVANE_ENGINE_TERM_WALKS_H
#define TOLVANE_ENGINE_TERM_WALKS_H

#include <cstdint>
#include "engine/records.h"
#include "engine/terms.h"

// --- Term walks -------------------------------------------------------------
enum walk_mode_code {
    WALK_ACYCLIC = 0,
    WALK_GROUND = 4,
    WALK_COLLECT = 8,   // list the variables at h, each marked 0x90000000 until undone
    WALK_FREEZE = 12,   // bind each variable to the next frozen constant
    WALK_UNMARK = 16,
};
extern int walk_mode;
// The next frozen constant: 0x90000000, 0x90000004, ... (never a term word
// of its own).
extern term frozen_next;
constexpr term FROZEN_FIRST = 0x90000000;
// The variables a collect walk listed: the first list cell and the tail
// cell of the last one (both 0 when none was met).
extern eaddr collected_first, collected_tail;

// Walk a term in the current mode: 1, or 0 when the walk found what stops it
// (a cycle, a variable, too little heap to collect, or no room for its work
// stack: walk_out_of_room). Every user ends with an unmark walk over the
// same term, which never needs more work stack than the walk it undoes had.
int walk_term(term t);
extern bool walk_out_of_room;
void unmark_term(term t);
bool term_is_acyclic(term t);
bool term_is_ground(term t);
// Give each collected variable its own reference word back (the marks of
// the cells they live in are kept for the unmark walk).
void release_collected();

// The variables of X0 in depth-first, left-to-right order of first
// occurrence, as a list built at h ([] when none); grows the heap and walks
// again when the list does not fit (X0 and X1 are kept live).
term term_variables_list(worker* w);
// Bind every variable of a term to the frozen constants in order (trailed,
// no wake-up), for a subsumption test. False, with the error noted, when
// the trail or the walk's work stack found no room: some of the variables
// are bound, and the caller fails so that backtracking undoes them.
bool freeze_term(term t);
// The hash of a term to a depth (a negative depth has no limit): 1, or 0
// when a variable lies within the depth.
int term_hash_value(term t, int32_t depth, uint32_t* hash);
// The variables that unifying X0 and X1 would bind, listed at h, leaving
// them unbound; relies on a choicepoint pushed right before, so that the
// trail above it holds exactly these bindings (X2 is kept live). 0 when the
// terms do not unify. Local variables in the list are left for the caller.
int mgu_variables_list(worker* w, term* out);

// A growable stack of words for the iterative operations; it lives in an
// allocator block and is kept between operations while it is small.
struct work_stack {
    uint32_t* words;
    uint32_t capacity;
    uint32_t top;
};
// Room for n more words; a space without it is the fatal error. Only for
// the unmark walk, which never needs more than the walk it undoes had.
void work_reserve(work_stack* s, uint32_t n);
// Room for n more words where the space has it: false, with the stack as
// it was and no error noted, for a caller that can do without the room.
bool work_try_grow(work_stack* s, uint32_t n);
// work_try_grow that also queues the heap's resource error
// (engine/memory_error.h) where the space has no room for the growth: the
// operation then gives up, undoes its marks and returns, and the program
// gets the error at the next event check.
bool work_try_reserve(work_stack* s, uint32_t n);
void work_trim(work_stack* s);

#endif
