// Constraint variables over a real engine, its functions in the
// resource's function variables as the loader puts them: the attribute a
// suspension makes, the domain updates' results and events against a
// model on random narrowings, binding at one value, value-trailing once
// per choicepoint, and backtracking that restores every domain.
#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/modules.h"
#include "engine/scratch_area.h"
#include "engine/space.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_domain.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {

using intervals = fd_intervals;
// The wide 64-bit ends as read_set gives them. FD_INF and FD_SUP, used beside them below, are the
// engine words for the same ends, so a test must compare like with like.
constexpr int64_t INF = FD_WIDE_INF, SUP = FD_WIDE_SUP;

// Each test gets a variable's attribute, passes it with the variable to an fd_prune_ function, and
// checks the returned events and the domain read back.
class FdDomain : public FdEngine {
protected:

    intervals read(fd_word set) { return read_set(set); }
    // A variable with domain lo..hi and a suspension on every event.
    term ranged(int32_t lo, int32_t hi, term* attr) {
        // The size handed over with the bounds must fit them: 1..10 goes in as 1, 10 and 10.
        term v = var();
        *attr = fd_get_attribute(w, v, fd_small(lo), fd_small(hi), fd_small(hi - lo + 1));
        // A prune reports only events that something is suspended on, so all five kinds get a goal
        // here; otherwise a result of 0 could mean either no change or no listener.
        for (fd_word e : {fd_functors.dom1, fd_functors.min1, fd_functors.max1, fd_functors.minmax1, fd_functors.val1})
            fd_suspend(w, v, e, atom("g"));
        *attr = fd_get_attribute(w, v, 0, 0, 0);
        return v;
    }
};

TEST_F(FdDomain, SuspensionMakesTheAttribute) {
    term x = var();
    // x has no attribute yet, so this suspension has to make one, with the unbounded domain
    // inf..sup.
    fd_suspend(w, x, fd_functors.dom1, atom("g"));
    term a = fd_get_attribute(w, x, 0, 0, 0);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(cell_at(compound_addr(a)), fd_functors.v4);
    term dom = fd_attr_dom(a), lists = fd_attr_lists(a);
    EXPECT_EQ(read(fd_dom_set(dom)), (intervals{{INF, SUP}}));
    EXPECT_EQ(fd_dom_min(dom), FD_INF);
    EXPECT_EQ(fd_dom_size(dom), FD_SUP);
    // The first argument of the lists term counts the suspensions, and the second holds the events
    // they wait for.
    EXPECT_EQ(fd_arg(lists, 1), fd_small(1));
    EXPECT_EQ(fd_arg(lists, 2), fd_small(FD_EVENT_DOM));
    term y = var();
    fd_suspend(w, y, fd_functors.val1, atom("g"));
    term ly = fd_attr_lists(fd_get_attribute(w, y, 0, 0, 0));
    EXPECT_EQ(fd_arg(ly, 2), fd_small(FD_EVENT_VAL));
    // The val suspensions are in the seventh argument. Its first list element is an entry whose
    // own first argument is still the empty list.
    term entry = deref(cell_at(compound_addr(fd_arg(ly, 7))));
    EXPECT_EQ(cell_at(compound_addr(entry)), fd_functors.minus2);
    EXPECT_EQ(fd_arg(entry, 1), ATOM_NIL);
    // A variable with only an lk attribute reads as 0..1.
    term z = var();
    attr_put(z, s("lkattr", {num(1)}), fd_lk_module);
    EXPECT_EQ(domain(z), (intervals{{0, 1}}));
    EXPECT_EQ(fd_dom_size(fd_attr_dom(fd_get_attribute(w, z, 0, 0, 0))), fd_small(2));
    // An integer reads as its constant form; other terms have none.
    term c = fd_get_attribute(w, num(7), 0, 0, 0);
    EXPECT_EQ(read(fd_dom_set(fd_attr_dom(c))), (intervals{{7, 7}}));
    // An atom can have no domain, so the result is 0 and not an attribute; callers must test for
    // it before taking the attribute apart.
    EXPECT_EQ(fd_get_attribute(w, atom("a"), 0, 0, 0), 0u);
}

