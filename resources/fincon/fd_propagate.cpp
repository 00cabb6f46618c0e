// Draining the propagation queues in one call.
#include "fd_propagate.h"

#include "fd_arith.h"
#include "fd_builtins.h"
#include "fd_distinct.h"
#include "fd_machine.h"
#include "fd_task_order.h"
#include "fd_wake.h"

namespace {

// The state kept in term references (collector roots) while the
// resource's own predicates run: the four queue ends, the caller's five
// outputs and the global being run.
enum slot { S_I, S_IT, S_G, S_GT, S_GOAL, S_I1, S_IT1, S_G1, S_GT1, S_RUNNING, S_NEW1, S_NEW2, S_SLOTS };

struct state {
    worker* w;
    QV_term_ref base;
    fd_word& operator[](unsigned k) const {
        return static_cast<fd_word*>(QV_space_ptr(w->space_base, w->ref_array))[base + int(k)];
    }
};

fd_word new_var(worker* w) {
    fd_word p = fd_heap_words(w, 1);
    fd_cell(p) = p;
    return p;
}

// The engine needs the control back: the heap limit is reached, or an
// event or a bound attributed variable zeroed it.
bool engine_called(worker* w) { return w->h >= w->heap_limit_active; }

// A global's propagator of the resource, by the form of its Kind: how
// many of Kind's arguments it takes before its action list, or whether
// it runs over the state in Kind's mutable (a third output, the new
// state, before the actions).
struct global_kind {
    fd_word functor;
    int (*run)(worker*);
    bool over_state;
};

// The library's globals are '$fdg'(Kind, Shown, Status, End).
fd_word global_functor() {
    static fd_word f = QV_functor_word(fd_word(QV_intern_text("$fdg")), 4);
    return f;
}

bool find_kind(fd_word kind, global_kind& out) {
    static fd_word functors[9];
    static bool made = false;
    if (!made) {
        const char* names[9] = {"linear", "square", "product", "quotient", "modulo",
                                "task_order", "all_different", "all_distinct", "assignment"};
        const unsigned arities[9] = {4, 4, 6, 5, 5, 4, 1, 1, 1};
        for (unsigned i = 0; i < 9; i++) functors[i] = QV_functor_word(fd_word(QV_intern_text(names[i])), arities[i]);
        made = true;
    }
    static int (*const runs[9])(worker*) = {fd_linear,     fd_square,        fd_product,      fd_quotient,  fd_modulo,
                                            fd_task_order, fd_all_different, fd_all_distinct, fd_assignment};
    fd_word f = fd_functor_of(kind);
    for (unsigned i = 0; i < 9; i++)
        if (f == functors[i]) {
            out = {f, runs[i], i >= 6};
            return true;
        }
    return false;
}

// The action list of the global in S_RUNNING (its Kind one of the
// resource's), its mutable's state updated as the library does; 0 when
// the propagator failed.
fd_word global_actions(worker* w, const state& st, const global_kind& k) {
    fd_word kind = fd_arg(st[S_RUNNING], 1);
    st[S_NEW1] = new_var(w);
    st[S_NEW2] = new_var(w);
    if (k.over_state) {
        w->x[0] = fd_arg(fd_arg(kind, 1), 1);
        w->x[1] = st[S_NEW1];
        w->x[2] = st[S_NEW2];
    } else {
        unsigned n = QV_functor_arity(k.functor);
        for (unsigned i = 0; i < n; i++) w->x[i] = fd_arg(kind, i + 1);
        w->x[n] = st[S_NEW2];
    }
    if (!k.run(w)) return 0;
    fd_word actions = fd_deref(st[S_NEW2]);
    if (k.over_state) {
        bool fails = QV_is_list(actions) && fd_deref(fd_cell(fd_addr(actions))) == fd_functors.fail;
        if (!fails) fd_update_mutable(w, fd_deref(st[S_NEW1]), fd_arg(fd_arg(st[S_RUNNING], 1), 1));
    }
    return actions;
}

// Bind the caller's outputs: Goal, and the queues left unless none is.
int finish(const state& st, fd_word goal) {
    int ok = unify_terms(st[S_GOAL], goal);
    if (ok && goal != FD_NIL)
        ok = unify_terms(st[S_I1], st[S_I]) && unify_terms(st[S_IT1], st[S_IT]) && unify_terms(st[S_G1], st[S_G]) &&
             unify_terms(st[S_GT1], st[S_GT]);
    QV_reset_term_refs(st.base);
    return ok;
}

int failed(const state& st) {
    QV_reset_term_refs(st.base);
    return 0;
}

}  // namespace

