// Waking into the propagation queues.
#include "fd_wake.h"

#include "fd_builtins.h"

namespace {

constexpr unsigned Q_VALUE_IX = 1, Q_CHANGE_IX = 3, Q_VALUE_GOAL = 5, Q_CHANGE_GOAL = 7;
constexpr unsigned X_COLLECTED = 0, X_EXCLUDE = 11, X_LISTS = 12;
constexpr unsigned LISTS_N = 4, LISTS_MASK = 8, LISTS_FIRST = 12, LISTS_VAL = 28;

fd_word new_var(worker* w) {
    fd_word p = fd_heap_words(w, 1);
    fd_cell(p) = p;
    return p;
}


// A goal as the lists hold them: a structure of four arguments or more.
[[gnu::always_inline]] inline bool is_goal(fd_word g) {
    fd_word a = fd_untag(g, FD_TAG_STRUCT);
    return a <= FD_ADDR_MASK && QV_functor_arity(fd_cell(a)) >= 4;
}

// A cell's word dereferenced: most words the lists hold are no reference.
[[gnu::always_inline]] inline fd_word read_cell(fd_word addr) {
    fd_word t = fd_cell(addr);
    return __builtin_expect(fd_is_ref(t), 0) ? fd_deref(t) : t;
}

// The head and the tail of the list cell at address a, dereferenced.
struct cell_words {
    fd_word head, tail;
};
[[gnu::always_inline]] inline cell_words cell_read(fd_word a) {
    const fd_word* c = fd_cells(a);
    return {fd_deref(c[0]), fd_deref(c[1])};
}

// Whether goal g (one of four arguments or more) is alive and not the
// one excluded: its end variable is unbound.
[[gnu::always_inline]] inline bool alive_at(const fd_word* goal, fd_word exclude) {
    fd_word end = goal[4];
    if (!fd_is_ref(end)) return false;
    fd_word c = fd_cell(fd_addr(end));
    if (c != end) {
        end = fd_deref(c);
        if (!fd_is_ref(end)) return false;
    }
    return end != exclude;
}
[[gnu::always_inline]] inline bool alive(fd_word g, fd_word exclude) { return alive_at(fd_cells(fd_addr(g)), exclude); }

// The goal of a value suspension -(Vars, Goal) (pair the functor -/2)
// while it is alive and not excluded, else 0.
[[gnu::always_inline]] inline fd_word live_pair_goal(fd_word entry, fd_word exclude, fd_word pair) {
    fd_word a = fd_untag(entry, FD_TAG_STRUCT);
    if (a > FD_ADDR_MASK) return 0;
    const fd_word* p = fd_cells(a);
    if (p[0] != pair) return 0;
    fd_word g = p[2];
    if (fd_is_ref(g)) g = fd_deref(g);
    a = fd_untag(g, FD_TAG_STRUCT);
    if (a > FD_ADDR_MASK) return 0;
    const fd_word* q = fd_cells(a);
    return QV_functor_arity(q[0]) >= 4 && alive_at(q, exclude) ? g : 0;
}

// Finished, or the goal whose waking is excluded.
bool finished(fd_word g, fd_word exclude) {
    fd_word end = fd_arg(g, 4);
    return !fd_is_ref(end) || end == exclude;
}

// Append to the queue whose tail register is r; false when the tail is
// bound (the list's waking stops there).
[[gnu::always_inline]] inline bool append(worker* w, unsigned r, fd_word goal) {
    fd_word tail = fd_deref(w->x[r]);
    if (!fd_is_ref(tail)) return false;
    fd_word cell = fd_heap_words(w, 2);
    fd_word* c = fd_cells(cell);
    c[0] = goal;
    c[1] = cell + 4;
    if (QV_is_global_ref(tail)) fd_bind_global(w, tail, fd_list_word(cell));
    else unify_terms(tail, fd_list_word(cell));
    w->x[r] = cell + 4;
    return true;
}

// The status mutable of a goal, or 0.
[[gnu::always_inline]] inline fd_word status_of(fd_word g) {
    fd_word m = fd_arg(g, 3);
    return fd_functor_of(m) == fd_functors.mutable2 && fd_is_small(fd_arg(m, 1)) ? m : 0;
}

// Wake one live goal of DomL .. MinMaxL, g with its cells at gp: false
// when its queue is closed.
[[gnu::always_inline]] inline bool wake_goal_at(worker* w, fd_word g, const fd_word* gp, bool valued) {
    bool ix = gp[0] == fd_functors.ix7;
    fd_word m = gp[3];
    if (fd_is_ref(m)) m = fd_deref(m);
    fd_word a = fd_untag(m, FD_TAG_STRUCT);
    if (a > FD_ADDR_MASK) return true;
    const fd_word* mc = fd_cells(a);
    if (mc[0] != fd_functors.mutable2) return true;
    fd_word status = mc[1];
    if (fd_is_ref(status)) status = fd_deref(status);
    if (!fd_is_small(status) || (fd_value(status) & 1)) return true;
    fd_update_mutable(w, fd_small(3), m);
    return append(w, valued ? (ix ? Q_VALUE_IX : Q_VALUE_GOAL) : (ix ? Q_CHANGE_IX : Q_CHANGE_GOAL), g);
}
[[gnu::always_inline]] inline bool wake_goal(worker* w, fd_word g, bool valued) {
    return wake_goal_at(w, g, fd_cells(fd_addr(g)), valued);
}

fd_word lists_of(worker* w) { return fd_arg(w->x[X_LISTS], 1); }

fd_word writable_lists(worker* w) { return fd_writable_record(w, w->x[X_LISTS], 8); }

[[gnu::always_inline]] inline bool dead(fd_word g) { return is_goal(g) && !fd_is_ref(fd_arg(g, 4)); }
[[gnu::always_inline]] inline fd_word cell_goal(fd_word l) { return fd_deref(fd_cell(fd_addr(l))); }
[[gnu::always_inline]] inline fd_word cell_next(fd_word l) { return fd_deref(fd_cell(fd_addr(l) + 4)); }

// List without its finished entries, given the last one (last_dead) and
// the last that follows an old kept cell, one older than the choicepoint
// (copy_through, or 0). Up to copy_through the kept entries are copied
// into new cells; after it the finished ones are unlinked in place, up
// to last_dead; the rest of the list is shared. When only leading entries
// go, the list starts later.
fd_word without_finished(worker* w, fd_word list, fd_word copy_through, fd_word last_dead) {
    fd_word first = FD_NIL, last = 0;  // last: the newest kept cell linked
    auto link = [&](fd_word cell) {
        if (last) fd_cell(fd_addr(last) + 4) = cell;
        else first = cell;
        last = cell;
    };
    fd_word l = list;
    if (copy_through) {
        for (bool done = false; !done; l = cell_next(l)) {
            done = l == copy_through;
            fd_word g = cell_goal(l);
            if (dead(g)) continue;
            fd_word cell = fd_heap_words(w, 2);
            fd_cell(cell) = g;
            fd_cell(cell + 4) = FD_NIL;
            link(fd_list_word(cell));
        }
    }
    // From here every finished entry follows a new cell or leads the list.
    bool after_last_dead = copy_through == last_dead;
    for (; QV_is_list(l); l = cell_next(l)) {
        if (after_last_dead) {
            // The rest holds no finished entry: shared as it stands.
            if (!last || cell_next(last) != l) link(l);
            return first;
        }
        after_last_dead = l == last_dead;
        if (dead(cell_goal(l))) continue;
        if (!last || cell_next(last) != l) link(l);
        else last = l;
    }
    if (last && cell_next(last) != FD_NIL) fd_cell(fd_addr(last) + 4) = FD_NIL;
    return first;
}

// Wake list k (0 DomL .. 3 MinMaxL) of a variable: into the value queues
// as they stand, or into the change queues dropping finished entries.
void wake_list(worker* w, unsigned k, bool valued) {
    fd_word exclude = w->x[X_EXCLUDE];
    fd_word list = fd_deref(fd_cell(fd_addr(lists_of(w)) + LISTS_FIRST + 4 * k));
    if (valued) {
        // The variable is a value now: its lists are only read.
        for (fd_word l = list, a; (a = fd_untag(l, FD_TAG_LIST)) <= FD_ADDR_MASK;) {
            cell_words cw = cell_read(a);
            fd_word g = cw.head;
            l = cw.tail;
            if ((a = fd_untag(g, FD_TAG_STRUCT)) > FD_ADDR_MASK) continue;
            const fd_word* gp = fd_cells(a);
            if (QV_functor_arity(gp[0]) >= 4 && alive_at(gp, exclude) && !wake_goal_at(w, g, gp, true)) return;
        }
        return;
    }
    bool open = true;
    unsigned dropped = 0;
    fd_word prev_kept = 0, copy_through = 0, last_dead = 0, next;
    for (fd_word l = list, a; (a = fd_untag(l, FD_TAG_LIST)) <= FD_ADDR_MASK; l = next) {
        cell_words cw = cell_read(a);
        fd_word g = cw.head;
        next = cw.tail;
        const fd_word* gp = (a = fd_untag(g, FD_TAG_STRUCT)) <= FD_ADDR_MASK ? fd_cells(a) : nullptr;
        fd_word end = gp && QV_functor_arity(gp[0]) >= 4 ? fd_deref(gp[4]) : 0;
        if (end && !fd_is_ref(end)) {
            dropped++;
            last_dead = l;
            if (prev_kept && fd_addr(prev_kept) < w->hb) copy_through = l;
            continue;
        }
        prev_kept = l;
        if (end && end != exclude && open) open = wake_goal_at(w, g, gp, false);
    }
    if (dropped == 0) return;
    fd_word first = without_finished(w, list, copy_through, last_dead);
    fd_word lists = fd_addr(writable_lists(w));
    fd_cell(lists + LISTS_N) = fd_small(fd_value(fd_deref(fd_cell(lists + LISTS_N))) - int32_t(dropped));
    fd_cell(lists + LISTS_FIRST + 4 * k) = first;
    if (first == FD_NIL) {
        int mask = fd_value(fd_deref(fd_cell(lists + LISTS_MASK))) & FD_EVENT_VAL;
        const int bits[4] = {FD_EVENT_DOM, FD_EVENT_MIN, FD_EVENT_MAX, FD_EVENT_MINMAX};
        for (unsigned i = 0; i < 4; i++)
            if (fd_deref(fd_cell(lists + LISTS_FIRST + 4 * i)) != FD_NIL) mask |= bits[i];
        fd_cell(lists + LISTS_MASK) = fd_small(mask);
    }
}

// The first unbound variable of a list of variables, and the rest after
// it; 0 when all are bound.
fd_word first_unbound(fd_word vars, fd_word* rest) {
    for (fd_word l = fd_deref(vars); QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        fd_word v = fd_deref(fd_cell(fd_addr(l)));
        if (fd_is_ref(v)) {
            *rest = fd_cell(fd_addr(l) + 4);
            return v;
        }
    }
    return 0;
}

bool is_pair(fd_word t) { return fd_functor_of(t) == fd_functors.minus2; }

// ValL of a variable that became a value: entries whose variables are all
// bound now run, the others are collected in X0 to move on; gives how many
// were collected.
unsigned wake_val_list(worker* w) {
    fd_word exclude = w->x[X_EXCLUDE];
    fd_word list = fd_deref(fd_cell(fd_addr(lists_of(w)) + LISTS_VAL));
    unsigned collected = 0;
    bool open1 = true, open3 = true, iffs = false;
    // Most entries are passed over: the walk reads through a pointer and
    // keeps the pair's functor in a register. The cell is read in place:
    // through cell_read the compiler spends an instruction more an entry.
    const fd_word pair = fd_functors.minus2;
    for (fd_word l = list, a; (a = fd_untag(l, FD_TAG_LIST)) <= FD_ADDR_MASK;) {
        const fd_word* c = fd_cells(a);
        fd_word entry = c[0];
        l = c[1];
        if (fd_is_ref(l)) l = fd_deref(l);
        if (fd_is_ref(entry)) entry = fd_deref(entry);
        fd_word g = live_pair_goal(entry, exclude, pair);
        if (!g) continue;
        fd_word f = fd_cell(fd_addr(g));
        if (f == fd_functors.iff4) iffs = true;
        fd_word rest, vars = read_cell(fd_addr(entry) + 4);
        if (vars != FD_NIL && first_unbound(vars, &rest)) {
            fd_word cell = fd_heap_words(w, 2);
            fd_cell(cell) = entry;
            fd_cell(cell + 4) = w->x[X_COLLECTED];
            w->x[X_COLLECTED] = fd_list_word(cell);
            collected++;
            continue;
        }
        if (f == fd_functors.ix7) {
            if (open1) open1 = append(w, Q_VALUE_IX, g);
        } else if (f == fd_functors.iff4) {
            if (fd_arg(g, 2) == fd_arg(g, 3) && open1) open1 = append(w, Q_VALUE_IX, fd_arg(g, 1));
        } else if (fd_word status = status_of(g)) {
            int s = fd_value(fd_arg(status, 1));
            if (!(s & 1)) {
                fd_update_mutable(w, fd_small(s + 1), status);
                if (open3) open3 = append(w, Q_VALUE_GOAL, g);
            }
        }
    }
    // Each reification entry is consumed by its variable's first value.
    if (!iffs) return collected;
    list = fd_deref(fd_cell(fd_addr(lists_of(w)) + LISTS_VAL));
    for (fd_word l = list; QV_is_list(l); l = fd_deref(fd_cell(fd_addr(l) + 4))) {
        fd_word entry = fd_deref(fd_cell(fd_addr(l)));
        if (!is_pair(entry)) continue;
        fd_word g = fd_arg(entry, 2);
        if (fd_functor_of(g) != fd_functors.iff4 || finished(g, w->x[X_EXCLUDE])) continue;
        fd_bind_value(w, fd_arg(g, 4), fd_arg(g, 3));
    }
    return collected;
}

void resuspend(worker* w) {
    for (;;) {
        fd_word l = fd_deref(w->x[X_COLLECTED]);
        if (!QV_is_list(l)) return;
        w->x[X_COLLECTED] = fd_deref(fd_cell(fd_addr(l) + 4));
        fd_word entry = fd_deref(fd_cell(fd_addr(l)));
        fd_word g = fd_arg(entry, 2);
        if (fd_functor_of(g) == fd_functors.iff4) {
            if (fd_arg(g, 2) != fd_arg(g, 3)) continue;
            g = fd_arg(g, 1);
        }
        fd_word rest;
        fd_word v = first_unbound(fd_arg(entry, 1), &rest);
        if (!v) continue;
        fd_word pair = fd_heap_words(w, 3);
        fd_cell(pair) = fd_functors.minus2;
        fd_cell(pair + 4) = rest;
        fd_cell(pair + 8) = g;
        fd_suspend(w, v, fd_functors.val1, fd_struct_word(pair));
    }
}

// Bind each queue's tail to its output, X1 to X2 ... X7 to X8.
int close_queues(worker* w) {
    for (unsigned r = 1; r <= 7; r += 2)
        if (!unify_terms(w->x[r], w->x[r + 1])) return 0;
    return 1;
}

// Narrowed var (attribute in X[attr_reg]): the queue registers from the
// predicate's IxIn, IxOut, GoalIn, GoalOut at `first`, then the waking.
int wake_into_queues(worker* w, unsigned first, unsigned attr_reg, int fired) {
    fd_word ix_in = w->x[first], ix_out = w->x[first + 1], goal_in = w->x[first + 2], goal_out = w->x[first + 3];
    fd_word lists_mutable = fd_lists_mutable(w->x[attr_reg]);
    fd_word v2 = new_var(w), v1 = new_var(w);
    w->x[1] = ix_in;
    w->x[2] = w->x[3] = v2;
    w->x[4] = ix_out;
    w->x[5] = goal_in;
    w->x[6] = w->x[7] = v1;
    w->x[8] = goal_out;
    w->x[0] = w->x[9] = w->x[10] = FD_NIL;
    fd_schedule_events(w, lists_mutable, fired, FD_NIL);
    return close_queues(w);
}

}  // namespace

