// Waking into the propagation queues, over the engine: which queue a woken
// goal goes to, that it is queued once, value suspensions and reification
// entries, and the lists dropping finished goals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/boxes.h"
#include "engine/modules.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_builtins.h"
#include "resources/fincon/fd_wake.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {

class FdWake : public FdEngine {
protected:
    // A variable with domain lo..hi.
    term ranged(int32_t lo, int32_t hi) {
        term v = var();
        fd_get_attribute(w, v, num(lo), num(hi), num(hi - lo + 1));
        return v;
    }
    term status(term goal) { return deref(cell_at(compound_addr(deref(cell_at(compound_addr(goal) + 12))) + 4)); }
    term ix(term end) { return s("ix", {num(0), ATOM_NIL, mut(num(0), num(0)), end, var(), ATOM_NIL, ATOM_NIL}); }
    term goal(term end) { return s("g", {num(0), ATOM_NIL, mut(num(0), num(0)), end}); }
    // The items of a queue from its start up to its open end.
    std::vector<term> items(term q) {
        std::vector<term> out;
        for (q = deref(q); is_list(q); q = deref(cell_at(compound_addr(q) + 4)))
            out.push_back(deref(cell_at(compound_addr(q))));
        return out;
    }
    term lists(term v) { return fd_attr_lists(fd_get_attribute(w, v, 0, 0, 0)); }
};

TEST_F(FdWake, NarrowingToAValueWithNothingSuspended) {
    term x = ranged(1, 10);
    term i = var(), io = var(), g = var(), go = var();
    ASSERT_EQ(call(fd_in_interval, {x, num(3), num(3), i, io, g, go}), 1);
    EXPECT_EQ(deref(x), num(3));
    EXPECT_EQ(deref(io), deref(i));
    EXPECT_EQ(deref(go), deref(g));
    // A bound variable is checked against the interval.
    EXPECT_EQ(call(fd_in_interval, {num(4), num(1), num(5), var(), var(), var(), var()}), 1);
    EXPECT_EQ(call(fd_in_interval, {num(9), num(1), num(5), var(), var(), var(), var()}), 0);
    EXPECT_EQ(call(fd_in_interval, {ranged(1, 2), num(5), num(9), var(), var(), var(), var()}), 0);
}

// Infinite bounds: inf..inf, sup..sup and sup..N hold no value; an open
// side keeps the domain's own bound.
TEST_F(FdWake, InfiniteBoundsOfAnInterval) {
    term inf = atom("inf"), sup = atom("sup");
    for (auto [lo, hi] : {std::pair{inf, inf}, {sup, sup}, {sup, num(5)}, {num(5), inf}}) {
        term x = ranged(1, 10);
        EXPECT_EQ(call(fd_in_interval, {x, lo, hi, var(), var(), var(), var()}), 0);
        EXPECT_EQ(domain(x), (fd_intervals{{1, 10}}));
    }
    term x = ranged(1, 10);
    ASSERT_EQ(call(fd_in_interval, {x, num(4), sup, var(), var(), var(), var()}), 1);
    EXPECT_EQ(domain(x), (fd_intervals{{4, 10}}));
    term y = var();
    ASSERT_EQ(call(fd_in_interval, {y, inf, num(3), var(), var(), var(), var()}), 1);
    EXPECT_EQ(domain(y), (fd_intervals{{FD_WIDE_INF, 3}}));
}

TEST_F(FdWake, ChangeWakesAPropagatorOnce) {
    term x = ranged(0, 10);
    term p = ix(var());
    fd_suspend(w, x, fd_functors.minmax1, p);
    term i = var(), io = var(), g = var(), go = var();
    ASSERT_EQ(call(fd_in_interval, {x, num(3), num(5), i, io, g, go}), 1);
    std::vector<term> q = items(i);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], p);
    EXPECT_EQ(status(p), num(3));
    EXPECT_EQ(deref(g), deref(go));
    term i2 = var(), io2 = var();
    ASSERT_EQ(call(fd_in_interval, {x, num(4), num(5), i2, io2, var(), var()}), 1);
    EXPECT_TRUE(items(i2).empty());
    EXPECT_EQ(deref(i2), deref(io2));
    // Sets narrow the same way; an empty result fails.
    term y = ranged(0, 10);
    term set = list({list({num(2)}, num(3)), list({num(7)}, num(8))});
    ASSERT_EQ(call(fd_in_set, {y, set, var(), var(), var(), var()}), 1);
    EXPECT_EQ(call(fd_in_set, {y, list({list({num(4)}, num(5))}), var(), var(), var(), var()}), 0);
}

