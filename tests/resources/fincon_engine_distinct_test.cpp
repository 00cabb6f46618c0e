// The all-different family over the engine: the documented cases, and
// all_distinct against brute force: what it keeps of each domain is
// exactly the values some solution gives that variable.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/modules.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_builtins.h"
#include "resources/fincon/fd_distinct.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {

using intervals = fd_intervals;
// As bounds of a domain, INF is the open lower end and SUP the open upper one.
constexpr int64_t INF = FD_WIDE_INF, SUP = FD_WIDE_SUP;

class FdDistinct : public FdEngine {
protected:
    // t(Var, DomMutable) for a variable of the domain (an integer when it
    // has one value).
    term item(const intervals& iv) {
        // The variable starts unbounded and is then pruned to the given set, which must be
        // non-empty, with its intervals in order and apart from each other.
        term v = var();
        term a = fd_get_attribute(w, v, FD_INF, FD_SUP, FD_SUP);
        std::vector<term> cells;
        for (auto [lo, hi] : iv) cells.push_back(list({bound(lo)}, bound(hi)));
        fd_prune_intersect_set(w, a, v, list_of(cells), 0);
        // Pruning to one value binds the variable, so it is dereferenced again before it goes into
        // the item, and its mutable is looked up for that same term.
        term d = deref(v);
        return s("t", {d, fd_dom_mutable(fd_get_attribute(w, d, 0, 0, 0))});
    }
    std::string text(term t) {
        t = deref(t);
        if (is_ref(t)) return "_";
        if (is_small(t)) return std::to_string(small_value(t));
        // Pairs are printed raw, so the set 3..3 reads [[3|3]|[]].
        if (is_list(t)) return "[" + text(cell_at(compound_addr(t))) + "|" + text(cell_at(compound_addr(t) + 4)) + "]";
        if (is_struct(t)) {
            term f = cell_at(compound_addr(t));
            std::string s = std::string(atom_text(f)) + "(";
            for (unsigned i = 1; i <= functor_arity(f); i++) s += (i > 1 ? "," : "") + text(cell_at(compound_addr(t) + 4 * i));
            return s + ")";
        }
        return atom_text(t);
    }
    // An action list with the variables named by their item's position.
    std::string show(term actions, const std::vector<term>& items) {
        std::string out;
        for (term l = deref(actions); is_list(l); l = deref(cell_at(compound_addr(l) + 4))) {
            term h = deref(cell_at(compound_addr(l)));
            // Plain atoms such as exit and fail are written as they are. Everything is followed by
            // a space, which is why the expected texts end in one.
            if (!is_struct(h)) {
                out += std::string(atom_text(h)) + " ";
                continue;
            }
            // An action is a compound with the variable as its first argument and the new set as
            // its second.
            term v = deref(cell_at(compound_addr(h) + 4));
            size_t k = 0;
            while (k < items.size() && deref(cell_at(compound_addr(items[k]) + 4)) != v) k++;
            out += "v" + std::to_string(k) + ":" + text(cell_at(compound_addr(h) + 8)) + " ";
        }
        return out;
    }
    // The domains after an action list, each item's variable found among
    // the items; *failed when the list is [fail].
    std::vector<std::set<int>> apply(term actions, const std::vector<term>& items, std::vector<std::set<int>> doms,
                                     bool* failed) {
        // The domains are passed by value, so the caller keeps the originals to compare with.
        // Actions run in list order, and a later one cuts further into what an earlier one left.
        for (term l = deref(actions); is_list(l); l = deref(cell_at(compound_addr(l) + 4))) {
            term h = deref(cell_at(compound_addr(l)));
            if (!is_struct(h)) {
                *failed = *failed || h == atom("fail");
                continue;
            }
            term v = deref(cell_at(compound_addr(h) + 4));
            size_t k = 0;
            while (k + 1 < items.size() && deref(cell_at(compound_addr(items[k]) + 4)) != v) k++;
            std::set<int> cut;
            // The walk covers every interval of the set, so holes inside a domain are seen as
            // well. It steps through the values one by one and is meant for finite sets only.
            for (fd_word s = deref(cell_at(compound_addr(h) + 8)); s != FD_NIL; s = fd_set_rest(s)) {
                fd_word c = fd_set_interval(s);
                for (int64_t x = fd_wide(fd_interval_min(c)); x <= fd_wide(fd_interval_max(c)); x++)
                    if (doms[k].count(int(x))) cut.insert(int(x));
            }
            doms[k] = cut;
        }
        return doms;
    }
    int call(int (*f)(worker*), term a0, term a1, term a2) {
        w->x[0] = a0, w->x[1] = a1, w->x[2] = a2;
        return f(w);
    }
};