void fd_schedule_events(worker* w, fd_word lists_mutable, int fired, fd_word exclude) {
    w->x[X_EXCLUDE] = exclude;
    w->x[X_LISTS] = lists_mutable;
    unsigned n = unsigned(fd_value(fd_deref(fd_cell(fd_addr(lists_of(w)) + LISTS_N))));
    fd_reserve_heap(w, 4 * n + 136, 13);
    static const int order[4] = {FD_EVENT_MINMAX, FD_EVENT_MAX, FD_EVENT_MIN, FD_EVENT_DOM};
    static const unsigned list_of[4] = {3, 2, 1, 0};
    if (fired & FD_FIRED_VALUE) {
        unsigned collected = 0;
        if (fired & FD_EVENT_VAL) {
            w->x[X_COLLECTED] = FD_NIL;
            collected = wake_val_list(w);
        }
        for (unsigned i = 0; i < 4; i++)
            if (fired & order[i]) wake_list(w, list_of[i], true);
        if (collected) {
            // Room to give each moved entry a new suspension, and the
            // variable it moves to an attribute when it has none.
            fd_reserve_heap(w, collected * 64 + 512, 12);
            resuspend(w);
        }
    } else {
        for (unsigned i = 0; i < 4; i++)
            if (fired & order[i]) wake_list(w, list_of[i], false);
    }
}

