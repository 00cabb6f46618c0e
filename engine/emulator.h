// The emulator: the instruction loop, the call sequence and its event
// check, backtracking, the recovery point, run-time call resolution,
// heap-overflow frames, the block check and the unwinding primitive.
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

// The callee of a call by functor, the module being X(arity); builds
// Name(X0..) and gives undefined_goal/2 when there is none. Uses and updates
// the worker's h.
definition* resolve_call(term functor);

// The choicepoint of a nondeterministic native built-in (or of a call
// cell): alternative cell, the registers its frame size holds.
void push_builtin_choicepoint(worker* w, eaddr cell);

// Heap-overflow frames: save the live registers in a frame whose
// continuation is return point `live`, and load $resume/5's arguments.
definition* push_heap_overflow_frame(uint32_t need, unsigned live, eaddr resume);
eaddr resume_heap_overflow_frame(worker* w);

// $unwind_stack/1: 1 at a query boundary (the ball is in ball_cell), 0 at
// a catcher (the ball is its fourth saved register).
int unwind_to_catcher(worker* w);
extern term ball_cell;

// 1 when the goal was suspended by a block declaration. args: X0 or the
// first argument cell of a goal term.
int block_check_and_suspend(worker* w, eaddr args, definition* def);
// Whether a block declaration would suspend the goal (no suspension made).
int block_test(worker* w, definition* def, eaddr args);

// The goal of a call, Name(X0..X(n-1)) at the heap top with unbound local
// variables moved to the heap (the name for arity 0); and the module term
// of a definition's home module.
term build_call_goal(worker* w, const definition* def);
term module_term_of(const definition* def);

// Hooks of the parts that come later; a call that needs an unset hook
// fails (suspension: the goal runs unsuspended).
// The dynamic database: the first clause alive for the call of X0 (pushing
// the six-register choicepoint with the dynamic retry cell when more may
// follow), and the next one on backtracking (*more := 0 for the last).
extern eaddr (*dynamic_first_clause_hook)(worker* w, definition* def);
extern eaddr (*dynamic_next_clause_hook)(worker* w, int* more);
// Attribute operations $get_attributes/3, $put_attributes/2,
// $delete_attributes/1, by kind - 23.
extern int (*attribute_op_hooks[3])(worker* w, module_record* home);
// Wake-up: save what is needed and give the predicate to call first.
extern definition* (*queue_wakeups_hook)(worker* w, definition* callee);
// Suspend the goal (X0 when args was X0, else the goal term) on the record's
// argument positions (k of them).
extern void (*suspend_goal_hook)(worker* w, definition* def, term goal, eaddr args,
                                 const unsigned char* positions, unsigned k);

// Connect the hooks of other parts to the emulator (the error choicepoint,
// the enumerating built-ins' choicepoints, the block test, the boot run).
void init_emulator_hooks();

// Choicepoint built-ins.
int bip_metachoice(worker* w);  // $metachoice/1
int bip_metacut(worker* w);     // $metacut/1
int bip_clean_up(worker* w);    // $clean_up/2
int bip_zap_chpt(worker* w);    // $zap_chpt/1
int bip_smash(worker* w);       // $smash/2

#endif