int fd_propagate(worker* w) {
    fd_enter(w);
    QV_term_ref base = QV_new_term_refs(S_SLOTS);
    if (base < 0) return 0;
    const state st{w, base};
    for (unsigned k = 0; k < 9; k++) st[k] = w->x[k];
    for (;;) {
        // Room for the variables made here; every term lives in st.
        fd_reserve_heap(w, 64, 0);
        fd_word i = fd_deref(st[S_I]), g = fd_deref(st[S_G]);
        if (i != fd_deref(st[S_IT])) {
            // Indexicals: the machine runs the queue and the propagators
            // it wakes; the goals it wakes join the goal queue.
            if (!QV_is_list(i)) return failed(st);
            fd_word rest = new_var(w), it1 = new_var(w), gm = new_var(w), gt1 = new_var(w);
            w->x[0] = fd_deref(fd_cell(fd_addr(i)));
            w->x[1] = rest;
            w->x[2] = fd_cell(fd_addr(i) + 4);
            w->x[3] = st[S_IT];
            w->x[4] = it1;
            w->x[5] = st[S_GT];
            w->x[6] = w->x[7] = gm;
            w->x[8] = gt1;
            for (unsigned r = 9; r < 13; r++) w->x[r] = FD_NIL;
            if (!fd_evaluate_indexical(w)) return failed(st);
            st[S_I] = w->x[1];
            st[S_IT] = w->x[4];
            st[S_GT] = w->x[8];
        } else if (g != fd_deref(st[S_GT])) {
            if (!QV_is_list(g)) return failed(st);
            fd_word goal = fd_deref(fd_cell(fd_addr(g)));
            global_kind kind;
            if (QV_is_struct(goal) && QV_functor_arity(fd_cell(fd_addr(goal))) >= 4 && !fd_is_ref(fd_arg(goal, 4))) {
                st[S_G] = fd_cell(fd_addr(g) + 4);  // finished: passed over
                continue;
            }
            if (fd_functor_of(goal) != global_functor() || !find_kind(fd_arg(goal, 1), kind)) {
                // A global the library runs: handed back, unlinked.
                st[S_G] = fd_cell(fd_addr(g) + 4);
                return finish(st, goal);
            }
            st[S_G] = fd_cell(fd_addr(g) + 4);
            st[S_RUNNING] = goal;
            fd_word actions = global_actions(w, st, kind);
            if (!actions) return failed(st);
            // Its actions applied, what they wake appended to both queues.
            fd_reserve_heap(w, 64, 0);
            actions = st[S_NEW2];
            fd_word it = st[S_IT];
            st[S_NEW1] = new_var(w);
            st[S_NEW2] = new_var(w);
            w->x[0] = actions;
            w->x[1] = fd_arg(st[S_RUNNING], 4);
            w->x[2] = it;
            w->x[3] = st[S_NEW1];
            w->x[4] = st[S_GT];
            w->x[5] = st[S_NEW2];
            if (!fd_apply_actions(w)) return failed(st);
            st[S_I] = st[S_IT];
            st[S_IT] = st[S_NEW1];
            st[S_GT] = st[S_NEW2];
            fd_word running = st[S_RUNNING];
            if (fd_is_ref(fd_arg(running, 4))) fd_update_mutable(w, fd_small(0), fd_arg(running, 3));
        } else {
            return finish(st, FD_NIL);
        }
        if (engine_called(w)) {
            static const fd_word true_atom = fd_word(QV_intern_text("true"));
            return finish(st, true_atom);
        }
    }
}
