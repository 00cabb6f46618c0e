// The three stack areas: their creation and resizing from the settings,
// the reserves held past their ends, and the counters of their growth
// (the growth itself is engine/stacks.h's).
#ifndef TOLVANE_ENGINE_STACK_AREAS_H
#define TOLVANE_ENGINE_STACK_AREAS_H

#include <cstdint>

#include "engine/records.h"

// Creates the areas at the sizes of the settings (again: replaces them).
void init_stacks();
// Resizes the areas to the sizes of the settings.
void apply_stack_sizes();

// Room held back past the end of the local stack (local_end) and of the
// trail/choicepoint block (choice_end), inside the same blocks: when the
// space refuses a growth, the growth releases the reserve into the area and
// raises the area's resource error, and the program unwinds to its catcher
// in the released room. Held again once usage has dropped (engine/stacks.h).
constexpr uint32_t STACK_RESERVE_BYTES = 256 * 1024;
struct stack_reserve_state {
    // Bytes held now: STACK_RESERVE_BYTES or 0; the block's reserve also
    // its last room alone, held back when the rest was released.
    uint32_t local, choice;
};
extern stack_reserve_state stack_reserves;

// Statistics counters of area growth.
extern uint32_t heap_shifts, local_shifts, choice_shifts, shift_time;

#endif