TEST_F(FdWake, BindingWakesValueGoals) {
    term x = ranged(1, 5);
    term gl = goal(var());
    fd_suspend(w, x, fd_functors.val1, gl);
    term i = var(), io = var(), g = var(), go = var();
    ASSERT_EQ(call(fd_in_interval, {x, num(2), num(2), i, io, g, go}), 1);
    std::vector<term> q = items(g);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], gl);
    EXPECT_EQ(status(gl), num(1));
    EXPECT_TRUE(items(i).empty());
}

TEST_F(FdWake, ReificationEntriesAreConsumed) {
    for (int value : {1, 0}) {
        term b = ranged(0, 1), z = ranged(0, 9), d = var();
        term p = ix(var());
        term entry = s("-", {list({z}), s("iff", {p, b, num(1), d})});
        fd_suspend(w, b, fd_functors.val1, entry);
        ASSERT_EQ(call(fd_in_interval, {b, num(value), num(value), var(), var(), var(), var()}), 1);
        EXPECT_EQ(deref(d), num(1)) << value;
        term vl = deref(cell_at(compound_addr(lists(z)) + 28));
        if (value == 1) {
            ASSERT_TRUE(is_list(vl));
            term moved = deref(cell_at(compound_addr(vl)));
            EXPECT_EQ(fd_arg(moved, 1), ATOM_NIL);
            EXPECT_EQ(fd_arg(moved, 2), p);
        } else {
            EXPECT_EQ(vl, ATOM_NIL);
        }
    }
}

TEST_F(FdWake, FinishedGoalsLeaveTheLists) {
    term x = ranged(0, 10);
    term end = var();
    term done = goal(end), live = goal(var());
    fd_suspend(w, x, fd_functors.min1, live);
    fd_suspend(w, x, fd_functors.min1, done);
    unify_terms(end, num(1));
    term g = var();
    ASSERT_EQ(call(fd_in_interval, {x, num(2), num(10), var(), var(), g, var()}), 1);
    EXPECT_EQ(items(g), std::vector<term>{live});
    EXPECT_EQ(fd_arg(lists(x), 1), num(1));
    EXPECT_EQ(fd_arg(lists(x), 2), num(FD_EVENT_MIN));
    // The last one finishes: the list and its mask bit go.
    unify_terms(cell_at(compound_addr(live) + 16), num(1));
    ASSERT_EQ(call(fd_in_interval, {x, num(3), num(10), var(), var(), var(), var()}), 1);
    EXPECT_EQ(fd_arg(lists(x), 1), num(0));
    EXPECT_EQ(fd_arg(lists(x), 2), num(0));
}

// Finished goals anywhere in a list whose cells lie partly before and
// partly after the choicepoint: the waking leaves the live ones in their
// order, and backtracking gives back the list as it was.
TEST_F(FdWake, FinishedGoalsLeaveAnyPlaceOfTheList) {
    constexpr unsigned K = 5;
    for (unsigned old : {0u, 2u, K})
        for (unsigned finished = 0; finished < 1u << K; finished++) {
            SCOPED_TRACE("old " + std::to_string(old) + " finished " + std::to_string(finished));
            term x = ranged(0, 10);
            std::vector<term> ends, goals;
            for (unsigned i = 0; i < K; i++) {
                if (i == old) push_choicepoint();
                ends.push_back(var());
                goals.push_back(goal(ends.back()));
                fd_suspend(w, x, fd_functors.min1, goals.back());
            }
            if (old == K) push_choicepoint();
            std::vector<term> live, before;
            for (unsigned i = K; i-- > 0;) {
                if (i < old) before.push_back(goals[i]);
                if (finished >> i & 1) unify_terms(ends[i], num(1));
                else live.push_back(goals[i]);
            }
            term g = var();
            ASSERT_EQ(call(fd_in_interval, {x, num(1), num(10), var(), var(), g, var()}), 1);
            EXPECT_EQ(items(g), live);
            EXPECT_EQ(items(fd_arg(lists(x), 4)), live);
            EXPECT_EQ(fd_arg(lists(x), 1), num(int32_t(live.size())));
            backtrack();
            EXPECT_EQ(items(fd_arg(lists(x), 4)), before);
            EXPECT_EQ(fd_arg(lists(x), 1), num(int32_t(old)));
        }
}

