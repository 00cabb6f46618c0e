// The engine's hooks: function pointers for the subsystems that come later
// or are optional. Each is null until the subsystem named beside it fills
// it at start-up; every caller checks and does without (the call fails,
// nothing is freed, no wake-up runs, ...), as each entry says. Each hook is
// defined in the file that calls it.
#ifndef TOLVANE_ENGINE_HOOKS_H
#define TOLVANE_ENGINE_HOOKS_H

#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// --- The BDD kernel (engine/bdd.h fills these) ----------------------------------
extern void (*bdd_relocate_hook)(int32_t delta, eaddr new_h);  // after the heap moved
extern void (*bdd_free_hook)();          // when the areas are resized
extern void (*reset_bdd_tables_hook)();  // at every engine reset
// After each collection: prune the tables against the bound's heap top and
// enter again the nodes that survived between it and the new heap top.
extern void (*bdd_tables_rescan_hook)(eaddr bound_top, eaddr new_top, uint32_t nodes);

// --- The C interface (not yet written) ------------------------------------------
// Run at every engine reset after the engine's own event ring is emptied.
extern void (*reset_event_ring_hook)();
// Run while the signal handlers are installed.
extern void (*signal_setup_hook)();
// Polled while the heap grows (QV_hook_output_poll replaces it).
extern void (*output_poll_hook)();

// --- The line editor (not in the engine) ----------------------------------------
// Saves the history at exit (exit_engine, which $unix_exit/1 and the fatal
// exit pass through); the console program sets it when its line editor
// is on.
extern void (*history_save_hook)();

#endif
