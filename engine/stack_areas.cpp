// The creation and resizing of the three stack areas.
#include "engine/stack_areas.h"
#include "engine/bdd.h"

#include "engine/block_alloc.h"
#include "engine/hooks.h"
#include "engine/memory_error.h"
#include "engine/scratch_area.h"
#include "engine/settings.h"
#include "engine/space_alloc.h"
#include "engine/stacks.h"
#include "engine/torture.h"

// Sizes the heap, the local stack and the block shared by trail and choicepoints from the
// settings, and sets the worker's bounds to match. init_stacks frees what exists and allocates
// afresh, while apply_stack_sizes reallocates. Both work out old block sizes from the bounds plus
// stack_reserves, so these must be read before either is overwritten.
uint32_t heap_shifts = 0, local_shifts = 0, choice_shifts = 0, shift_time = 0;
stack_reserve_state stack_reserves = {0, 0};

// Called last in a heap relocation, with the distance moved and the new h.
void (*bdd_relocate_hook)(int32_t delta, eaddr new_h) = bdd_tables_relocate;
void (*bdd_free_hook)() = bdd_tables_free;
void (*output_poll_hook)() = nullptr;

namespace {

void set_heap_bounds(worker* w, eaddr start, uint32_t bytes) {
    w->heap_start = start;
    w->heap_end = start + bytes;
    // set_heap_limit overwrites these two only when they are nonzero, so 1 makes both take the new
    // limit.
    w->heap_limit_active = w->heap_limit_restore = 1;
    set_heap_limit(w);
}

void set_local_bounds(worker* w, eaddr start, uint32_t bytes) {
    w->local_start = start;
    w->local_end = start + bytes;
    w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
}

void set_block_bounds(worker* w, eaddr start, uint32_t bytes) {
    // One block serves both: the trail grows up from its start, the choicepoints down from its
    // end.
    w->block_start = w->trail_start = start;
    w->block_end = w->choice_end = start + bytes;
    w->choice_end_tagged = w->choice_end - CHOICE_TAG_OFFSET;
}

struct area_sizes {
    uint32_t heap, local, block;  // bytes
};

area_sizes sizes_from_settings() {
    area_sizes s;
    // Settings count 4-byte words: 1000 gives 4000 bytes.
    s.heap = 4 * uint32_t(stack_size_setting("GLOBALSTKSIZE"));
    s.local = 4 * uint32_t(stack_size_setting("LOCALSTKSIZE"));
    s.block = 4 * (uint32_t(stack_size_setting("CHOICESTKSIZE")) + uint32_t(stack_size_setting("TRAILSTKSIZE")));
    return s;
}

eaddr resize_area(eaddr start, uint32_t old_bytes, uint32_t new_bytes) {
    if (!start) return space_addr(block_alloc(new_bytes));
    if (old_bytes == new_bytes) return start;
    return space_addr(block_realloc(space_ptr(start), old_bytes, new_bytes));
}

}  // namespace

void init_stacks() {
    worker* w = engine_worker;
    // A second call (tests, a restart) replaces the areas.
    read_torture_setting();
    torture_release_quarantine();
    if (w->heap_start) block_free(space_ptr(w->heap_start), w->heap_end - w->heap_start);
    if (w->local_start) block_free(space_ptr(w->local_start), w->local_end - w->local_start + stack_reserves.local);
    if (w->block_start) block_free(space_ptr(w->block_start), w->block_end - w->block_start + stack_reserves.choice);
    area_sizes s = sizes_from_settings();
    set_heap_bounds(w, space_addr(block_alloc(s.heap)), s.heap);
    w->wake_count = 0;
    stack_reserves = {STACK_RESERVE_BYTES, STACK_RESERVE_BYTES};
    // A pending error would make the next growth skip reallocation and go straight to releasing
    // the reserve.
    choice_block_full_error = 0;
    // The bounds get s.local alone, which keeps the reserve past local_end.
    set_local_bounds(w, space_addr(block_alloc(s.local + STACK_RESERVE_BYTES)), s.local);
    set_block_bounds(w, space_addr(block_alloc(s.block + STACK_RESERVE_BYTES)), s.block);
    keep_ball_reserve();
}

// Only bounds change here: h, local_top, tr and b are not relocated.
void apply_stack_sizes() {
    worker* w = engine_worker;
    area_sizes s = sizes_from_settings();
    read_torture_setting();
    torture_release_quarantine();
    int32_t before = program_space;
    set_heap_bounds(w, resize_area(w->heap_start, w->heap_end - w->heap_start, s.heap), s.heap);
    w->wake_count = 0;
    // Holds also after a release: local_end has then risen by the 256 KB that the reserve lost, so
    // the sum is still the whole block.
    uint32_t local_bytes = w->local_end - w->local_start + stack_reserves.local;
    uint32_t block_bytes = w->block_end - w->block_start + stack_reserves.choice;
    stack_reserves = {STACK_RESERVE_BYTES, STACK_RESERVE_BYTES};
    set_local_bounds(w, resize_area(w->local_start, local_bytes, s.local + STACK_RESERVE_BYTES), s.local);
    set_block_bounds(w, resize_area(w->block_start, block_bytes, s.block + STACK_RESERVE_BYTES), s.block);
    // Resizing the areas must not count as a change in program space.
    program_space = before;
    scratch_free();
    if (bdd_free_hook) bdd_free_hook();
    scratch_area_free();
}
