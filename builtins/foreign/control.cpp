// Control from C: exceptions both ways, recorded errors, actions and
// inquiries, choicepoint slots, the debug printer, memory in the engine
// space, and the stream and signal entries of table 0 that are not the
// engine's own functions.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/foreign/interface_state.h"
#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/choicepoints.h"
#include "engine/code_cells.h"
#include "engine/errors.h"
#include "engine/hooks.h"
#include "engine/print_term.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/streams.h"
#include "engine/unwind.h"

namespace {

const char* const error_texts[QV_ERR_COUNT] = {
    "",
    "Prolog Runtime Kernel not initialized",
    "Invalid predicate definition",
    "Failed to find the Prolog runtime library",
    "Predicate not found",
    "Failed to boot Prolog",
    "No or invalid query given",
    "Null string given",
    "Invalid action",
    "Invalid inquiry",
    "Uncaught exception",
    "Type error",
    "Domain error",
    "Invalid number",
    "Invalid string",
};

}  // namespace

// --- Exceptions and errors ---------------------------------------------------------

int QV_take_exception(QV_term_ref ref) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    QV_set_fresh_var(ref);
    if (!ball_cell) return 0;
    definition* take = QV_lookup_pred_text("$retract_exception", 2, "prolog");
    if (!take) return 0;
    QV_term_ref pending = QV_new_term_ref();
    if (pending < 0) return 0;
    ref_word(pending) = ball_cell;
    ball_cell = 0;
    int r = QV_run_once(take, pending, ref);
    QV_reset_term_refs(pending);
    return r > 0;
}

int QV_throw_ref(QV_term_ref ref) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    worker* w = engine_worker;
    if (!raise_exception_call_cell) init_special_code();
    if (!raise_exception_call_cell) return 0;
    w->x[0] = ref_word(ref);
    push_builtin_choicepoint(w, raise_exception_call_cell);
    w->fli_data->excp_flag = 0;
    return 0;
}

const char* QV_error_text(int code) { return code >= 0 && code < QV_ERR_COUNT ? error_texts[code] : ""; }

int QV_last_error() { return interface_last_error; }

void QV_record_error(int code, const char* text, QV_term_ref culprit) {
    set_error_state(code, text ? text : "", ref_live(culprit) ? ref_word(culprit) : make_small(0));
}

int QV_throw_recorded_error(const char* name, int arity, int argno) {
    if (arity < 0 || arity > QV_MAX_ARITY) arity = 0;
    raise_error(name ? name : "", unsigned(arity), argno < 0 ? 0 : unsigned(argno));
    engine_worker->fli_data->excp_flag = 0;
    return 0;
}

int QV_throw_os_error(int source, const char* message, const char* what, const char* argument) {
    std::string text = source == 0 ? (message ? message : "") : source == 1 ? os_error_text(0) : "";
    std::string line = std::string(what ? what : "") + ": '" + (argument ? argument : "") + "' failed: " + text;
    set_error_state(5, line.c_str(), make_small(0));
    raise_error("", 0, 0);
    engine_worker->fli_data->excp_flag = 0;
    return 0;
}

// --- Signals, actions and inquiries -------------------------------------------------

QV_SignalFun QV_install_signal_b(int signal, QV_SignalFun handler) { return QV_install_signal(signal, handler); }

int QV_do_request(int code) {
    switch (code) {
    case QV_REQUEST_TRACE:
    case QV_REQUEST_DEBUG:
        engine_worker->debug_mode = atom_const(A_TRACE);
        return 1;
    case QV_REQUEST_EXIT:
        exit_engine(0);
    case QV_REQUEST_ABORT:
        if (recovery_point) siglongjmp(*recovery_point, RECOVERY_FATAL);
        exit_engine(-1);
    default:
        return interface_fail(QV_ERR_BAD_ACTION);
    }
}

