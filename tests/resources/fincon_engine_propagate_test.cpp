// $fd_propagate/9 over the engine: what it hands back (nothing left, a
// global the library runs, the control the engine asks for), the globals
// it runs itself with the goals they wake, and failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/records.h"
#include "engine/unify.h"
#include "resources/fincon/fd_builtins.h"
#include "resources/fincon/fd_propagate.h"
#include "tests/resources/fincon_engine_fixture.h"

extern "C" QV_term_ref (*qvfv_QV_new_term_refs)(int);
extern "C" QV_term_ref (*qvfv_QV_reset_term_refs)(QV_term_ref);

namespace {

using intervals = fd_intervals;

class FdPropagate : public FdEngine {
protected:
    // Term references as the engine keeps them, in its array (a root of
    // the collector), in place of the fixture's stand-ins.
    void SetUp() override {
        FdEngine::SetUp();
        if (!w->ref_array) {
            w->ref_array = space_addr(block_alloc(4 * 64));
            w->ref_capacity = 64;
        }
        w->ref_count = 0;
        qvfv_QV_new_term_refs = [](int n) -> QV_term_ref {
            worker* e = engine_worker;
            if (n < 0 || e->ref_count + uint32_t(n) > e->ref_capacity) return -1;
            term* refs = space_ptr<term>(e->ref_array);
            for (int i = 0; i < n; i++) refs[e->ref_count + uint32_t(i)] = ATOM_NIL;
            e->ref_count += uint32_t(n);
            return QV_term_ref(e->ref_count - uint32_t(n));
        };
        qvfv_QV_reset_term_refs = [](QV_term_ref mark) -> QV_term_ref {
            engine_worker->ref_count = uint32_t(mark);
            return mark;
        };
    }
    term dom_mutable(term v) { return fd_dom_mutable(fd_get_attribute(w, v, 0, 0, 0)); }
    // '$fdg'(Kind, Shown, Status, End), queued (status 1).
    term global(term kind, term end = 0) {
        return s("$fdg", {kind, atom("shown"), s("$mutable", {num(1), num(0)}), end ? end : var()});
    }
    // linear(N, Ts, Lo, Hi) for sum of coefs[i] * vs[i] in lo..hi.
    term linear(std::vector<int> coefs, std::vector<term> vs, int lo, int hi) {
        std::vector<term> ts;
        for (size_t i = 0; i < vs.size(); i++) ts.push_back(s("t", {num(coefs[i]), vs[i], dom_mutable(vs[i])}));
        return s("linear", {num(int32_t(vs.size())), list_of(ts), num(lo), num(hi)});
    }
    // Drain the goal queue gs (the indexical queue empty); the result of
    // the call, its Goal in *goal and the goal queue left in *left.
    int drain(std::vector<term> gs, term* goal, term* left = nullptr) {
        term it = var(), gt = var();
        std::vector<term> out(5);
        for (term& o : out) o = var();
        int r = call(fd_propagate, {it, it, list_of(gs, gt), gt, out[0], out[1], out[2], out[3], out[4]});
        *goal = deref(out[0]);
        if (left) *left = deref(out[3]);
        return r;
    }
    term status(term g) { return deref(fd_arg(fd_arg(g, 3), 1)); }
};

TEST_F(FdPropagate, WhatItHandsBack) {
    term goal, left;
    EXPECT_EQ(drain({}, &goal), 1);
    EXPECT_EQ(goal, ATOM_NIL);
    // A global the library runs comes back off the queue; one already
    // finished is passed over.
    term other = global(s("not_equal", {num(1)})), later = global(s("not_equal", {num(2)}));
    EXPECT_EQ(drain({global(s("not_equal", {num(0)}), num(1)), other, later}, &goal, &left), 1);
    EXPECT_EQ(goal, other);
    ASSERT_TRUE(is_list(left));
    EXPECT_EQ(deref(cell_at(compound_addr(left))), later);
    // Only the library's globals run here, whatever their first argument.
    term x0 = ranged_var({{0, 9}});
    term lookalike = s("g", {linear({1}, {x0}, 3, 3), atom("shown"), s("$mutable", {num(1), num(0)}), var()});
    EXPECT_EQ(drain({lookalike}, &goal), 1);
    EXPECT_EQ(goal, lookalike);
    EXPECT_EQ(domain(x0), (intervals{{0, 9}}));
    // The engine asks for the control: the queue left comes back.
    term x = ranged_var({{0, 9}}), y = ranged_var({{0, 9}});
    term first = global(linear({1, -1}, {x, y}, 3, 3)), second = global(s("not_equal", {num(3)}));
    eaddr limit = w->heap_limit_active;
    w->heap_limit_active = 0;
    EXPECT_EQ(drain({first, second}, &goal, &left), 1);
    w->heap_limit_active = limit;
    EXPECT_EQ(goal, atom("true"));
    EXPECT_EQ(domain(x), (intervals{{3, 9}}));
    ASSERT_TRUE(is_list(left));
    EXPECT_EQ(deref(cell_at(compound_addr(left))), second);
}

// The resource's globals run in the call: their actions are applied, the
// status of one still alive reset, and what they wake runs too.
TEST_F(FdPropagate, GlobalsAndWhatTheyWake) {
    term goal;
    struct row {
        intervals x, y;
        int lo, hi;
        int result;
        intervals after_x;
        bool entailed;
    } rows[] = {
        {{{0, 5}}, {{0, 5}}, 10, 10, 1, {{5, 5}}, true},
        {{{0, 5}}, {{0, 2}}, 6, 6, 1, {{4, 5}}, false},
        {{{0, 3}}, {{0, 3}}, 10, 10, 0, {}, false},
    };
    for (const row& r : rows) {
        push_choicepoint();
        term x = ranged_var(r.x), y = ranged_var(r.y), end = var();
        term g = global(linear({1, 1}, {x, y}, r.lo, r.hi), end);
        EXPECT_EQ(drain({g}, &goal), r.result);
        if (r.result) {
            EXPECT_EQ(goal, ATOM_NIL);
            if (is_ref(deref(x))) EXPECT_EQ(domain(x), r.after_x);
            else EXPECT_EQ(deref(x), num(int32_t(r.after_x[0].first)));
            EXPECT_EQ(!is_ref(deref(end)), r.entailed);
            EXPECT_EQ(status(g), num(r.entailed ? 1 : 0));
        }
        pop_choicepoint();
    }
    // x + y = 6 narrows x to 4..5, which wakes x = z (suspended on x's
    // bounds); z's value then wakes all_different over z and v, which
    // takes z's value from v and keeps the rest of its items as its new
    // state.
    term x = ranged_var({{0, 5}}), y = ranged_var({{0, 2}}), z = ranged_var({{0, 9}}), v = ranged_var({{4, 5}});
    term follow = global(linear({1, -1}, {x, z}, 0, 0));
    cell_at(compound_addr(fd_arg(follow, 3)) + 4) = num(0);  // not queued
    ASSERT_EQ(call("$fd_link", {list({s("minmax", {x})}), follow}), 1);
    term items = list({s("t", {z, dom_mutable(z)}), s("t", {v, dom_mutable(v)})});
    term distinct = global(s("all_different", {s("$mutable", {items, num(0)})}));
    cell_at(compound_addr(fd_arg(distinct, 3)) + 4) = num(0);
    ASSERT_EQ(call("$fd_link", {list({s("val", {z})}), distinct}), 1);
    EXPECT_EQ(drain({global(linear({1, 1}, {x, y}, 6, 6))}, &goal), 1);
    EXPECT_EQ(goal, ATOM_NIL);
    EXPECT_EQ(domain(x), (intervals{{4, 5}}));
    EXPECT_EQ(domain(z), (intervals{{4, 5}}));
    EXPECT_EQ(status(follow), num(0));
    push_choicepoint();
    EXPECT_EQ(drain({global(linear({1}, {z}, 4, 4))}, &goal), 1);
    EXPECT_EQ(deref(v), num(5));
    EXPECT_NE(deref(fd_arg(fd_arg(fd_arg(distinct, 1), 1), 1)), items);
    backtrack();
    // With v fixed at 4 first, z's value 4 leaves all_different no value.
    EXPECT_EQ(drain({global(linear({1}, {v}, 4, 4))}, &goal), 1);
    EXPECT_EQ(drain({global(linear({1}, {z}, 4, 4))}, &goal), 0);
}

}  // namespace