TEST_F(FdWake, EnqueueAllUsesTheValueQueues) {
    term x = ranged(0, 10);
    term p = ix(var()), gl = goal(var());
    fd_suspend(w, x, fd_functors.dom1, p);
    fd_suspend(w, x, fd_functors.dom1, gl);
    term lm = fd_lists_mutable(fd_get_attribute(w, x, 0, 0, 0));
    std::vector<term> q;
    for (int k = 0; k < 8; k++) q.push_back(var());
    ASSERT_EQ(call(fd_enqueue_all, {lm, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]}), 1);
    EXPECT_EQ(items(q[0]), std::vector<term>{p});
    EXPECT_EQ(items(q[4]), std::vector<term>{gl});
    EXPECT_EQ(deref(q[2]), deref(q[3]));
    EXPECT_EQ(deref(q[6]), deref(q[7]));
}

// An action list applied in one call: exit binds End first, each item
// narrows, and the goals woken by all of them share one queue of
// propagators and one of other goals, in the order woken.
TEST_F(FdWake, ActionListsAppliedInOneCall) {
    term x = ranged(0, 10), y = ranged(0, 10);
    term p = ix(var()), gl = goal(var());
    fd_suspend(w, x, fd_functors.minmax1, p);
    fd_suspend(w, y, fd_functors.val1, gl);
    term in_x = s("in_set", {x, list({list({num(3)}, num(5))})});
    term in_y = s("in_set", {y, list({list({num(2)}, num(2))})});
    term end = var(), i = var(), io = var(), g = var(), go = var();
    ASSERT_EQ(call(fd_apply_actions, {list({atom("exit"), in_x, in_y}), end, i, io, g, go}), 1);
    EXPECT_EQ(deref(end), num(1));
    EXPECT_EQ(domain(x), (fd_intervals{{3, 5}}));
    EXPECT_EQ(deref(y), num(2));
    EXPECT_EQ(items(i), std::vector<term>{p});
    EXPECT_EQ(items(g), std::vector<term>{gl});
    EXPECT_EQ(deref(cell_at(compound_addr(deref(i)) + 4)), deref(io));
    EXPECT_EQ(deref(cell_at(compound_addr(deref(g)) + 4)), deref(go));
    // Nothing to do links each queue to its output; fail, an item that
    // empties a domain, or a bound variable outside its set fails.
    term j = var(), jo = var(), h = var(), ho = var();
    ASSERT_EQ(call(fd_apply_actions, {ATOM_NIL, var(), j, jo, h, ho}), 1);
    EXPECT_EQ(deref(j), deref(jo));
    EXPECT_EQ(deref(h), deref(ho));
    term empty_x = s("in_set", {x, list({list({num(7)}, num(8))})});
    term off_y = s("in_set", {y, list({list({num(5)}, num(6))})});
    for (term actions : {list({atom("fail")}), list({empty_x}), list({off_y}), list({atom("exit")}, num(1))})
        EXPECT_EQ(call(fd_apply_actions, {actions, var(), var(), var(), var(), var()}), 0);
    EXPECT_EQ(call(fd_apply_actions, {list({atom("exit")}), num(0), var(), var(), var(), var()}), 0);
    EXPECT_EQ(domain(x), (fd_intervals{{3, 5}}));
}

}  // namespace