intptr_t QV_ask_info(int code) {
    switch (code) {
    case QV_INFO_ARGC: return opt_argc;
    case QV_INFO_ARGV: return reinterpret_cast<intptr_t>(opt_argv);
    case QV_INFO_EXECUTABLE: return reinterpret_cast<intptr_t>(executable_path);
    default: return interface_fail(QV_ERR_BAD_INQUIRY);
    }
}

// --- Choicepoint slots ---------------------------------------------------------------
// A slot is named by QV_choice_slot_offset(n), the current choicepoint's
// level (its distance from the tagged block end) plus 24 + 4n, and read
// with the same n: the choicepoint at that level, saved register n.

int QV_choice_slot_offset(int n) {
    worker* w = engine_worker;
    return int(choice_level(w, w->b)) + 24 + 4 * n;
}

int QV_read_choice_slot(QV_term_ref ref, int offset, int n) {
    worker* w = engine_worker;
    if (!ref_live(ref) || n < 0 || n > 255) return interface_fail(QV_ERR_DOMAIN);
    term level = term(offset) - 24 - 4 * term(n);
    eaddr target = choice_of_level(w, level);
    eaddr bottom = w->choice_end - BOTTOM_CHOICE_BYTES;
    for (eaddr c = w->b; c <= bottom; c = previous_choice(c)) {
        if (c < target) continue;
        if (c > target) break;
        int16_t fs = space_ptr<try_node>(choice_ptr(c)->alternative)->frame_size;
        if (24 + 4 * n >= fs) break;
        ref_word(ref) = choice_regs(choice_ptr(c))[n];
        return 1;
    }
    return interface_fail(QV_ERR_DOMAIN);
}

void QV_debug_print(QV_term_ref ref) {
    if (ref_live(ref)) print_term_line(ref_word(ref));
}

// --- Streams ----------------------------------------------------------------------------

QV_stream* QV_user_input() { return user_input; }
QV_stream* QV_user_output() { return user_output; }
QV_stream* QV_user_error() { return user_error; }
QV_stream* QV_current_input() { return current_input; }
QV_stream* QV_current_output() { return current_output; }

// --- Memory -------------------------------------------------------------------------------
// Blocks of the engine space with their size in front, so that a pointer
// to one travels in a term as an address word.

namespace {

constexpr size_t MEM_HEADER = 8;

}  // namespace

void* QV_mem_alloc(size_t size) {
    if (size > (size_t(1) << 27)) return nullptr;
    auto* p = static_cast<unsigned char*>(block_try_alloc(size + MEM_HEADER));
    if (!p) return nullptr;
    *reinterpret_cast<size_t*>(p) = size;
    return p + MEM_HEADER;
}

void QV_mem_release(void* block) {
    if (!block || !space_contains(block)) return;
    auto* p = static_cast<unsigned char*>(block) - MEM_HEADER;
    block_free(p, *reinterpret_cast<size_t*>(p) + MEM_HEADER);
}

void* QV_mem_resize(void* block, size_t size) {
    if (!block) return QV_mem_alloc(size);
    if (!space_contains(block) || size > (size_t(1) << 27)) return nullptr;
    auto* p = static_cast<unsigned char*>(block) - MEM_HEADER;
    size_t old = *reinterpret_cast<size_t*>(p);
    auto* q = static_cast<unsigned char*>(block_try_realloc(p, old + MEM_HEADER, size + MEM_HEADER));
    if (!q) return nullptr;
    *reinterpret_cast<size_t*>(q) = size;
    return q + MEM_HEADER;
}

int QV_copy_bytes(const void* source, void* destination, size_t n) {
    if (n && source != destination) memmove(destination, source, n);
    return 1;
}

size_t QV_clear_bytes(void* buffer, size_t n) {
    if (n) memset(buffer, 0, n);
    return n;
}

// --- Hooks ------------------------------------------------------------------------------

QV_PollFun QV_hook_output_poll(QV_PollFun hook) {
    QV_PollFun old = output_poll_hook;
    output_poll_hook = hook;
    return old;
}
