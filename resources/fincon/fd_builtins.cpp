// The domain built-ins, argument preparation, suspension and statistics
// predicates.
#include "fd_builtins.h"

#include "fd_arith.h"
#include "fd_distinct.h"
#include "fd_indexicals.h"
#include "fd_machine.h"
#include "fd_propagate.h"
#include "fd_reified.h"
#include "fd_task_order.h"
#include "fd_wake.h"

namespace {

// fd_read_set refuses a set with more than 16777216 intervals, which bounds its walk.
constexpr unsigned SET_INTERVALS_MAX = 1u << 24;

// Dereferences afresh on each call, so calling it again after fd_reserve_heap picks up a term the
// collector has moved.
fd_word x(worker* w, unsigned i) { return fd_deref(w->x[i]); }

// The result of a set built-in: unshared, copied to the heap, unified
// with argument `out`.
int give_set(worker* w, fd_word set, unsigned out, unsigned live) {
    set = fd_set_unshare(w, set);
    fd_word heap_set = fd_set_to_heap(w, set, 0, live);
    return unify_terms(w->x[out], heap_set);
}

using set_op = fd_word (*)(fd_word, fd_word);

// Both sets are validated before op runs, and a malformed one fails the call. The operands go to
// op in argument order, which matters for subtraction.
int two_sets(worker* w, set_op op) {
    fd_enter(w);
    fd_word a = fd_read_set(x(w, 0)), b = fd_read_set(x(w, 1));
    if (a == FD_NO_VALUE || b == FD_NO_VALUE) return 0;
    return give_set(w, op(a, b), 2, 3);
}

// Builds the set min..max as [[Min|Max]], or [] when no value lies between the bounds.
int fd_range(worker* w) {
    fd_enter(w);
    fd_word min = x(w, 0), max = x(w, 1);
    if (!fd_is_domain_value(min) || !fd_is_domain_value(max)) return 0;
    // The numeric comparison is made only when both bounds are small integers. So 5..3 and
    // sup..sup give [], while inf..3 is kept.
    bool empty = min == FD_SUP || max == FD_INF || (fd_is_small(min) && fd_is_small(max) && fd_value(min) > fd_value(max));
    if (empty) return unify_terms(w->x[2], FD_NIL);
    // Four words make two list cells: the outer one at p, whose head points to the interval cell
    // at p + 8. Bounds 2 and 7 give [[2|7]].
    fd_word p = fd_heap_words(w, 4);
    fd_cell(p) = fd_list_word(p + 8);
    fd_cell(p + 4) = FD_NIL;
    fd_cell(p + 8) = min;
    fd_cell(p + 12) = max;
    return unify_terms(w->x[2], fd_list_word(p));
}

// Puts the interval min..max in front of a set. An empty interval fails here, where fd_range would
// answer [].
int fd_cons(worker* w) {
    fd_enter(w);
    fd_word min = x(w, 0), max = x(w, 1), set = x(w, 2);
    if (!(fd_is_small(min) || min == FD_INF) || !(fd_is_small(max) || max == FD_SUP)) return 0;
    if (fd_wide(min) > fd_wide(max)) return 0;
    fd_word rest = fd_read_set(set);
    if (rest == FD_NO_VALUE) return 0;
    // Intervals must stay ordered with a gap between them. 1..3 may precede a set starting at 5
    // but not one starting at 4, since those would form the single interval 1..4. An interval
    // ending in sup can only precede the empty set.
    if (rest != FD_NIL && (max == FD_SUP || fd_wide(fd_set_min(rest)) <= fd_wide(max) + 1)) return 0;
    fd_word p = fd_heap_words(w, 4);
    fd_cell(p) = fd_list_word(p + 8);
    // The tail is the caller's own term, not rest: rest may be a scratch copy, and the next
    // fd_enter empties that area.
    fd_cell(p + 4) = set;
    fd_cell(p + 8) = min;
    fd_cell(p + 12) = max;
    return unify_terms(w->x[3], fd_list_word(p));
}

int fd_dom_complement(worker* w) {
    fd_enter(w);
    fd_word set = fd_read_set(x(w, 0));
    if (set == FD_NO_VALUE) return 0;
    // Cleared first so that only this computation can raise the error. The flag is tested before
    // unifying, so an overflow binds nothing.
    fd_overflow = false;
    fd_word c = fd_set_unshare(w, fd_set_complement(set));
    fd_word heap_set = fd_set_to_heap(w, c, 0, 2);
    if (fd_overflow) return fd_raise_overflow();
    return unify_terms(w->x[1], heap_set);
}

int fd_dom_subtract(worker* w) { return two_sets(w, fd_set_subtract); }
int fd_dom_intersection(worker* w) { return two_sets(w, fd_set_intersection); }
int fd_dom_union(worker* w) { return two_sets(w, fd_set_union); }

int fd_dom_contains(worker* w) {
    fd_enter(w);
    fd_word set = fd_read_set(x(w, 0)), v = x(w, 1);
    if (set == FD_NO_VALUE || !fd_is_small(v)) return 0;
    return fd_set_contains(v, set);
}

// The two kernel functions take their operands in opposite orders: value first for insert, set
// first for delete. An infinite value fails.
int set_and_value(worker* w, bool insert) {
    fd_enter(w);
    fd_word set = fd_read_set(x(w, 0)), v = x(w, 1);
    if (set == FD_NO_VALUE || !fd_is_small(v)) return 0;
    return give_set(w, insert ? fd_set_insert(v, set) : fd_set_delete(set, v), 2, 3);
}
int fd_dom_insert(worker* w) { return set_and_value(w, true); }
int fd_dom_delete(worker* w) { return set_and_value(w, false); }

// The answer is the number fd_set_relation gives, not a set, so this does not go through two_sets.
int fd_dom_intersect(worker* w) {
    fd_enter(w);
    fd_word a = fd_read_set(x(w, 0)), b = fd_read_set(x(w, 1));
    if (a == FD_NO_VALUE || b == FD_NO_VALUE) return 0;
    return unify_terms(w->x[2], fd_small(fd_set_relation(a, b)));
}

// For a goal f(X, Y) builds two terms with the same functor: one of the domain mutables of its
// arguments, one of their attributes. A goal that is not a compound term has no arguments to
// prepare and is returned as both, but a list fails.
int fd_check_arguments(worker* w) {
    fd_enter(w);
    fd_word goal = x(w, 0);
    if (!QV_is_struct(goal)) {
        if (QV_is_list(goal)) return 0;
        return unify_terms(w->x[1], goal) && unify_terms(w->x[2], goal);
    }
    unsigned n = QV_functor_arity(fd_cell(fd_addr(goal)));
    // Room for the attributes and both terms is secured at once, because attrs keeps heap words in
    // a local array that a later move would leave stale. The goal is read again for the same
    // reason.
    fd_reserve_heap(w, 288 * n + 128, 3);
    goal = x(w, 0);
    fd_word attrs[QV_MAX_ARITY + 1];
    for (unsigned i = 1; i <= n; i++) {
        attrs[i] = fd_get_attribute(w, fd_cell(fd_addr(goal) + 4 * i), FD_INF, FD_SUP, FD_SUP);
        if (!attrs[i]) return 0;
    }
    fd_word functor = fd_cell(fd_addr(goal));
    fd_word m = fd_heap_words(w, n + 1), a = fd_heap_words(w, n + 1);
    fd_cell(m) = functor;
    fd_cell(a) = functor;
    for (unsigned i = 1; i <= n; i++) {
        fd_cell(m + 4 * i) = fd_dom_mutable(attrs[i]);
        fd_cell(a + 4 * i) = attrs[i];
    }
    return unify_terms(w->x[1], fd_struct_word(m)) && unify_terms(w->x[2], fd_struct_word(a));
}

// Walks a list of one-argument items and suspends the constraint in X1 on each item's variable,
// passing the item's functor along. Anything that is not a list cell ends the walk with success.
int fd_link(worker* w) {
    fd_enter(w);
    // X0 holds the rest of the list throughout, so each round can read it again after the
    // reservation.
    w->x[0] = x(w, 0);
    for (;;) {
        fd_reserve_heap(w, 422, 2);
        fd_word items = x(w, 0);
        if (!QV_is_list(items)) return 1;
        fd_word item = fd_deref(fd_cell(fd_addr(items)));
        w->x[0] = fd_deref(fd_cell(fd_addr(items) + 4));
        if (!QV_is_struct(item) || QV_functor_arity(fd_cell(fd_addr(item))) != 1) return 0;
        fd_word v = fd_arg(item, 1);
        // An argument that is already bound can never wake the constraint, so it is skipped.
        if (fd_is_ref(v)) fd_suspend(w, v, fd_cell(fd_addr(item)), w->x[1]);
    }
}

// A domain mutable '$mutable'(dom(...), Stamp), or 0.
fd_word dom_mutable_of(fd_word t) {
    if (!QV_is_struct(t) || fd_cell(fd_addr(t)) != fd_functors.mutable2) return 0;
    fd_word dom = fd_arg(t, 1);
    if (!QV_is_struct(dom) || fd_cell(fd_addr(dom)) != fd_functors.dom4) return 0;
    return t;
}

// Narrows the domain in a mutable to the single value v, failing when v is not in the current set.
int fd_set_singleton(worker* w) {
    fd_enter(w);
    fd_word v = x(w, 0), mutable_term = dom_mutable_of(x(w, 1));
    if (!fd_is_small(v) || !mutable_term) return 0;
    fd_word dom = fd_arg(mutable_term, 1);
    fd_word set = fd_read_set(fd_dom_set(dom));
    if (set == FD_NO_VALUE || !fd_set_contains(v, set)) return 0;
    fd_word d;
    // A dom block below hb is older than the newest choicepoint, so overwriting it would outlast
    // backtracking. It gets a fresh block through fd_update_mutable; a newer block is overwritten
    // in place.
    if (fd_addr(dom) < w->hb) {
        d = fd_heap_words(w, 5);
        fd_cell(d) = fd_functors.dom4;
        // The mutable names the new block before its arguments are written, so the stores below
        // must finish before anything reads the domain.
        fd_update_mutable(w, fd_struct_word(d), mutable_term);
    } else {
        d = fd_addr(dom);
    }
    // Two words are enough, because the set's interval cell is the block's own pair of words at d
    // + 8 and d + 12. For 7 the result is dom([[7|7]], 7, 7, 1).
    fd_word cell = fd_heap_words(w, 2);
    fd_cell(cell) = fd_list_word(d + 8);
    fd_cell(cell + 4) = FD_NIL;
    fd_cell(d + 4) = fd_list_word(cell);
    fd_cell(d + 8) = v;
    fd_cell(d + 12) = v;
    fd_cell(d + 16) = fd_small(1);
    return 1;
}

// The attribute around a domain mutable made as one block: its v/4 lies
// five words before the mutable and names it as its third argument.
fd_word attribute_of_mutable(fd_word mutable_term) {
    fd_word m = fd_addr(mutable_term);
    // The first test keeps m - 20 from wrapping below zero. The third argument lies at m - 20 + 12
    // = m - 8.
    if (m < 20 || fd_cell(m - 20) != fd_functors.v4 || fd_cell(m - 8) != mutable_term) return 0;
    return m - 20;
}

// Stores the mark in the second argument of the attribute, where fd_trailed_mutables looks for it.
// The store is direct and makes no trail entry.
int fd_mark_variable(worker* w) {
    fd_enter(w);
    fd_word mutable_term = dom_mutable_of(x(w, 0)), mark = x(w, 1);
    if (!mutable_term || !fd_is_small(mark)) return 0;
    fd_word a = attribute_of_mutable(mutable_term);
    if (!a) return 0;
    fd_cell(a + 8) = mark;
    return 1;
}

// Lists Mark-Set pairs for the marked domain mutables updated since the given choicepoint, with
// their present sets. The trail is read newest first and each pair is put in front, so the oldest
// entry leads the list.
int fd_trailed_mutables(worker* w) {
    fd_enter(w);
    fd_word level = x(w, 0);
    if (!fd_is_small(level)) return 0;
    // A choicepoint is named by choice_end_tagged minus its address, a
    // word that reads as a small integer.
    QV_eaddr b = w->choice_end_tagged - level;
    // The address must lie between the newest choicepoint and the end of the stack before it is
    // read as a choicepoint.
    if (b < w->b || b + sizeof(choicepoint) > w->choice_end) return 0;
    // Walk twice: count, secure the room, then build (the collector may
    // move the heap the entries name, never their order).
    fd_word list = FD_NIL;
    for (int pass = 0; pass < 2; pass++) {
        const choicepoint* cp = static_cast<const choicepoint*>(QV_space_ptr(w->space_base, b));
        QV_eaddr end = cp->tr & ~3u;
        if (end < w->trail_start || end > w->tr) return 0;
        unsigned count = 0;
        for (QV_eaddr p = w->tr; p > end;) {
            p -= 4;
            fd_word top = fd_cell(p);
            // A small integer on top marks a three-word entry with the mutable in its lowest word.
            // Any other word is stepped over singly.
            if (!fd_is_small(top)) continue;
            if (p < end + 8) break;
            p -= 8;
            fd_word mutable_term = fd_cell(p);
            if (!dom_mutable_of(mutable_term)) continue;
            fd_word m = fd_addr(mutable_term);
            // The stamp holds the word index of one trail entry, for example 6 for the entry 24
            // bytes above trail_start. Matching it lists a mutable once, however many entries it
            // has.
            if (fd_cell(m + 8) != fd_small(int32_t((p - w->trail_start) / 4))) continue;
            fd_word a = attribute_of_mutable(mutable_term);
            if (!a) continue;
            fd_word mark = fd_cell(a + 8);
            // A mark of zero or less keeps a variable out of the list.
            if (!fd_is_small(mark) || fd_value(mark) <= 0) continue;
            if (pass == 0) {
                count++;
                continue;
            }
            fd_word pair = fd_heap_words(w, 3);
            fd_cell(pair) = fd_functors.minus2;
            fd_cell(pair + 4) = mark;
            fd_cell(pair + 8) = fd_dom_set(fd_arg(mutable_term, 1));
            fd_word cell = fd_heap_words(w, 2);
            fd_cell(cell) = fd_struct_word(pair);
            fd_cell(cell + 4) = list;
            list = fd_list_word(cell);
        }
        // Each entry takes five words, three for the pair and two for the list cell. Nothing has
        // been built yet, so no local word refers to the heap across this call.
        if (pass == 0) fd_reserve_heap(w, 5 * count + 128, 2);
    }
    return unify_terms(w->x[1], list);
}

int fd_global_created(worker* w) {
    fd_stats[FD_STAT_CONSTRAINTS]++;
    return 1;
}

// Counts a run of a global constraint and judges its result: unbound means it stays active, 0
// means failure, and any other value counts as entailment.
int fd_global_told(worker* w) {
    fd_enter(w);
    fd_stats[FD_STAT_RUNS]++;
    fd_word result = x(w, 0);
    if (fd_is_ref(result)) return 1;
    if (result == fd_small(0)) {
        fd_stats[FD_STAT_FAILURES]++;
        return 0;
    }
    fd_stats[FD_STAT_ENTAILMENTS]++;
    return 1;
}

// Reading a counter also resets it, even if the unification then fails. An unknown number yields 0
// instead of failing.
int fd_statistics(worker* w) {
    fd_enter(w);
    fd_word number = x(w, 0);
    int64_t value = 0;
    if (fd_is_small(number) && fd_value(number) >= 0 && fd_value(number) < FD_STATS) {
        value = fd_stats[fd_value(number)];
        fd_stats[fd_value(number)] = 0;
    }
    fd_word word;
    if (value <= FD_SMALL_MAX) {
        word = fd_small(int32_t(value));
    } else {
        fd_reserve_heap(w, 8, 2);
        // Large counts are capped, so 3000000000 is reported as 2147483647.
        word = push_boxed_integer(value > INT32_MAX ? INT32_MAX : int32_t(value));
    }
    return unify_terms(w->x[1], word);
}

}  // namespace

