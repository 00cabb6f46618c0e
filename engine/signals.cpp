// Ctrl-C requests, the signal table of the C interface and the fault
// signals.
#include "engine/signals.h"

#include "engine/hooks.h"
#include "engine/streams.h"
#include "engine/errors.h"
#include "engine/events.h"
#include "engine/records.h"
#include "engine/terminal.h"

#include <signal.h>

int (*queue_event_hook)(event_function fn, void* argument) = QV_queue_event;
void (*signal_setup_hook)() = nullptr;

// Set by the interrupt path, taken by the engine's next event check.
static volatile int32_t interrupt_request = 0;

// Runs in signal handlers and on other threads: atomic updates only, and
// the ring is left to the engine thread.
void QV_request_interrupt() {
    if (__atomic_add_fetch(&interrupt_counter, 1, __ATOMIC_SEQ_CST) != 1) return;
    __atomic_store_n(&interrupt_request, 1, __ATOMIC_SEQ_CST);
    if (worker* w = engine_worker) {
        __atomic_store_n(&w->heap_limit_active, eaddr(0), __ATOMIC_SEQ_CST);
        __atomic_store_n(&w->heap_limit_restore, eaddr(0), __ATOMIC_SEQ_CST);
    }
}

bool interrupt_request_waiting() { return __atomic_load_n(&interrupt_request, __ATOMIC_SEQ_CST) != 0; }

void deliver_interrupt_request() {
    if (!__atomic_exchange_n(&interrupt_request, 0, __ATOMIC_SEQ_CST)) return;
    if (!queue_event_hook || !queue_event_hook(push_control_c_handler_call, nullptr))
        __atomic_store_n(&interrupt_counter, 0, __ATOMIC_SEQ_CST);
}

int bip_reset_ctrlc_pending(worker*) {
    __atomic_store_n(&interrupt_request, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&interrupt_counter, 0, __ATOMIC_SEQ_CST);
    return 1;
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

static bool is_fault(int signal) {
    return signal == SIGSEGV || signal == SIGILL || signal == SIGFPE || signal == SIGBUS;
}

// A fault from a native stack overflow leaves no stack to run its handler
// on; this one is set aside for it.
static char alternate_stack[64 * 1024];

static void ensure_alternate_stack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t st = {};
    st.ss_sp = alternate_stack;
    st.ss_size = sizeof alternate_stack;
    sigaltstack(&st, nullptr);
}

static signal_handler install_action(int signal, signal_handler handler) {
    struct sigaction act = {}, old = {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    // Fault handlers leave by siglongjmp, which restores the signal mask of
    // the recovery point, so the signal does not stay blocked.
    act.sa_flags = 0;
    if (is_fault(signal) && handler != SIG_DFL && handler != SIG_IGN) {
        ensure_alternate_stack();
        act.sa_flags |= SA_ONSTACK;
    }
    if (sigaction(signal, &act, &old) != 0) return SIG_ERR;
    return old.sa_handler;
}

signal_handler signal_install(int signal, signal_handler handler) { return install_action(signal, handler); }

constexpr int SIGNAL_TABLE_SIZE = 32;
static signal_handler signal_table[SIGNAL_TABLE_SIZE];

void dispatch_signal(int signal) {
    if (signal > 0 && signal < SIGNAL_TABLE_SIZE && signal_table[signal]) signal_table[signal](signal);
}

void reset_signal_handlers_in(uintptr_t low, uintptr_t high) {
    for (int s = 1; s < SIGNAL_TABLE_SIZE; s++) {
        auto p = reinterpret_cast<uintptr_t>(signal_table[s]);
        if (!signal_table[s] || p < low || p >= high) continue;
        QV_install_signal(s, SIG_DFL);
        signal_table[s] = nullptr;
    }
}

signal_handler QV_install_signal(int signal, signal_handler handler) {
    if (signal <= 0 || signal >= SIGNAL_TABLE_SIZE) return SIG_ERR;
    signal_handler old_entry = signal_table[signal];
    signal_handler previous;
    if (handler == SIG_DFL || handler == SIG_IGN) {
        previous = install_action(signal, handler);
    } else {
        previous = install_action(signal, dispatch_signal);
        if (previous != SIG_ERR) signal_table[signal] = handler;
    }
    return previous == dispatch_signal ? old_entry : previous;
}

void install_signal_handlers() {
    if (signal_setup_hook) signal_setup_hook();
    if (user_input && (user_input->flags & STREAM_INTERACTIVE)) {
        bip_reset_ctrlc_pending(nullptr);
        term_install_interrupts();
    }
    QV_install_signal(SIGSEGV, on_fatal_signal);
    QV_install_signal(SIGILL, on_fatal_signal);
}