TEST_F(FdDistinct, AllDifferentCases) {
    std::vector<term> it = {item({{1, 1}}), item({{1, 2}}), item({{1, 3}})};
    term r = var(), a = var();
    ASSERT_EQ(call(fd_all_different, list_of(it), r, a), 1);
    EXPECT_EQ(text(r), "[]");
    // The 1 is taken, so v1 is left with 2, and that in turn leaves v2 only 3. One call follows
    // the whole chain, and with everything fixed no item remains in r.
    EXPECT_EQ(show(a, it), "exit v2:[[3|3]|[]] v1:[[2|2]|[]] ");
    std::vector<term> twice = {item({{1, 1}}), item({{1, 1}})};
    a = var();
    ASSERT_EQ(call(fd_all_different, list_of(twice), var(), a), 1);
    // Two variables already fixed at the same value cannot differ.
    EXPECT_EQ(show(a, twice), "fail ");
}

TEST_F(FdDistinct, AllDistinctCases) {
    std::vector<term> it = {item({{1, 2}}), item({{1, 2}}), item({{1, 3}})};
    term st = var(), a = var();
    ASSERT_EQ(call(fd_all_distinct, s("st", {num(3), list_of(it), list_of({atom("x"), atom("x"), atom("x")})}), st, a), 1);
    // The first two variables use up 1 and 2 between them, although neither is fixed. v2 must
    // therefore be 3.
    EXPECT_EQ(show(a, it), "v2:[[3|3]|[]] ");
    // v2 is settled, so the new state counts only the two variables still open.
    EXPECT_EQ(text(st).substr(0, 5), "st(2,");
    // Three variables share two values, which is impossible even though no single pair conflicts.
    std::vector<term> three = {item({{1, 2}}), item({{1, 2}}), item({{1, 2}})};
    a = var();
    ASSERT_EQ(call(fd_all_distinct, s("st", {num(3), list_of(three), ATOM_NIL}), var(), a), 1);
    EXPECT_EQ(show(a, three), "fail ");
    std::vector<term> open = {item({{1, 2}}), item({{1, 2}}), item({{0, SUP}})};
    a = var(), st = var();
    ASSERT_EQ(call(fd_all_distinct, s("st", {num(3), list_of(open), ATOM_NIL}), st, a), 1);
    // 1 and 2 are removed from 0..sup as before, and the open domain falls into 0 and 3..sup.
    EXPECT_EQ(show(a, open), "v2:[[0|0]|[[3|sup]|[]]] ");
    // A huge domain stays out of the graph, as an infinite one does.
    std::vector<term> huge = {item({{1, 2}}), item({{1, 2}}), item({{0, 10000000}})};
    a = var();
    ASSERT_EQ(call(fd_all_distinct, s("st", {num(3), list_of(huge), ATOM_NIL}), var(), a), 1);
    EXPECT_EQ(show(a, huge), "v2:[[0|0]|[[3|10000000]|[]]] ");
}

TEST_F(FdDistinct, AllDistinctAgainstBruteForce) {
    std::mt19937 rng(4108);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 600; round++) {
        push_choicepoint();
        unsigned n = unsigned(pick(2, 5));
        std::vector<std::set<int>> doms(n);
        std::vector<term> it;
        for (unsigned i = 0; i < n; i++) {
            intervals iv;
            for (int v = 0; v <= 5; v++)
                if (pick(0, 2)) iv.push_back({v, v});
            // No domain may be empty. The comma expression first adds an interval with a random
            // lower end and then copies that end to the upper one.
            if (iv.empty()) iv.push_back({pick(0, 5), 0}), iv.back().second = iv.back().first;
            // merge runs
            intervals merged;
            for (auto p : iv) {
                // Neighbouring single values must become one interval, because a set may not hold
                // touching ones: 0, 1 and 3 turn into 0..1 and 3..3.
                if (!merged.empty() && merged.back().second + 1 == p.first) merged.back().second = p.second;
                else merged.push_back(p);
            }
            for (auto [l, h] : merged)
                for (int64_t v = l; v <= h; v++) doms[i].insert(int(v));
            it.push_back(item(merged));
        }
        std::vector<std::set<int>> support(n);
        std::vector<int> pickv(n);
        // Depth-first search over all choices without a repeated value. Each complete one adds its
        // values to support, so that support[k] ends as exactly the values variable k can still
        // take.
        std::function<void(unsigned)> each = [&](unsigned i) {
            if (i == n) {
                for (unsigned k = 0; k < n; k++) support[k].insert(pickv[k]);
                return;
            }
            for (int v : doms[i]) {
                bool used = false;
                for (unsigned k = 0; k < i; k++) used = used || pickv[k] == v;
                if (used) continue;
                pickv[i] = v;
                each(i + 1);
            }
        };
        each(0);
        // A complete choice adds a value for every variable, so looking at the first one is
        // enough.
        bool solvable = !support[0].empty();
        std::vector<term> hints;
        // About half of the hints are none, and the others may be wrong or name 6, which is in no
        // domain. The result must be the same whatever the hints say.
        for (unsigned i = 0; i < n; i++) hints.push_back(pick(0, 1) ? num(pick(0, 6)) : atom("none"));
        term st = var(), a = var();
        ASSERT_EQ(call(fd_all_distinct, s("st", {num(int32_t(n)), list_of(it), list_of(hints)}), st, a), 1);
        bool failed = false;
        std::vector<std::set<int>> after = apply(a, it, doms, &failed);
        EXPECT_EQ(failed, !solvable) << round;
        // Equality checks both directions: a missing value means a solution was cut, and an extra
        // one means the narrowing stopped too early.
        if (!failed)
            for (unsigned k = 0; k < n; k++) EXPECT_EQ(after[k], support[k]) << round << " variable " << k;
        pop_choicepoint();
        w->eval_context = 0;
    }
}

}  // namespace

