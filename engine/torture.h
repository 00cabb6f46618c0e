// Torture mode: a run that makes stale pointers into the stack areas show
// at once. It is selected by the integer setting GCTORTURE (environment
// first, like the stack sizes): N > 0 turns it on.
//
// While it is on:
// - the heap limit lies N words above the heap top left by the last heap
//   check (or an eighth of what the three areas hold, when that is more),
//   so the emulator, compiled heap checks and the room checks of C code
//   reach heap_overflow that often;
// - each heap_overflow collects (once there is a collector) and moves all
//   three areas, whether or not they need to grow;
// - every move goes to a fresh block, and the old block is filled with
//   TORTURE_POISON_WORD and, in AddressSanitizer builds, poisoned; it stays
//   out of the allocator until that area moves again.
#ifndef TOLVANE_ENGINE_TORTURE_H
#define TOLVANE_ENGINE_TORTURE_H

#include <cstddef>
#include <cstdint>

#include "engine/space.h"

// 0 when torture mode is off, else the allocation period in words.
extern uint32_t torture_words;
// The period is at least the areas' used bytes divided by this.
constexpr int64_t TORTURE_PERIOD_DIVISOR = 8;

// Reads GCTORTURE (start-up and every resize of the areas).
void read_torture_setting();

// A word with an invalid tag (0xd) and clear mark bits: every reader of
// terms rejects it.
constexpr uint32_t TORTURE_POISON_WORD = 0xdeadbee0;

// The areas a move can name, each with its own quarantined old block.
enum torture_area { TORTURE_HEAP, TORTURE_LOCAL, TORTURE_CHOICE, TORTURE_AREA_COUNT };

// The used bytes of a stack block: [0, low) and [high, top), top being the
// block's end unless a reserve past the area's end is held (engine/stack_areas.h).
// A move copies and poisons only these, so that it costs what the area
// holds, not what it could hold.
struct torture_used {
    size_t low, high;
    size_t top = SIZE_MAX;
};

// Move a stack block of old_bytes to a fresh block of new_bytes, copying the
// used bytes (those below min(old, new)) to the same offsets; the used part
// of the old block is poisoned and the block quarantined. Null, with
// nothing moved, when the space has no room for the fresh block.
void* torture_move_block(torture_area area, void* old, size_t old_bytes, size_t new_bytes, torture_used used);

// Release the quarantined blocks (before the areas are resized or freed).
void torture_release_quarantine();

#endif
