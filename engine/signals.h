// Ctrl-C requests, the signal table of the C interface and the fault
// signals.
#ifndef TOLVANE_ENGINE_SIGNALS_H
#define TOLVANE_ENGINE_SIGNALS_H

#include "engine/errors.h"

// How a Ctrl-C request is queued when the engine takes it: QV_queue_event
// (engine/events.h) unless replaced. Gives 0 when the event is refused.
extern int (*queue_event_hook)(event_function fn, void* argument);

// Count a Ctrl-C request. The first one since the counter was cleared
// leaves a request for the engine's next event check and zeroes the two
// heap-limit words so that the check comes; nothing else happens here, so
// a signal handler or another thread may call it.
void QV_request_interrupt();
// At the event check ($user_event/0): queue push_control_c_handler_call
// for a waiting request. A refused event clears the counter again, so that
// a later Ctrl-C is not lost.
void deliver_interrupt_request();
bool interrupt_request_waiting();
// $reset_ctrlc_pending/0.
int bip_reset_ctrlc_pending(worker* w);

void on_sigint(int signal);
void on_fatal_signal(int signal);
// Run by every engine reset.
void install_signal_handlers();
// Install a handler with sigaction, without SA_RESTART so that a blocked
// read returns on Ctrl-C; the fault signals run on the alternate signal
// stack, so that a native stack overflow still reaches fatal_error. Gives
// the previous handler.
typedef void (*signal_handler)(int);
signal_handler signal_install(int signal, signal_handler handler);
// The C interface's form: handlers other than SIG_DFL and SIG_IGN go into a
// table of 32 behind one dispatcher. Gives the previous handler.
signal_handler QV_install_signal(int signal, signal_handler handler);
void dispatch_signal(int signal);
// Handlers of the table in [low, high) (an unloaded library's code) are
// replaced by the default action.
void reset_signal_handlers_in(uintptr_t low, uintptr_t high);

#endif
