// Queries from C: looking predicates up, and nested runs of the emulator
// on the engine thread under a query frame.
//
// A query frame is a choicepoint whose alternative is the query cell
// (backtracking into it ends the run with 0, an exception reaching it with
// -1); its three saved words hold the mode (3 before the first solution,
// then 0), the predicate as an address word and the term-reference count
// at the open. The open queries are kept as a stack: next, cut and close
// accept only the newest one, so that C code cannot backtrack into an
// inner query through an outer one. The goal's arguments wait for the
// first run in term references, which the collector keeps up to date.
#include <cstdarg>
#include <cstring>

#include "builtins/foreign/interface_state.h"
#include "builtins/foreign/queries.h"
#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/code_cells.h"
#include "engine/emulator.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/startup.h"
#include "engine/unwind.h"

namespace {

constexpr unsigned MAX_OPEN_QUERIES = 1024;
constexpr uint32_t QUERY_CHOICE_ROOM_WORDS = 521;

struct open_query {
    term level;          // the frame's distance from choice_end_tagged
    eaddr pred;
    uint32_t args;       // first of the references holding the arguments
    bool done;           // the frame was backtracked through
};
open_query open_queries[MAX_OPEN_QUERIES];
unsigned open_count = 0;

choicepoint* frame_of(const open_query& q) { return choice_ptr(choice_of_level(engine_worker, q.level)); }

// Whether the newest entry still names its frame: at or above the current
// choicepoint, a query frame, of its predicate.
bool frame_live(const open_query& q) {
    worker* w = engine_worker;
    eaddr c = choice_of_level(w, q.level);
    if (c < w->b || c >= w->choice_end) return false;
    choicepoint* f = choice_ptr(c);
    return f->alternative == query_cell && choice_regs(f)[1] == address_word(q.pred);
}

// Entries whose frames backtracking removed without the C code's cut or
// close go first: they name nothing any more.
void drop_stale_queries() {
    while (open_count && !open_queries[open_count - 1].done && !frame_live(open_queries[open_count - 1]))
        open_count--;
}

// The newest open query if the handle names it, else null with error 6.
open_query* newest(QV_query handle) {
    drop_stale_queries();
    if (!handle || !open_count || open_queries[open_count - 1].level != term(handle)) {
        interface_fail(QV_ERR_BAD_QUERY);
        return nullptr;
    }
    return &open_queries[open_count - 1];
}

bool valid_definition(const definition* d) {
    if (!d || !space_contains(d)) return false;
    return (reinterpret_cast<uintptr_t>(d) & 3) == 0 && d->arity <= QV_MAX_ARITY;
}

QV_query open_with(definition* d, const QV_term_ref* refs) {
    worker* w = engine_worker;
    if (!valid_definition(d)) {
        interface_fail(QV_ERR_BAD_PREDICATE);
        return 0;
    }
    if (!query_cell || !initial_query_continuation) init_special_code();
    if (open_count == MAX_OPEN_QUERIES) {
        interface_fail(QV_ERR_BAD_QUERY);
        return 0;
    }
    unsigned n = d->arity;
    for (unsigned i = 0; i < n; i++)
        if (!ref_live(refs[i])) {
            interface_fail(QV_ERR_TYPE);
            return 0;
        }
    uint32_t count = w->ref_count;
    QV_term_ref args = QV_new_term_refs(int(n));
    if (args < 0) return 0;
    for (unsigned i = 0; i < n; i++) ref_word(args + QV_term_ref(i)) = ref_word(refs[i]);

    if (w->b - w->tr < 4 * QUERY_CHOICE_ROOM_WORDS) grow_choice_area(512);
    push_builtin_choicepoint(w, query_cell);
    term* saved = choice_regs(choice_ptr(w->b));
    saved[0] = make_small(3);
    saved[1] = address_word(space_addr(d));
    saved[2] = make_small(int32_t(count));
    // The caller's environment and continuation under one of the run's
    // own: its continuation leaves the emulator with success.
    auto* env = space_ptr<environment>(w->local_top);
    env->ce = w->e;
    env->cp = w->cp;
    w->e = w->local_top;
    w->cp = initial_query_continuation;
    w->local_top += 8;

    term level = choice_level(w, w->b);
    open_queries[open_count++] = {level, space_addr(d), uint32_t(args), false};
    return QV_query(level);
}

// The first of a frame's alternatives gone: pop the entry's frame and the
// choicepoints above it, restoring the caller's registers.
void cut_frame(const open_query& q) {
    worker* w = engine_worker;
    eaddr c = choice_of_level(w, q.level);
    choicepoint* f = choice_ptr(c);
    w->local_top = f->local_top;
    w->e = f->e;
    w->cp = f->cp;
    set_b(w, previous_choice(c));
}

QV_query open_from_list(definition* d, va_list ap) {
    if (!valid_definition(d)) {
        interface_fail(QV_ERR_BAD_PREDICATE);
        return 0;
    }
    QV_term_ref refs[QV_MAX_ARITY];
    for (unsigned i = 0; i < d->arity; i++) refs[i] = va_arg(ap, QV_term_ref);
    return open_with(d, refs);
}

int run_once_with(definition* d, va_list ap, bool undo) {
    QV_query q = open_from_list(d, ap);
    if (!q) return -1;
    int r = QV_goal_next(q);
    if (r > 0) undo ? QV_goal_close(q) : QV_goal_cut(q);
    else QV_goal_cut(q);  // the frame is gone: only the entry goes
    return r;
}

}  // namespace

