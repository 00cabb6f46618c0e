// The emulator: the instruction loop, the call sequence and its event
// check, backtracking and the recovery point; the hooks through which it
// reaches the parts that come later. The calls it makes outside compiled
// code are in calls.h, overflow_frames.h, unwind.h, block_check.h and
// choicepoints.h.
#ifndef TOLVANE_ENGINE_EMULATOR_H
#define TOLVANE_ENGINE_EMULATOR_H

#include <cstdint>

#include "engine/predicates.h"
#include "engine/records.h"
#include "engine/terms.h"

struct module_record;

// Modes of a run.
constexpr int EMULATE_NONE = -2;      // return 0 at once
constexpr int EMULATE_BACKTRACK = 0;  // fail into the current choicepoint
constexpr int EMULATE_CONTINUE = 2;   // continue at cp
constexpr int EMULATE_CALL = 3;       // call the definition given as code

// A run: the operand of the exit_emulator that ends it, -1 when it ends
// after $unwind_stack/1 reached a query boundary, 0 for the stop
// instructions and any word above 321.
int emulate(worker* w, int mode, eaddr code);
// emulate under a new recovery point. restart is the small integer 0 only
// for the outermost run, which restarts through reboot/1 after a fatal
// error; any other run returns -1 then (or passes the jump outwards when an
// outer recovery point exists).
int emulate_with_recovery(worker* w, term restart, int mode, eaddr code);

// Connect the error choicepoint of engine/errors.h to the emulator.
void init_emulator_hooks();

// Calls of predicates made by the emulator since the process started (the
// inferences of the statistics).
extern uint64_t inference_count;

// Calls of foreign functions now running (their nested queries included).
extern unsigned foreign_call_depth;

#endif
