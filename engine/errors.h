// The engine's error path: the recorded error state, fatal errors, the
// recovery point, interrupts and process exit.
#ifndef TOLVANE_ENGINE_ERRORS_H
#define TOLVANE_ENGINE_ERRORS_H

#include <csetjmp>
#include <cstdint>

#include "engine/records.h"

struct error_state_record {
    int32_t code;
    char text[2048];
    term culprit;
};
extern error_state_record error_state;

void set_error_state(int32_t code, const char* text, term culprit);

// Turn the recorded error into a pending call of $cerror(Goal, ArgNo,
// Culprit), the goal being Name(X0..X(arity-1)); the built-in then returns
// this function's result, 0, and fails into that call.
int raise_error(const char* name, unsigned arity, unsigned argno);
// Name(X0..X(arity-1)) built at the heap top (the atom Name for arity 0).
term build_error_goal(const char* name, unsigned arity);
// Arithmetic errors: raised on '$eval'(Name(Args)) with argument 1.
int raise_eval_error(const char* name, unsigned arity);
// Pushes the choicepoint whose alternative calls $cerror/3 with X0..X2;
// connected to the emulator at start-up. While it is unset a raise only
// records the error and builds the goal in X0..X2.
extern void (*push_error_choicepoint)(worker* w);

// Does not return. With aborts enabled and a recovery point set, writes
// "{ERROR: %s}\n" and jumps back to it; otherwise reports through the front
// end and exits with status -1.
[[noreturn]] void fatal_error(const char* message);
// The fatal errors that have jumped to a recovery point: state kept by a
// call that was running at one of them belongs to no running call.
extern uint32_t fatal_jumps;

// Flush the standard files, save the line-editor history unless line
// editing is off, and end the process.
[[noreturn]] void exit_engine(int status);

extern bool aborts_enabled;
// The one recovery point start-up sets around the emulator; null until then.
extern sigjmp_buf* recovery_point;
constexpr int RECOVERY_FATAL = 3;

// Ctrl-C requests not yet taken back.
extern volatile int32_t interrupt_counter;
inline bool interrupt_pending() { return interrupt_counter != 0; }

int bip_enable_abort(worker* w);
// $cerror_data(Code, Message): the recorded code and text.
int bip_cerror_data(worker* w);

// The C library's text for errno (source 0), the dynamic loader's last
// error (source 1), or "" (any other source).
const char* os_error_text(int source);
void set_errno_einval();

// --- Interrupts and signals ------------------------------------------------
// An event of the event ring: run on the engine thread with its
// pointer-sized argument.
typedef QV_EventFun event_function;
// The event: make the interrupted code call control_c_handler/0 first.
int push_control_c_handler_call(void* argument);

// Replace the output-poll hook; gives the previous one.
typedef void (*output_poll_fn)();
output_poll_fn QV_hook_output_poll(output_poll_fn fn);

#endif