unsigned open_query_count() {
    drop_stale_queries();
    return open_count;
}

// --- Predicates --------------------------------------------------------------------

int QV_engine_start() { return 1; }
void QV_engine_stop() {}
void QV_noop() {}

struct definition* QV_lookup_pred(unsigned long name, int arity, unsigned long module) {
    term n = atom_of_ulong(name), m = atom_of_ulong(module);
    definition* d = nullptr;
    if (n && m && arity >= 0 && arity <= QV_MAX_ARITY) {
        if (module_record* mod = lookup_module(m, false)) {
            d = module_predicate(mod, n, unsigned(arity), false);
            // What the module does not define itself comes from the library.
            if (!d && mod != prolog_module) d = module_predicate(prolog_module, n, unsigned(arity), false);
        }
    }
    if (!d) interface_fail(QV_ERR_PRED_NOT_FOUND);
    return d;
}

struct definition* QV_lookup_pred_text(const char* name, int arity, const char* module) {
    if (!name || !*name) {
        interface_fail(QV_ERR_PRED_NOT_FOUND);
        return nullptr;
    }
    term n = try_intern_atom(name);
    term m = module && *module ? try_intern_atom(module) : typein_module->key;
    if (!n || !m || !is_atom(m)) {
        interface_fail(QV_ERR_PRED_NOT_FOUND);
        return nullptr;
    }
    return QV_lookup_pred(n, arity, m);
}

int QV_load_file(const char* file) {
    if (!file) return interface_fail(QV_ERR_NULL_TEXT) - 1;
    definition* load = QV_lookup_pred_text("load", 1, nullptr);
    if (!load) return -1;
    QV_term_ref ref = QV_new_term_ref();
    if (ref < 0 || !QV_set_text_atom(ref, file)) return -1;
    int r = QV_run_once_undo(load, ref);
    QV_reset_term_refs(ref);
    return r;
}

// --- Queries -------------------------------------------------------------------------

QV_query QV_goal_open(struct definition* pred, ...) {
    va_list ap;
    va_start(ap, pred);
    QV_query q = open_from_list(pred, ap);
    va_end(ap);
    return q;
}

QV_query QV_goal_open_array(struct definition* pred, const QV_term_ref* refs) {
    if (!valid_definition(pred)) {
        interface_fail(QV_ERR_BAD_PREDICATE);
        return 0;
    }
    if (!refs && pred->arity) {
        interface_fail(QV_ERR_TYPE);
        return 0;
    }
    return open_with(pred, refs);
}

int QV_goal_next(QV_query handle) {
    open_query* q = newest(handle);
    if (!q) return -1;
    if (q->done) return interface_fail(QV_ERR_BAD_QUERY) - 1;
    worker* w = engine_worker;
    choicepoint* f = frame_of(*q);
    term* saved = choice_regs(f);
    int mode = small_value(saved[0]);
    saved[0] = make_small(0);
    if (mode == EMULATE_CALL) {
        definition* d = def_ptr(q->pred);
        for (unsigned i = 0; i < d->arity; i++) w->x[i] = ref_word(QV_term_ref(q->args + i));
    }
    restore_ref_count(uint32_t(small_value(saved[2])));

    eaddr goal_args = w->goal_args;
    uint32_t run_word = w->run_word;
    ball_cell = 0;
    int r = emulate(w, mode == EMULATE_CALL ? EMULATE_CALL : EMULATE_BACKTRACK, mode == EMULATE_CALL ? q->pred : 0);
    w->goal_args = goal_args;
    w->run_word = run_word;
    if (r > 0) {
        // The caller goes on in its own environment; the query's frames
        // stay under its choicepoints.
        f = frame_of(*q);
        w->e = f->e;
        w->cp = f->cp;
        interface_last_error = 0;
        return 1;
    }
    q->done = true;
    interface_last_error = r < 0 ? QV_ERR_EXCEPTION : 0;
    return r < 0 ? -1 : 0;
}

int QV_goal_cut(QV_query handle) {
    open_query* q = newest(handle);
    if (!q) return -1;
    open_query entry = *q;
    open_count--;
    if (entry.done) return 1;
    restore_ref_count(uint32_t(small_value(choice_regs(frame_of(entry))[2])));
    cut_frame(entry);
    return 1;
}

int QV_goal_close(QV_query handle) {
    open_query* q = newest(handle);
    if (!q) return -1;
    open_query entry = *q;
    open_count--;
    if (entry.done) return 1;
    worker* w = engine_worker;
    restore_ref_count(uint32_t(small_value(choice_regs(frame_of(entry))[2])));
    // Backtracking into the frame undoes the query's bindings (running any
    // undo goals) and removes the frame.
    set_b(w, choice_of_level(w, entry.level));
    eaddr goal_args = w->goal_args;
    uint32_t run_word = w->run_word;
    emulate(w, EMULATE_BACKTRACK, 0);
    w->goal_args = goal_args;
    w->run_word = run_word;
    return 1;
}

int QV_run_once(struct definition* pred, ...) {
    va_list ap;
    va_start(ap, pred);
    int r = run_once_with(pred, ap, false);
    va_end(ap);
    return r;
}

int QV_run_once_undo(struct definition* pred, ...) {
    va_list ap;
    va_start(ap, pred);
    int r = run_once_with(pred, ap, true);
    va_end(ap);
    return r;
}
