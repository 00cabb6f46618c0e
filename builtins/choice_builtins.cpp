// Built-ins that name, cut and remove choicepoints, $smash/2, undo goals.
#include "builtins/choice_builtins.h"
#include "engine/emulator.h"
#include "engine/unify.h"

namespace {

eaddr bottom_choice(const worker* w) { return w->choice_end - BOTTOM_CHOICE_BYTES; }

// The choicepoint a level names, or 0 when it names none that is live:
// not a small integer, outside the current b .. bottom range, or between
// two choicepoints of the stack (a level computed rather than taken). The
// walk from b passes only the choicepoints a cut to the level removes.
eaddr live_choice(const worker* w, term level) {
    level = deref(level);
    if (!is_small(level)) return 0;
    eaddr c = choice_of_level(w, level);
    eaddr bottom = bottom_choice(w);
    if (c < w->b || c > bottom) return 0;
    eaddr at = w->b;
    while (at < c && at < bottom) {
        eaddr older = previous_choice(at);
        if (older <= at) return 0;
        at = older;
    }
    return at == c ? c : 0;
}

void cut_to(worker* w, eaddr c) {
    w->b = c;
    w->hb = choice_ptr(c)->h;
    w->hb_local = choice_ptr(c)->local_top;
}

}  // namespace

int bip_metachoice(worker* w) { return unify_terms(w->x[0], choice_level(w, w->b)); }

int bip_metacut(worker* w) {
    eaddr c = live_choice(w, w->x[0]);
    if (c) cut_to(w, c);
    return 1;
}

int bip_clean_up(worker* w) {
    eaddr target = live_choice(w, w->x[0]);
    term n = deref(w->x[1]);
    if (!target || !is_small(n) || small_value(n) < 0) return 1;
    eaddr c = w->b;
    for (int32_t i = small_value(n); i > 0; i--) {
        if (c >= bottom_choice(w)) return 1;
        c = previous_choice(c);
    }
    if (c == target) cut_to(w, target);
    return 1;
}

int bip_zap_chpt(worker* w) {
    eaddr c = live_choice(w, w->x[0]);
    if (!c) return 1;
    if (c == w->b) {
        if (c < bottom_choice(w)) cut_to(w, previous_choice(c));
        return 1;
    }
    choicepoint* cp = choice_ptr(c);
    eaddr next = space_ptr<try_node>(cp->alternative)->next;
    if (next) cp->alternative = next;
    return 1;
}

int bip_smash(worker* w) {
    term list = deref(w->x[1]);
    if (!is_list(list)) return 0;
    cell_at(compound_addr(list)) = deref(w->x[0]);
    return 1;
}

int bip_undo(worker* w) {
    term goal = deref(w->x[0]);
    bool callable = is_atom(goal) || is_list(goal) || (is_struct(goal) && is_functor(struct_functor(goal)));
    if (!callable) return 0;
    trail_push(goal);
    return 1;
}