int fd_in_set(worker* w) {
    fd_enter(w);
    fd_reserve_heap(w, 512, 6);
    fd_word set = fd_read_set(fd_deref(w->x[1]));
    if (set == FD_NO_VALUE || set == FD_NIL) return 0;
    fd_word v = fd_deref(w->x[0]);
    if (!fd_is_ref(v)) {
        if (!fd_is_small(v) || !fd_set_contains(v, set)) return 0;
        return unify_terms(w->x[3], w->x[2]) && unify_terms(w->x[5], w->x[4]);
    }
    fd_word attr = fd_get_attribute(w, v, FD_INF, FD_SUP, FD_SUP);
    w->x[6] = attr;
    int fired;
    if (fd_set_rest(set) == FD_NIL) {
        fd_word cell = fd_set_interval(set);
        fd_word lo = fd_interval_min(cell), hi = fd_interval_max(cell);
        fired = lo == hi ? fd_prune_value_in(w, attr, v, lo) : fd_prune_intersect_interval(w, attr, v, lo, hi, 7);
    } else {
        fired = fd_prune_intersect_set(w, attr, v, set, 7);
    }
    if (fired < 0) return 0;
    if (fired == 0) return unify_terms(w->x[3], w->x[2]) && unify_terms(w->x[5], w->x[4]);
    w->x[7] = w->x[6];
    return wake_into_queues(w, 2, 7, fired);
}