// The first loop validates the whole list and notes whether any reference was followed; only then
// does the second loop make a copy.
fd_word fd_read_set(fd_word term) {
    fd_word set = fd_deref(term);
    bool direct = true;
    int64_t previous = 0;
    unsigned n = 0;
    for (fd_word l = set; l != FD_NIL; n++) {
        if (!QV_is_list(l) || n >= SET_INTERVALS_MAX) return FD_NO_VALUE;
        fd_word head = fd_cell(fd_addr(l)), tail = fd_cell(fd_addr(l) + 4);
        fd_word interval = fd_deref(head);
        if (!QV_is_list(interval)) return FD_NO_VALUE;
        fd_word min = fd_deref(fd_cell(fd_addr(interval))), max = fd_deref(fd_cell(fd_addr(interval) + 4));
        if (head != interval || min != fd_cell(fd_addr(interval)) || max != fd_cell(fd_addr(interval) + 4))
            direct = false;
        if (!(fd_is_small(min) || (min == FD_INF && n == 0))) return FD_NO_VALUE;
        if (!(fd_is_small(max) || max == FD_SUP)) return FD_NO_VALUE;
        // Each interval must start at least two above the end of the one before: after 1..3, 5..6
        // passes and 4..6 does not. A cyclic list fails here too, when it comes round to a lower
        // minimum.
        if (fd_wide(min) > fd_wide(max) || (n > 0 && fd_wide(min) < previous + 2)) return FD_NO_VALUE;
        previous = fd_wide(max);
        fd_word next = fd_deref(tail);
        if (next != tail) direct = false;
        // Nothing can follow sup, so such an interval must be the last.
        if (max == FD_SUP && next != FD_NIL) return FD_NO_VALUE;
        l = next;
    }
    if (direct) return set;
    fd_word first = FD_NIL, last = 0;
    for (fd_word l = set; l != FD_NIL; l = fd_set_rest(l)) {
        fd_word interval = fd_set_interval(l);
        fd_word p = fd_scratch(4);
        fd_cell(p) = fd_list_word(p + 8);
        fd_cell(p + 4) = FD_NIL;
        fd_cell(p + 8) = fd_deref(fd_cell(interval));
        fd_cell(p + 12) = fd_deref(fd_cell(interval + 4));
        if (last) fd_cell(last + 4) = fd_list_word(p);
        else first = fd_list_word(p);
        last = p;
    }
    return first;
}