namespace {

class FdAssignment : public FdDistinct {};

TEST_F(FdAssignment, Case) {
    // x2 can only be 2, which leaves x1 the value 1. The inverse then puts 1 in the first y and 2
    // in the second.
    std::vector<term> xs = {item({{1, 2}}), item({{2, 2}})}, ys = {item({{1, 2}}), item({{1, 2}})};
    term st = var(), a = var();
    ASSERT_EQ(call(fd_assignment, s("st", {num(2), list_of(xs), list_of(ys), ATOM_NIL}), st, a), 1);
    // The actions may name variables of both lists, so they are looked up in one: v0 and v1 are
    // the xs, v2 and v3 the ys.
    std::vector<term> both = xs;
    both.insert(both.end(), ys.begin(), ys.end());
    EXPECT_EQ(show(a, both), "v0:[[1|1]|[]] v2:[[1|1]|[]] v3:[[2|2]|[]] ");
    // The fourth argument of the new state holds the permutation found, with x1 = 1 and x2 = 2.
    EXPECT_EQ(text(fd_arg(deref(st), 4)), "[1|[2|[]]]");
}

// What the constraint keeps is exactly what some pair of inverse
// permutations uses.
TEST_F(FdAssignment, AgainstBruteForce) {
    std::mt19937 rng(41081);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 600; round++) {
        push_choicepoint();
        int n = pick(1, 4);
        std::vector<std::set<int>> doms(2 * size_t(n));
        std::vector<term> items;
        for (int i = 0; i < 2 * n; i++) {
            intervals iv;
            // Each value is in with a chance of three in four. It extends the last interval when
            // it directly follows it, so no two intervals touch.
            for (int v = 1; v <= n; v++)
                if (pick(0, 3)) {
                    if (!iv.empty() && iv.back().second + 1 == v) iv.back().second = v;
                    else iv.push_back({v, v});
                }
            if (iv.empty()) iv.push_back({1, 1});
            for (auto [l, h] : iv)
                for (int64_t v = l; v <= h; v++) doms[size_t(i)].insert(int(v));
            items.push_back(item(iv));
        }
        std::vector<std::set<int>> support(2 * size_t(n));
        std::vector<int> p(static_cast<size_t>(n));
        // The permutations must start in sorted order, because next_permutation returns false
        // after the last one and would skip all those before its starting point.
        for (int i = 0; i < n; i++) p[size_t(i)] = i + 1;
        do {
            bool ok = true;
            // Giving x number i the value p needs p in that domain and i in the domain of y number
            // p. Values count from 1 and items from 0, so that y is item n + p - 1.
            for (int i = 0; i < n && ok; i++) ok = doms[size_t(i)].count(p[size_t(i)]) && doms[size_t(n + p[size_t(i)] - 1)].count(i + 1);
            // In a do-while loop continue jumps to the condition, which moves on to the next
            // permutation.
            if (!ok) continue;
            for (int i = 0; i < n; i++) {
                support[size_t(i)].insert(p[size_t(i)]);
                support[size_t(n + p[size_t(i)] - 1)].insert(i + 1);
            }
        } while (std::next_permutation(p.begin(), p.end()));
        std::vector<term> xs(items.begin(), items.begin() + n), ys(items.begin() + n, items.end());
        term st = var(), a = var();
        ASSERT_EQ(call(fd_assignment, s("st", {num(n), list_of(xs), list_of(ys), ATOM_NIL}), st, a), 1);
        bool failed = false;
        std::vector<std::set<int>> after = apply(a, items, doms, &failed);
        // Every solution adds a value for the first x, so an empty support there means that no
        // pair of inverse permutations fits.
        EXPECT_EQ(failed, support[0].empty()) << round;
        if (!failed)
            for (size_t k = 0; k < items.size(); k++) EXPECT_EQ(after[k], support[k]) << round << " variable " << k;
        pop_choicepoint();
        w->eval_context = 0;
    }
}

}  // namespace