int fd_in_interval(worker* w) {
    fd_enter(w);
    fd_reserve_heap(w, 512, 7);
    fd_word min = fd_deref(w->x[1]), max = fd_deref(w->x[2]);
    if (!fd_is_domain_value(min) || !fd_is_domain_value(max)) return 0;
    fd_word v = fd_deref(w->x[0]);
    if (!fd_is_ref(v)) {
        if (!fd_is_small(v) || fd_compare_interval(v, min, max) != 0) return 0;
        return unify_terms(w->x[4], w->x[3]) && unify_terms(w->x[6], w->x[5]);
    }
    fd_word attr = fd_get_attribute(w, v, FD_INF, FD_SUP, FD_SUP);
    w->x[7] = attr;
    int fired = min == max ? fd_prune_value_in(w, attr, v, min) : fd_prune_intersect_interval(w, attr, v, min, max, 8);
    if (fired < 0) return 0;
    if (fired == 0) return unify_terms(w->x[4], w->x[3]) && unify_terms(w->x[6], w->x[5]);
    return wake_into_queues(w, 3, 7, fired);
}

int fd_enqueue_all(worker* w) {
    fd_enter(w);
    fd_word lists_mutable = fd_deref(w->x[0]);
    if (fd_functor_of(lists_mutable) != fd_functors.mutable2 || fd_functor_of(fd_arg(lists_mutable, 1)) != fd_functors.lists7)
        return 0;
    w->x[9] = w->x[10] = FD_NIL;
    int mask = fd_value(fd_deref(fd_cell(fd_addr(fd_arg(lists_mutable, 1)) + LISTS_MASK)));
    if (mask > 0) fd_schedule_events(w, lists_mutable, mask | FD_FIRED_VALUE, FD_NIL);
    return close_queues(w);
}

