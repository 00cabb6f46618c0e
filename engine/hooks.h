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

struct module_record;
struct stream_record;

// --- The dynamic database (engine/dynamic_database.cpp) ----------------------
// The first clause alive for the call of X0 (pushing the six-register
// choicepoint with the dynamic retry cell when more may follow), and the
// next one on backtracking (*more := 0 for the last). Unset: the call fails.
extern eaddr (*dynamic_first_clause_hook)(worker* w, definition* def);
extern eaddr (*dynamic_next_clause_hook)(worker* w, int* more);
// Frees erased instances no call can reach and gives the first one visible
// in generation g. Unset: the chain is taken as it is.
extern eaddr (*skip_dead_clauses_hook)(eaddr first, uint16_t g, int main_chain);

// --- Stored terms (engine/stored_terms.cpp, engine/dynamic_database.cpp) ----
// Module data keep non-atomic values as stored records. Unset: non-atomic
// data values make the data built-ins fail.
extern eaddr (*store_term_hook)(term value);                        // a stored record of value
extern term (*load_stored_term_hook)(eaddr record, unsigned live);  // copy onto the heap
extern void (*free_stored_term_hook)(eaddr record);
extern eaddr (*copy_stored_term_hook)(eaddr record);                // byte-for-byte duplicate

// --- Attributed variables and coroutining (engine/attributes.cpp) -----------
// $get_attributes/3, $put_attributes/2, $delete_attributes/1, by kind - 23.
// Unset: the call fails.
extern int (*attribute_op_hooks[3])(worker* w, module_record* home);
// Wake-up: save what is needed and give the predicate to call first. Unset:
// no goal wakes.
extern definition* (*queue_wakeups_hook)(worker* w, definition* callee);
// Suspend the goal (X0 when args was X0, else the goal term) on the record's
// argument positions (k of them). Unset: the goal runs unsuspended.
extern void (*suspend_goal_hook)(worker* w, definition* def, term goal, eaddr args,
                                 const unsigned char* positions, unsigned k);

// --- The garbage collector (not yet written) ----------------------------------
// gc_collect gives the count of garbage cells known to remain uncollected.
// Unset: the stacks only grow.
extern uint32_t (*gc_collect_hook)();
extern void (*gc_trail_tidy_hook)(bool sweep_environments);

// --- The BDD kernel (not yet written) -------------------------------------------
extern void (*bdd_relocate_hook)(int32_t delta, eaddr new_h);  // after the heap moved
extern void (*bdd_free_hook)();          // when the areas are resized
extern void (*reset_bdd_tables_hook)();  // at every engine reset

// --- The C interface (not yet written) ------------------------------------------
// Run at every engine reset after the engine's own event ring is emptied.
extern void (*reset_event_ring_hook)();
// Run while the signal handlers are installed.
extern void (*signal_setup_hook)();
// Polled while the heap grows (QV_hook_output_poll replaces it).
extern void (*output_poll_hook)();

// --- The line editor (frontend/console/line_history.cpp) ----------------------
// Saves the history at exit; set when standard input gets the editor.
extern void (*history_save_hook)();

#endif