TEST_F(FdDomain, NarrowingToOneValueBinds) {
    term a;
    term x = ranged(1, 10, &a);
    // 5..5 leaves one value of 1..10, so the variable itself is bound, and dereferencing it gives
    // the integer 5.
    int fired = fd_prune_intersect_interval(w, a, x, fd_small(5), fd_small(5), 0);
    EXPECT_EQ(fired, FD_FIRED_VALUE | 0x1f);
    EXPECT_EQ(deref(x), num(5));
    term b;
    term y = ranged(1, 10, &b);
    EXPECT_EQ(fd_prune_intersect_interval(w, b, y, fd_small(1), fd_small(9), 0), FD_MAX_CHANGED);
    // Intersecting with inf..sup removes nothing, so no event is fired although every kind has a
    // suspension.
    EXPECT_EQ(fd_prune_intersect_interval(w, b, y, FD_INF, FD_SUP, 0), 0);
    // Neither call can leave a value: 11..20 misses 1..9 altogether, and 0..sup covers it. Both
    // report failure, and the check after them shows that a failed prune leaves 1..9 as it was.
    EXPECT_EQ(fd_prune_intersect_interval(w, b, y, fd_small(11), fd_small(20), 0), FD_FIRED_EMPTY);
    EXPECT_EQ(fd_prune_subtract_interval(w, b, y, fd_small(0), FD_SUP, 0), FD_FIRED_EMPTY);
    EXPECT_EQ(domain(y), (intervals{{1, 9}}));
    // Nothing suspended for max: nothing fired.
    term z = var();
    term c = fd_get_attribute(w, z, fd_small(1), fd_small(10), fd_small(10));
    fd_suspend(w, z, fd_functors.min1, atom("g"));
    c = fd_get_attribute(w, z, 0, 0, 0);
    // The upper bound does move from 10 to 9, but only min has a goal waiting, so the result is 0
    // while the domain is still updated.
    EXPECT_EQ(fd_prune_intersect_interval(w, c, z, fd_small(1), fd_small(9), 0), 0);
    EXPECT_EQ(domain(z), (intervals{{1, 9}}));
}

TEST_F(FdDomain, RemovingValues) {
    term x = var();
    term a = fd_get_attribute(w, x, FD_INF, FD_SUP, FD_SUP);
    // Taking 5 out of inf..sup splits the interval in two, at 4 and 6. The size stays FD_SUP,
    // since an unbounded domain less one value is still unbounded.
    fd_prune_remove_value(w, a, x, fd_small(5), 0);
    EXPECT_EQ(domain(x), (intervals{{INF, 4}, {6, SUP}}));
    EXPECT_EQ(fd_dom_size(fd_attr_dom(fd_get_attribute(w, x, 0, 0, 0))), FD_SUP);
    // The only value of a domain cannot go.
    term y = var();
    term b = fd_get_attribute(w, y, fd_small(7), fd_small(7), fd_small(1));
    EXPECT_EQ(fd_prune_remove_value(w, b, y, fd_small(7), 0), FD_FIRED_EMPTY);
    EXPECT_EQ(domain(y), (intervals{{7, 7}}));
}

TEST_F(FdDomain, OneValueTrailEntryPerChoicepoint) {
    term a;
    term x = ranged(1, 10, &a);
    push_choicepoint();
    // A value entry takes three words of the trail, 12 bytes: the changed term and its two old
    // arguments, as backtrack() in the fixture reads them.
    eaddr tr0 = w->tr;
    fd_prune_intersect_interval(w, a, x, fd_small(2), fd_small(10), 0);
    eaddr tr1 = w->tr;
    EXPECT_EQ(tr1 - tr0, 12u);
    // The old domain 1..10 is already saved for this choicepoint, and 2..10 is never returned to,
    // so the second change must leave the trail as it is.
    fd_prune_intersect_interval(w, a, x, fd_small(3), fd_small(10), 0);
    EXPECT_EQ(w->tr, tr1);
    push_choicepoint();
    // A newer choicepoint has to come back to 3..10, which no entry holds yet, so the first change
    // after it is trailed again.
    fd_prune_intersect_interval(w, a, x, fd_small(4), fd_small(10), 0);
    EXPECT_EQ(w->tr - tr1, 12u);
    backtrack();
    EXPECT_EQ(domain(x), (intervals{{3, 10}}));
    // Goes from 3..10 straight to 1..10, the domain at the first choicepoint.
    backtrack();
    EXPECT_EQ(domain(x), (intervals{{1, 10}}));
}