namespace {

// One in_set(Var, Set) item: the fired mask (the attribute left in X0),
// 0 when nothing changed, -1 when the item fails. Registers X1 .. X6
// survive a collection.
int narrow_item(worker* w, fd_word item) {
    fd_word set = fd_read_set(fd_arg(item, 2));
    if (set == FD_NO_VALUE || set == FD_NIL) return FD_FIRED_EMPTY;
    fd_word v = fd_arg(item, 1);
    if (!fd_is_ref(v)) return fd_is_small(v) && fd_set_contains(v, set) ? 0 : FD_FIRED_EMPTY;
    fd_word attr = fd_get_attribute(w, v, FD_INF, FD_SUP, FD_SUP);
    w->x[0] = attr;
    if (fd_set_rest(set) != FD_NIL) return fd_prune_intersect_set(w, attr, v, set, 7);
    fd_word cell = fd_set_interval(set);
    fd_word lo = fd_interval_min(cell), hi = fd_interval_max(cell);
    return lo == hi ? fd_prune_value_in(w, attr, v, lo) : fd_prune_intersect_interval(w, attr, v, lo, hi, 7);
}

}  // namespace

int fd_apply_actions(worker* w) {
    fd_enter(w);
    fd_word items = fd_deref(w->x[0]);
    if (QV_is_list(items)) {
        fd_word first = fd_deref(fd_cell(fd_addr(items)));
        if (first == fd_functors.fail) return 0;
        if (first == fd_functors.exit) {
            if (!unify_terms(w->x[1], fd_small(1))) return 0;
            items = fd_deref(fd_cell(fd_addr(items) + 4));
        }
    }
    // X1 and X5: the open tails of the propagator and goal queues; X2 the
    // items left; X4 and X6 the outputs.
    fd_word ix_out = w->x[3], goal_out = w->x[5];
    w->x[1] = w->x[2];
    w->x[5] = w->x[4];
    w->x[2] = items;
    w->x[4] = ix_out;
    w->x[6] = goal_out;
    w->x[0] = w->x[3] = w->x[7] = w->x[8] = w->x[9] = w->x[10] = FD_NIL;
    for (;;) {
        fd_reserve_heap(w, 512, 7);
        fd_word l = fd_deref(w->x[2]);
        if (!QV_is_list(l)) {
            if (l != FD_NIL) return 0;
            break;
        }
        fd_word item = fd_deref(fd_cell(fd_addr(l)));
        w->x[2] = fd_deref(fd_cell(fd_addr(l) + 4));
        if (fd_functor_of(item) != fd_functors.in_set2) return 0;
        w->eval_context = 0;
        int fired = narrow_item(w, item);
        if (fired < 0) return 0;
        if (fired == 0) continue;
        // A value wakes into the value queues (X1, X5) only, a change into
        // the change queues (X3, X7) only: both start at the current tails.
        fd_word lists_mutable = fd_lists_mutable(w->x[0]);
        w->x[3] = w->x[1];
        w->x[7] = w->x[5];
        w->x[0] = FD_NIL;
        fd_schedule_events(w, lists_mutable, fired, FD_NIL);
        if (!(fired & FD_FIRED_VALUE)) {
            w->x[1] = w->x[3];
            w->x[5] = w->x[7];
        }
        w->x[3] = w->x[7] = FD_NIL;
    }
    return unify_terms(w->x[1], w->x[4]) && unify_terms(w->x[5], w->x[6]);
}
