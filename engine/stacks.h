// Growth of the three stack areas, the room request of C code and the usage
// built-ins. Growth moves an area and relocates every pointer into it.
#ifndef TOLVANE_ENGINE_STACKS_H
#define TOLVANE_ENGINE_STACKS_H

#include <cstdint>

#include "engine/records.h"

void ensure_heap_space(uint32_t words, unsigned live);
// Whether fewer than `words` words are free below the point where the heap
// must be checked: heap_end, or under torture mode the nearer heap limit
// plus its margin, so that C code reaches the heap check as often as
// compiled code.
inline bool heap_words_short(const worker* w, uint64_t words) {
    return int64_t(w->heap_limit) + int64_t(HEAP_MARGIN_BYTES) - int64_t(w->h) < int64_t(4 * words);
}
// ensure_heap_space only when heap_words_short: the form for callers that
// build at the heap top.
inline void reserve_heap_words(uint32_t words, unsigned live) {
    if (heap_words_short(engine_worker, words)) ensure_heap_space(words, live);
}
// ensure_heap_space for a request that the space may be unable to hold
// (a copy of a large term): false, with the heap's resource error queued,
// when the heap could not grow to it.
bool try_ensure_heap_space(uint32_t words, unsigned live);
// Collects, grows or (torture) moves the heap so that `words` are free.
// HEAP_FULL: the space cannot hold them, the heap left as it was.
// HEAP_CROWDED: they are free, but the space refused the growth that a
// mostly live heap needed, so that each collection would free less than
// the last: Prolog code takes that as full too (the event check throws
// resource_error(memory) at once), C code that needs only the words goes
// on.
enum heap_room_state { HEAP_ROOM, HEAP_CROWDED, HEAP_FULL };
heap_room_state heap_overflow(uint32_t words);
// heap_limit := heap_end - 4608 (under torture mode nearer: see
// engine/torture.h), and the non-zero ones of heap_limit_active and
// heap_limit_restore with it. A caller that just made room for room_words
// finds them below the limit.
void set_heap_limit(worker* w, uint32_t room_words = 0);
void grow_choice_area(int32_t n);
// grow_choice_area for the work of one built-in (the undo stack of a
// unification or comparison): where the space refuses the growth, false
// with the block's resource error queued and its reserve still held, so
// that the built-in can give up and the program unwind.
bool try_grow_choice_area(int32_t n);
// grow_choice_area(TRAIL_GROWTH_REQUEST) for a trail push that left less
// than TRAIL_GAP_BYTES below the choicepoints. False when the space
// refused the growth with the block's reserve and its last room spent
// already, the block's error noted as a built-in's (give_up_with_error):
// the push just made is the last the gap is for, and its caller fails, so
// that the failure undoes what the run bound and raises the error. A
// caller that cannot fail makes a few pushes more at most; the event check
// throws the error first.
bool grow_trail_room();
// False when the space refused the growth and the stack's reserve was
// spent already: the caller throws resource_error(local_stack) at once,
// running no Prolog code on the full stack.
bool grow_local_stack();
// The reserves of memory.h: a growth that the space refuses spends one
// (the program then gets the area's resource error); an unwinding while
// one is spent schedules, as an event, restore_stack_reserves, which holds
// each spent reserve again when usage has dropped a reserve and a little
// more below its area's end. An area filled again before that throws its
// error without room, from the event check: the local stack when
// grow_local_stack gives false, the trail/choicepoint block when
// choice_block_full_error is set (its reserve keeps back a last room of a
// few kilobytes for that, held again on its own when usage has dropped
// less far).
void restore_stack_reserves();
// The error code of a trail/choicepoint block that the space refused to
// grow with its reserve spent (0: none); take_choice_block_error gives it
// and clears it.
extern int32_t choice_block_full_error;
int32_t take_choice_block_error();
void schedule_reserve_restore();
void find_marked_choicepoint();
// The current state as a choicepoint in the six free words below b
// {shared end node, local_top, h, (trail top not set), e, cp}.
choicepoint* build_pseudo_choicepoint(worker* w);

// An integer as a term: small, or a box at the heap top.
term integer_term(int64_t v);
// [V0, ..., Vn-1] built at the heap top (n <= 4) and unified with X0.
int unify_integer_list(worker* w, const int64_t* values, unsigned n);

int bip_garbage_collect(worker* w);
int bip_minfo(worker* w);

#endif