// Random narrowings of one variable, each checked against a bitset of its
// values: the new domain, the events fired, failure exactly when nothing
// is left; then backtracking restores every step's domain.
TEST_F(FdDomain, NarrowingsAgainstTheModel) {
    // A fixed seed repeats the same narrowings on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937 rng(4102);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    using bits = std::bitset<61>;  // -30..30
    for (int round = 0; round < 300; round++) {
        // The round's outer choicepoint lies below the variable, so the last backtrack gives back
        // the heap the round used.
        push_choicepoint();
        term a;
        term x = ranged(-30, 30, &a);
        // Bit i stands for the value i - 30: bit 0 is -30 and bit 60 is 30.
        bits model;
        model.set();
        std::vector<intervals> seen;
        int pushed = 0;
        for (int step = 0; step < 12; step++) {
            if (pick(0, 2) == 0) {
                push_choicepoint();
                pushed++;
                // Saved before the step's narrowing, one domain for each choicepoint pushed, so
                // that the two can be unwound together.
                seen.push_back(domain(x));
            }
            a = fd_get_attribute(w, x, 0, 0, 0);
            // Wide intervals to keep, narrow ones to take away.
            int lo = pick(-32, 32), hi = std::min(32, lo + pick(0, 4)), v = pick(-31, 31);
            // The kept interval always contains 0 and may reach 2 beyond either end of the
            // variable's domain, so some intersections change nothing.
            int keep_lo = pick(-32, 0), keep_hi = pick(0, 32);
            bits want = model;
            int fired = 0;
            switch (pick(0, 5)) {
            case 0:
                fired = fd_prune_intersect_interval(w, a, x, fd_small(keep_lo), fd_small(keep_hi), 1);
                for (int i = -30; i <= 30; i++)
                    if (i < keep_lo || i > keep_hi) want[i + 30] = false;
                break;
            case 1:
                fired = fd_prune_subtract_interval(w, a, x, fd_small(lo), fd_small(hi), 1);
                // Clamped because lo and hi may lie outside -30..30: for -32..-29 only bits 0 and
                // 1 are cleared, where an unclamped loop would start at index -2.
                for (int i = std::max(lo, -30); i <= std::min(hi, 30); i++) want[i + 30] = false;
                break;
            case 2:
                fired = fd_prune_remove_value(w, a, x, fd_small(v), 1);
                if (v >= -30 && v <= 30) want[v + 30] = false;
                break;
            case 3:
            case 4: {
                bool in = pick(0, 1);
                // The second interval starts at hi + 2, so exactly one value is missing between
                // the two and they cannot be merged: 0..5 is followed by one starting at 7.
                intervals iv = in ? intervals{{keep_lo, keep_hi}, {keep_hi + 2, keep_hi + 2 + pick(0, 3)}}
                                  : intervals{{lo, hi}, {hi + 2, hi + 2 + pick(0, 3)}};
                term set = interval_set(iv);
                fired = in ? fd_prune_intersect_set(w, a, x, set, 1) : fd_prune_subtract_set(w, a, x, set, 1);
                for (int i = -30; i <= 30; i++) {
                    bool member = false;
                    for (auto [l, h] : iv) member = member || (i >= l && i <= h);
                    // One test serves both operations: an intersection clears the values outside
                    // the set, a subtraction those inside it.
                    if (member != in) want[i + 30] = false;
                }
                break;
            }
            case 5:
                // Three times out of four the step is skipped, because fd_prune_value_in leaves
                // one value or none and so ends the round. A choicepoint pushed above stays
                // counted and is still undone later.
                if (pick(0, 3)) continue;
                fired = fd_prune_value_in(w, a, x, fd_small(v));
                if (v < -30 || v > 30 || !model[v + 30]) want.reset();
                else want.reset(), want[v + 30] = true;
                break;
            }
            if (want.none()) {
                // On failure the model is not advanced; the round ends here and goes on to
                // backtracking.
                EXPECT_EQ(fired, FD_FIRED_EMPTY);
                break;
            }
            ASSERT_NE(fired, FD_FIRED_EMPTY);
            // Both searches stop only at a set bit, so they must not run on an empty set; the
            // check for none above sees to that.
            auto lowest = [](const bits& b) { int i = 0; while (!b[i]) i++; return i; };
            auto highest = [](const bits& b) { int i = 60; while (!b[i]) i--; return i; };
            int expect = 0;
            // Any removal is a dom event, and a moved end adds its own bits. Taking 3 out of 1..5
            // gives dom alone, taking out 1 adds the min change.
            if (want != model) {
                expect = FD_EVENT_DOM;
                if (lowest(want) != lowest(model)) expect |= FD_MIN_CHANGED;
                if (highest(want) != highest(model)) expect |= FD_MAX_CHANGED;
            }
            // With one value left x is an integer, so the step checks the value events and the
            // binding, and the round ends before the checks on an unbound variable's domain.
            if (want.count() == 1 && model.count() > 1) {
                EXPECT_EQ(fired & FD_FIRED_VALUE, FD_FIRED_VALUE);
                EXPECT_EQ(deref(x), num(lowest(want) - 30));
                model = want;
                break;
            }
            EXPECT_EQ(fired, expect);
            model = want;
            intervals got = domain(x);
            intervals wanted;
            // Rebuilds the intervals as maximal runs of set bits. After a run i is one past its
            // end, hence i - 31: bits 0 to 4 stop at i = 5 and give -30..-26.
            for (int i = 0; i <= 60;) {
                if (!model[i]) { i++; continue; }
                int s = i;
                while (i <= 60 && model[i]) i++;
                wanted.push_back({s - 30, i - 31});
            }
            // Comparing whole lists also demands ascending order and that neighbouring intervals
            // are joined.
            ASSERT_EQ(got, wanted);
            fd_word dom = fd_attr_dom(fd_get_attribute(w, x, 0, 0, 0));
            EXPECT_EQ(fd_dom_min(dom), fd_small(wanted.front().first));
            EXPECT_EQ(fd_dom_max(dom), fd_small(wanted.back().second));
            EXPECT_EQ(fd_dom_size(dom), fd_small(int32_t(model.count())));
        }
        // Undone newest first, each domain against the one saved at its push. This holds also when
        // the round ended in a binding or a failure.
        while (pushed-- > 0) {
            backtrack();
            EXPECT_EQ(domain(x), seen.back());
            seen.pop_back();
        }
        backtrack();
        w->eval_context = 0;
    }
}

}  // namespace
