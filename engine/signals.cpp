// Ctrl-C requests and the fault signals.
#include "builtins/streams.h"
#include "engine/errors.h"
#include "engine/records.h"
#include "engine/terminal.h"

#include <signal.h>

int (*queue_event_hook)(event_function fn, term argument) = nullptr;
void (*signal_setup_hook)() = nullptr;

// Runs in signal handlers: only atomic counter and worker updates.
void QV_request_interrupt() {
    if (__atomic_add_fetch(&interrupt_counter, 1, __ATOMIC_SEQ_CST) != 1) return;
    if (queue_event_hook) queue_event_hook(push_control_c_handler_call, 0);
    if (worker* w = engine_worker) {
        __atomic_store_n(&w->heap_limit_active, eaddr(0), __ATOMIC_SEQ_CST);
        __atomic_store_n(&w->heap_limit_restore, eaddr(0), __ATOMIC_SEQ_CST);
    }
}

// sigaction keeps the handler installed, so it need not install itself
// again.
void on_sigint(int) { QV_request_interrupt(); }

void on_fatal_signal(int signal) {
    switch (signal) {
    case SIGFPE: fatal_error("floating point exception");
    case SIGILL: fatal_error("illegal instruction");
    case SIGINT: fatal_error("interrupted");
    case SIGSEGV: fatal_error("segmentation violation");
    default: fatal_error("miscellaneous error condition");
    }
}

signal_handler signal_install(int signal, signal_handler handler) {
    struct sigaction act = {}, old = {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    // A fault handler leaves by a jump; the signal must not stay blocked.
    act.sa_flags = (signal == SIGSEGV || signal == SIGILL || signal == SIGFPE) ? SA_NODEFER : 0;
    if (sigaction(signal, &act, &old) != 0) return SIG_ERR;
    return old.sa_handler;
}

void install_signal_handlers() {
    if (signal_setup_hook) signal_setup_hook();
    if (user_input && (user_input->flags & STREAM_INTERACTIVE)) {
        interrupt_counter = 0;
        term_install_interrupts();
    }
    signal_install(SIGSEGV, on_fatal_signal);
    signal_install(SIGILL, on_fatal_signal);
}