// In the order the resource defines them.
const fd_predicate fd_predicates[] = {
    {"$fd_range", 3, fd_range},
    {"$fd_cons", 4, fd_cons},
    {"$fd_dom_complement", 2, fd_dom_complement},
    {"$fd_dom_subtract", 3, fd_dom_subtract},
    {"$fd_dom_intersection", 3, fd_dom_intersection},
    {"$fd_dom_union", 3, fd_dom_union},
    {"$fd_dom_contains", 2, fd_dom_contains},
    {"$fd_dom_insert", 3, fd_dom_insert},
    {"$fd_dom_delete", 3, fd_dom_delete},
    {"$fd_dom_intersect", 3, fd_dom_intersect},
    {"$fd_check_arguments", 3, fd_check_arguments},
    {"$fd_install", 5, fd_install},
    {"$fd_get_indexicals", 8, fd_get_indexicals},
    {"$fd_mon_vars", 2, fd_mon_vars},
    {"$fd_find_definition", 3, fd_find_definition},
    {"$fd_indexical_data", 3, fd_indexical_data},
    {"$fd_global_created", 0, fd_global_created},
    {"$fd_global_told", 2, fd_global_told},
    {"$fd_statistics", 2, fd_statistics},
    {"$fd_set_singleton", 2, fd_set_singleton},
    {"$fd_in_set", 6, fd_in_set},
    {"$fd_in_interval", 7, fd_in_interval},
    {"$fd_evaluate_indexical", 9, fd_evaluate_indexical},
    {"$fd_enqueue_all", 9, fd_enqueue_all},
    {"$fd_apply_actions", 6, fd_apply_actions},
    {"$fd_propagate", 9, fd_propagate},
    {"$fd_link", 2, fd_link},
    {"$fd_link_iffs", 3, fd_link_iffs},
    {"$fd_mark_variable", 2, fd_mark_variable},
    {"$fd_trailed_mutables", 2, fd_trailed_mutables},
    {"$fd_linear", 5, fd_linear},
    {"$fd_square", 5, fd_square},
    {"$fd_product", 7, fd_product},
    {"$fd_quotient", 6, fd_quotient},
    {"$fd_modulo", 6, fd_modulo},
    {"$fd_task_order", 5, fd_task_order},
    {"$fd_all_different", 3, fd_all_different},
    {"$fd_all_distinct", 3, fd_all_distinct},
    {"$fd_assignment", 3, fd_assignment},
};
const unsigned fd_predicate_count = sizeof fd_predicates / sizeof fd_predicates[0];
