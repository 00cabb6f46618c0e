// The debugger's native built-ins; see debugger_builtins.h for the
// choicepoints they read.
#include "builtins/debugger_builtins.h"

#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"

namespace {

constexpr unsigned INVOCATION_REG = 0;
constexpr unsigned RETRY_GOAL_REG = 1;
constexpr unsigned ANCESTORS_MARK_REG = 3;
constexpr unsigned ANCESTORS_REG = 4;
constexpr unsigned RETRY_HOOK_REG = 5;

// The next debugger choicepoint at or below c (towards the bottom), or 0.
// A choicepoint that saves fewer than six registers is never one: its X5
// slot is not there to read.
eaddr debugger_choice_from(const worker* w, eaddr c) {
    const eaddr bottom = w->choice_end - BOTTOM_CHOICE_BYTES;
    const term hook = atom_const(A_RETRY_HOOK);
    while (c && c < bottom) {
        choicepoint* cp = choice_ptr(c);
        int16_t fs = space_ptr<try_node>(cp->alternative)->frame_size;
        if (fs >= int16_t(sizeof(choicepoint) + 4 * (RETRY_HOOK_REG + 1)) &&
            choice_regs(cp)[RETRY_HOOK_REG] == hook)
            return c;
        if (fs < int16_t(sizeof(choicepoint))) return 0;
        c += eaddr(fs);
    }
    return 0;
}

eaddr next_debugger_choice(const worker* w, eaddr c) {
    int16_t fs = space_ptr<try_node>(choice_ptr(c)->alternative)->frame_size;
    return debugger_choice_from(w, c + eaddr(fs));
}

// The invocation number of a box's ancestor list: the first argument of
// its first frame, or 0 when the list has no such frame.
term frame_invocation(term ancestors) {
    ancestors = deref(ancestors);
    if (!is_list(ancestors)) return 0;
    term frame = deref(list_head(ancestors));
    if (!is_struct(frame)) return 0;
    term n = deref(struct_arg(frame, 1));
    return is_small(n) ? n : 0;
}

// A value that a choicepoint's saved register may hold after backtracking
// to it: a constant, or a term older than the choicepoint's saved heap top
// (anything newer is gone when the alternative runs).
bool survives_backtracking(term t, const choicepoint* cp) {
    if (is_ref(t)) return is_global_ref(t) && ref_addr(t) < cp->h;
    if (is_compound(t)) return compound_addr(t) < cp->h;
    return true;
}

}  // namespace

int bip_debugger_invocation(worker* w) {
    eaddr c = debugger_choice_from(w, w->b);
    return c ? unify_terms(w->x[0], choice_regs(choice_ptr(c))[INVOCATION_REG]) : 0;
}

int bip_debugger_ancestors(worker* w) {
    for (eaddr c = debugger_choice_from(w, w->b); c; c = next_debugger_choice(w, c)) {
        term* regs = choice_regs(choice_ptr(c));
        if (!is_unbound_ref(deref(regs[ANCESTORS_MARK_REG]))) return unify_terms(w->x[0], regs[ANCESTORS_REG]);
    }
    return 0;
}

int bip_retry_cut(worker* w) {
    term inv = deref(w->x[0]);
    if (!is_small(inv)) return 0;
    term goal = deref(w->x[1]);
    for (eaddr c = debugger_choice_from(w, w->b); c; c = next_debugger_choice(w, c)) {
        choicepoint* cp = choice_ptr(c);
        term n = frame_invocation(choice_regs(cp)[ANCESTORS_REG]);
        if (!n || n > inv) continue;
        if (!survives_backtracking(goal, cp)) return 0;
        choice_regs(cp)[RETRY_GOAL_REG] = goal;
        set_b(w, c);
        return 1;
    }
    return 0;
}

int bip_spypoint(worker* w) {
    term goal = deref(w->x[0]);
    if (!is_atom(goal) && !is_compound(goal)) return 0;
    module_record* m = lookup_module(deref(w->x[1]), false);
    if (!m) return 0;
    definition* def = goal_predicate(m, goal, nullptr, false);
    if (!def) return 0;
    if (def->module) {
        definition* home = goal_predicate(module_ptr(def->module), goal, nullptr, false);
        if (home) def = home;
    }
    bool spied = (def->flags & PRED_SPY) != 0;
    if (!unify_terms(w->x[2], atom_const(spied ? A_ON : A_OFF))) return 0;
    bool want = deref(w->x[3]) == atom_const(A_ON);
    if (want == spied) return 1;
    if (want) def->flags |= PRED_SPY;
    else def->flags &= uint16_t(~PRED_SPY);
    set_pred_kind(def, def->kind);
    propagate_definition(def);
    return 1;
}
