// Memory and time statistics.
#include "builtins/statistics_builtins.h"

#include "builtins/integer_result.h"
#include "engine/atoms.h"
#include "engine/run_clocks.h"
#include "engine/stack_areas.h"
#include "engine/block_alloc.h"
#include "engine/emulator.h"
#include "engine/gc.h"
#include "engine/space_alloc.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

// The total dynamic memory: what the general allocator over the engine
// space holds, the stacks included.
int64_t total_memory() { return int64_t(space_bytes_in_use()); }

// The time since start, or 0 for a clock reading before it, while *last only moves forward: with
// start 100 and *last 250, a reading of 240 leaves *last at 250 and gives 140.
int64_t advance(int64_t now, int64_t start, int64_t* last) {
    if (now > *last) *last = now;
    return now > start ? now - start : 0;
}

}  // namespace

int bip_program_usage(worker* w) { return unify_integer_pair(w, program_space, 0); }

int bip_total_usage(worker* w) { return unify_integer_pair(w, total_memory(), 0); }

int bip_space_usage(worker* w) { return unify_integer_pair(w, total_memory(), int64_t(SPACE_SIZE) - total_memory()); }

// [Used, Free] in bytes for each stack area; the choicepoints and the
// trail share the gap between them, half each.
int bip_termheap_usage(worker* w) { return unify_integer_pair(w, w->h - w->heap_start, w->heap_end - w->h); }

int bip_envstack_usage(worker* w) {
    return unify_integer_pair(w, w->local_top - w->local_start, w->local_end - w->local_top);
}

// The choicepoints grow down from choice_end to b and the trail up from trail_start to tr, so b -
// tr is the room both have left: a gap of 1000 bytes counts as 500 for each.
int bip_choice_usage(worker* w) { return unify_integer_pair(w, w->choice_end - w->b, (w->b - w->tr) / 2); }

int bip_trail_usage(worker* w) { return unify_integer_pair(w, w->tr - w->trail_start, (w->b - w->tr) / 2); }

// [HeapShifts, OtherShifts, Milliseconds] of stack growth.
int bip_stack_shift_usage(worker* w) {
    int64_t v[3] = {heap_shifts, int64_t(local_shifts) + choice_shifts, shift_time};
    return unify_integer_list(w, v, 3);
}

int bip_statistics(worker* w) {
    int64_t gap = int64_t(w->b - w->tr) / 2;
    // In the order of the term's arguments, and read before the heap room is made, so that making
    // it does not show in the figures.
    const int64_t v[STATISTICS_ELEMENTS] = {
        total_memory(),
        program_space,
        int64_t(w->h - w->heap_start),
        int64_t(w->heap_end - w->h),
        int64_t(w->local_top - w->local_start),
        int64_t(w->local_end - w->local_top),
        int64_t(w->tr - w->trail_start),
        gap,
        int64_t(w->choice_end - w->b),
        gap,
        shift_time,
        heap_shifts,
        local_shifts,
        choice_shifts,
        int64_t(gc_stats.total_ms),
        int64_t(gc_stats.collections),
        int64_t(4 * gc_stats.cells_reclaimed),
        advance(engine_cpu_ms(), runtime_start, &runtime_last),
        advance(engine_wall_ms(), walltime_start, &walltime_last),
    };
    // 96 words for the 19 elements: the functor and 19 arguments, and four more for each element,
    // the size of a 64-bit integer's box.
    reserve_heap_words(5 * STATISTICS_ELEMENTS + 1, 1);
    term items[STATISTICS_ELEMENTS];
    // Any boxes go to the heap top first; s is read after them, so the structure lies above them
    // in one piece.
    for (unsigned i = 0; i < STATISTICS_ELEMENTS; i++) items[i] = integer_result(v[i], 1);
    eaddr s = w->h;
    cell_at(s) = functor_word(atom_const(A_DOT), STATISTICS_ELEMENTS);
    for (unsigned i = 0; i < STATISTICS_ELEMENTS; i++) cell_at(s + 4 * (i + 1)) = items[i];
    w->h = s + 4 * (STATISTICS_ELEMENTS + 1);
    return unify_terms(w->x[0], make_struct(s));
}

int bip_inference_count(worker* w) {
    // Room first: C++ may read x[0] before the integer is made, and a heap move in between would
    // leave that word stale.
    reserve_heap_words(5, 1);
    return unify_terms(w->x[0], integer_result(int64_t(inference_count), 1));
}
