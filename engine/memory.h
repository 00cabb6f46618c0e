// The engine's memory areas: integer settings, the creation and resizing of
// the three stack areas, the growth statistics, the collection settings and
// the clocks of the run-time statistics.
#ifndef TOLVANE_ENGINE_MEMORY_H
#define TOLVANE_ENGINE_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "engine/records.h"

// --- Settings --------------------------------------------------------------
// An integer setting: the environment variable of that name, else the
// settings file, else the default. `int_setting` parses as the classic
// reader does; `stack_size_setting` also rejects nonsense.
int32_t int_setting(const char* name, int32_t dflt);
// The text of a setting (the environment's value, else the settings
// file's), cut to size; false when neither has it.
bool setting_text(const char* name, char* buffer, size_t size);
// A stack size in 32-bit words: values that do not parse, or that lie below
// STACK_MIN_WORDS, fall back to / are raised to a sane size (with a warning).
constexpr int32_t STACK_DEFAULT_WORDS = 4095;
constexpr int32_t STACK_MIN_WORDS = 2048;
constexpr int32_t STACK_MAX_WORDS = 1 << 24;  // 64 MiB per area
int32_t stack_size_setting(const char* name);

// --- Areas -----------------------------------------------------------------
void init_memory_clocks();
void init_stacks();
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
// Run-time and wall-time reference points in milliseconds (set by
// init_memory_clocks); pauses that are not run time move both run-time
// points forward, the wall-time points move only at a report.
extern int64_t runtime_start, runtime_last;
extern int64_t walltime_start, walltime_last;
extern bool gc_explicit_request;

// Process CPU time in milliseconds: the clock of the run-time statistics.
int64_t engine_cpu_ms();
// Monotonic wall time in milliseconds: the clock of the wall-time statistics.
int64_t engine_wall_ms();
// The start of dynamic memory recorded by init_memory_clocks.
extern eaddr dynamic_memory_start;

// Collection settings ($gc_mode/2, $gc_margin/2).
extern bool gc_enabled;
extern int32_t gc_margin_kb;

#endif
