// The arithmetic propagators over the engine: their documented cases, and
// random linear sums, quotients and remainders checked against brute
// force: a failure means no solution, no solution is ever cut, and an
// entailed constraint holds for every value left.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "builtins/builtin_table.h"
#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/modules.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "resources/fincon/fd_arith.h"
#include "resources/fincon/fd_builtins.h"
#include "tests/resources/fincon_engine_fixture.h"


namespace {


using intervals = fd_intervals;
// INF is the open lower end of a domain and SUP the open upper end, so {INF, 0} means every
// integer up to 0.
constexpr int64_t INF = FD_WIDE_INF, SUP = FD_WIDE_SUP;

class FdArith : public FdEngine {
protected:
    // A variable with the domain, and its domain mutable.
    std::pair<term, term> variable(const intervals& iv) {
        term v = var();
        // The fresh variable starts with the unbounded domain, and the pruning below then cuts it
        // to the wanted one.
        term a = fd_get_attribute(w, v, FD_INF, FD_SUP, FD_SUP);
        std::vector<term> cells;
        // A cell is [Lo|Hi], with the upper bound as the tail itself and not as a second list
        // element.
        for (auto [lo, hi] : iv) cells.push_back(list({bound(lo)}, bound(hi)));
        fd_prune_intersect_set(w, a, v, list_of(cells), 0);
        // A domain of one value binds the variable, so the term handed back is then an integer. It
        // still comes with a domain mutable, because the propagators take a term and its mutable
        // as a pair.
        if (!is_ref(deref(v))) return {deref(v), fd_dom_mutable(fd_get_attribute(w, deref(v), 0, 0, 0))};
        return {v, fd_dom_mutable(fd_get_attribute(w, v, 0, 0, 0))};
    }
    // The answer as text: fail, or [exit] and V=lo..hi items by position.
    struct answer {
        // With both flags false and no items, the propagator had nothing to narrow and claims
        // nothing about entailment.
        bool fail = false, exit = false;
        std::vector<std::pair<term, std::pair<int64_t, int64_t>>> items;
    };
    // An output that was left unbound, as after a raised overflow, is no list and reads as an
    // empty answer. Callers that can meet this case must look at fd_test_thrown or the return code
    // as well.
    answer read(term a) {
        answer out;
        // A list cell holds its head at its address and its tail 4 bytes further on.
        for (term l = deref(a); is_list(l); l = deref(cell_at(compound_addr(l) + 4))) {
            term h = deref(cell_at(compound_addr(l)));
            if (h == atom("fail")) out.fail = true;
            else if (h == atom("exit")) out.exit = true;
            else {
                term set = fd_arg(h, 2);
                // Only the first interval of the set is read, so each item counts as one range
                // lo..hi.
                fd_word c = fd_set_interval(set);
                out.items.push_back({fd_arg(h, 1), {fd_wide(fd_interval_min(c)), fd_wide(fd_interval_max(c))}});
            }
        }
        return out;
    }
    // Each item is written with a space in front and "exit" with none, so an answer without exit
    // starts with a space, as in " v0=-2..2". A failure hides whatever else the list holds.
    std::string show(const answer& a, const std::vector<term>& vars) {
        if (a.fail) return "fail";
        std::string s = a.exit ? "exit" : "";
        for (auto& [v, b] : a.items) {
            // A variable that is not in vars gets the number vars.size(). Fixed variables are
            // compared by value, so of two with the same value the first one gives the name.
            size_t k = 0;
            while (k < vars.size() && deref(vars[k]) != v) k++;
            s += " v" + std::to_string(k) + "=" + std::to_string(b.first) + ".." + std::to_string(b.second);
        }
        return s;
    }
    // Each term is t(Coefficient, Variable, DomainMutable), and the atom none stands for a bound
    // that is not set. The answer only lists the narrowing as actions; the tests apply it to their
    // own copies of the domains.
    answer linear(std::vector<int> coefs, std::vector<std::pair<term, term>> vs, term lo, term hi, int* r = nullptr) {
        std::vector<term> terms;
        for (size_t i = 0; i < coefs.size(); i++) terms.push_back(s("t", {num(coefs[i]), vs[i].first, vs[i].second}));
        term out = var();
        w->x[0] = num(int32_t(coefs.size()));
        w->x[1] = list_of(terms);
        w->x[2] = lo;
        w->x[3] = hi;
        w->x[4] = out;
        int got = fd_linear(w);
        // The raw return code is handed out through r for the overflow case, where it must be 0.
        if (r) *r = got;
        return read(out);
    }
};

TEST_F(FdArith, LinearCases) {
    auto x = variable({{0, 5}}), y = variable({{0, 5}});
    // Each variable is at least 10 - 5 = 5, which is also its maximum, so both become 5 and the
    // sum is settled.
    answer a = linear({1, 1}, {x, y}, num(10), num(10));
    EXPECT_EQ(show(a, {x.first, y.first}), "exit v1=5..5 v0=5..5");
    auto z = variable({{0, 5}});
    // The largest value of the only term is 5, below the required 7.
    EXPECT_EQ(show(linear({1}, {z}, num(7), num(7)), {z.first}), "fail");
    auto u = variable({{INF, SUP}}), v = variable({{INF, SUP}});
    // Open domains and no bounds leave nothing to derive, hence the empty text.
    EXPECT_EQ(show(linear({1, 1}, {u, v}, atom("none"), atom("none")), {}), "");
    // A bound that leaves the small-integer range is an overflow.
    auto big = variable({{INF, 0}}), one = variable({{1, 1}});
    // The sum may be at most FD_SMALL_MIN and one is fixed at 1, so big would need the upper bound
    // FD_SMALL_MIN - 1, which no small integer can hold.
    int r;
    linear({1, 1}, {big, one}, atom("none"), num(FD_SMALL_MIN), &r);
    EXPECT_TRUE(fd_test_thrown);
    EXPECT_EQ(r, 0);
    // Wide sums: no 32-bit product wraps.
    fd_test_thrown = false;
    // Each product reaches 2^24 * 2^24 = 2^48. The equation only says p = q, so neither a failure
    // nor an overflow may come out of it.
    auto p = variable({{0, 1 << 24}}), q = variable({{0, 1 << 24}});
    answer wide = linear({1 << 24, -(1 << 24)}, {p, q}, num(0), num(0));
    EXPECT_FALSE(wide.fail);
    EXPECT_FALSE(fd_test_thrown);
    // Coefficients whose sum passes 2^34 take 128-bit sums: the first
    // case again, with terms of huge coefficients over variables fixed
    // at 0, narrows the same.
    std::vector<int> coefs{1, 1};
    std::vector<std::pair<term, term>> vs{variable({{0, 5}}), variable({{0, 5}})};
    // 1024 such coefficients add up to exactly 2^34, so 1100 pass it. Their variables are 0 and
    // add nothing to the sum.
    for (int k = 0; k < 1100; k++) coefs.push_back(1 << 24), vs.push_back(variable({{0, 0}}));
    EXPECT_EQ(show(linear(coefs, vs, num(10), num(10)), {vs[0].first, vs[1].first}), "exit v1=5..5 v0=5..5");
}

TEST_F(FdArith, QuotientAndModuloCases) {
    // Both predicates take the same registers: x with its mutable, the constant, z with its
    // mutable, and the output. One helper can therefore drive either.
    auto run = [&](int (*f)(worker*), std::pair<term, term> x, int c, std::pair<term, term> z) {
        term out = var();
        w->x[0] = x.first, w->x[1] = x.second, w->x[2] = num(c), w->x[3] = z.first, w->x[4] = z.second;
        w->x[5] = out;
        EXPECT_EQ(f(w), 1);
        return read(out);
    };
    auto x = variable({{-100, 100}});
    auto z0 = variable({{0, 0}});
    // Division truncates towards zero, so the quotient is 0 for -2, -1, 0, 1 and 2.
    EXPECT_EQ(show(run(fd_quotient, x, 3, z0), {x.first, z0.first}), " v0=-2..2");
    auto x2 = variable({{7, 8}}), z2 = variable({{0, 9}});
    // 7 / 3 and 8 / 3 are both 2, so z is fixed at 2. There is no exit while x still has two
    // values; the next case, with x fixed at 7, gives one.
    EXPECT_EQ(show(run(fd_quotient, x2, 3, z2), {x2.first, z2.first}), " v1=2..2");
    auto x3 = variable({{7, 7}}), z3 = variable({{0, 9}});
    EXPECT_EQ(show(run(fd_quotient, x3, 3, z3), {x3.first, z3.first}), "exit v1=2..2");
    auto x4 = variable({{3, 4}}), z4 = variable({{INF, SUP}});
    // Values from 3 to 4 are smaller than the divisor, so each is its own remainder and z takes
    // over the bounds of x.
    EXPECT_EQ(show(run(fd_modulo, x4, 5, z4), {x4.first, z4.first}), " v1=3..4");
    auto x5 = variable({{0, SUP}}), z5 = variable({{INF, SUP}});
    // A dividend that is never negative has no negative remainder, which leaves 0..4 for the
    // divisor 5.
    EXPECT_EQ(show(run(fd_modulo, x5, 5, z5), {x5.first, z5.first}), " v1=0..4");
    auto x6 = variable({{0, 9}}), z6 = variable({{INF, SUP}});
    // Every remainder by 1 is 0, so the constraint is settled although x keeps ten values.
    EXPECT_TRUE(run(fd_modulo, x6, 1, z6).exit);
}

// Domains of a few values, with at times an open end.
intervals random_domain(std::mt19937& rng, bool open) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    intervals iv;
    // The start lies at or below -3, so the loop runs at least once and front() and back() below
    // have an interval to work on.
    int at = pick(-8, -3);
    while (at <= 8 && iv.size() < 3) {
        int hi = std::min(8, at + pick(0, 4));
        iv.push_back({at, hi});
        // Adding at least 2 leaves one or more values out between neighbours. After an interval
        // ending at -4 the next starts at -2 or later, so intervals never touch, as a well-formed
        // set requires.
        at = hi + 2 + pick(0, 4);
    }
    // Only the outermost ends are opened, each with a chance of one in four, so the order of the
    // intervals is kept.
    if (open && pick(0, 3) == 0) iv.front().first = INF;
    if (open && pick(0, 3) == 0) iv.back().second = SUP;
    return iv;
}

// Open ends need no case of their own, because INF and SUP compare as numbers below and above the
// values tried.
bool member(const intervals& iv, int64_t v) {
    for (auto [lo, hi] : iv)
        if (v >= lo && v <= hi) return true;
    return false;
}

// The values a checking enumeration visits: the finite window of a domain.
std::vector<int64_t> window(const intervals& iv) {
    std::vector<int64_t> out;
    // The finite parts of a random domain lie in -8..8 and are covered completely. Of an open end
    // only the values up to distance 24 from 0 are visited. An empty domain gives an empty window.
    for (int64_t v = -24; v <= 24; v++)
        if (member(iv, v)) out.push_back(v);
    return out;
}

TEST_F(FdArith, LinearAgainstBruteForce) {
    std::mt19937 rng(4106);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 1500; round++) {
        // Each round works above its own choicepoint, and popping it at the end takes back the
        // bindings and domain changes of that round.
        push_choicepoint();
        unsigned n = unsigned(pick(1, 3));
        bool open = pick(0, 2) == 0;
        std::vector<int> coefs;
        std::vector<intervals> doms;
        std::vector<std::pair<term, term>> vs;
        std::vector<term> vars;
        for (unsigned i = 0; i < n; i++) {
            // The factor is 1 to 3 with a random sign, so no coefficient is 0.
            int c = pick(1, 3) * (pick(0, 1) ? 1 : -1);
            coefs.push_back(c);
            doms.push_back(random_domain(rng, open));
            vs.push_back(variable(doms.back()));
            vars.push_back(vs.back().first);
        }
        bool has_lo = pick(0, 4) != 0, has_hi = pick(0, 4) != 0;
        // hi is never below lo, so the wanted range itself is never empty, and a failure has to
        // come from the domains.
        int lo = pick(-15, 10), hi = lo + pick(0, 12);
        answer a = linear(coefs, vs, has_lo ? num(lo) : atom("none"), has_hi ? num(hi) : atom("none"));
        if (fd_test_thrown) {
            // Bounds chasing each other up an open domain with no solution
            // end at the edge of the range.
            EXPECT_TRUE(open) << round;
            fd_test_thrown = false;
            pop_choicepoint();
            continue;
        }
        // The domains after the items.
        std::vector<intervals> after = doms;
        for (auto& [v, b] : a.items) {
            // The search stops at the last variable to keep k in range. The assertion after it
            // catches an item that belongs to none of them.
            size_t k = 0;
            while (k + 1 < n && deref(vars[k]) != v) k++;
            ASSERT_EQ(deref(vars[k]), v);
            // The item's range is intersected with each interval, and intervals that end up empty
            // are dropped. From {-8..-5, -3..0} the range -6..-2 leaves {-6..-5, -3..-2}.
            intervals cut;
            for (auto [l, h] : after[k]) {
                int64_t nl = std::max(l, b.first), nh = std::min(h, b.second);
                if (nl <= nh) cut.push_back({nl, nh});
            }
            after[k] = cut;
        }
        std::string where = "round " + std::to_string(round) + ": " + show(a, vars);
        // Every assignment over the finite windows.
        std::vector<std::vector<int64_t>> values;
        // The windows come from the domains before propagation. Taken from the narrowed ones, they
        // could never show that a solution had been cut.
        for (auto& d : doms) values.push_back(window(d));
        std::vector<int64_t> pickv(n);
        // The lambda calls itself to pick one value for each variable, which is why it needs a
        // std::function. Three variables of at most 49 values each give up to 117649 assignments.
        std::function<void(unsigned)> each = [&](unsigned i) {
            if (i == n) {
                int64_t sum = 0;
                for (unsigned k = 0; k < n; k++) sum += coefs[k] * pickv[k];
                bool holds = (!has_lo || sum >= lo) && (!has_hi || sum <= hi);
                bool kept = true;
                for (unsigned k = 0; k < n; k++) kept = kept && member(after[k], pickv[k]);
                // A solution of the original domains rules out a failure, and each of its values
                // must still be in the narrowed domains.
                if (holds) {
                    EXPECT_FALSE(a.fail) << where;
                    EXPECT_TRUE(kept) << where;
                }
                // After an exit the constraint will not be looked at again, so an assignment that
                // is still possible but breaks the bounds would be a wrong answer. Without an exit
                // such an assignment is allowed.
                if (a.exit && kept) EXPECT_TRUE(holds) << where;
                return;
            }
            for (int64_t v : values[i]) {
                pickv[i] = v;
                each(i + 1);
            }
        };
        each(0);
        pop_choicepoint();
        w->eval_context = 0;
    }
}

TEST_F(FdArith, QuotientAndModuloAgainstBruteForce) {
    std::mt19937 rng(41061);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 1500; round++) {
        push_choicepoint();
        bool modulo = pick(0, 1);
        // The divisor is 1 to 4 with either sign, and never 0.
        int c = pick(1, 4) * (pick(0, 1) ? 1 : -1);
        intervals dx = random_domain(rng, true), dz = random_domain(rng, true);
        auto x = variable(dx), z = variable(dz);
        term out = var();
        w->x[0] = x.first, w->x[1] = x.second, w->x[2] = num(c), w->x[3] = z.first, w->x[4] = z.second;
        w->x[5] = out;
        ASSERT_EQ((modulo ? fd_modulo : fd_quotient)(w), 1);
        // Unlike the linear rounds, no overflow is accepted here, open domains included.
        ASSERT_FALSE(fd_test_thrown);
        answer a = read(out);
        intervals ax = dx, az = dz;
        for (auto& [v, b] : a.items) {
            // An item that does not name x is taken to be about z.
            intervals& d = v == deref(x.first) ? ax : az;
            intervals cut;
            for (auto [l, h] : d) {
                int64_t nl = std::max(l, b.first), nh = std::min(h, b.second);
                if (nl <= nh) cut.push_back({nl, nh});
            }
            d = cut;
        }
        std::string where = std::string(modulo ? "rem " : "div ") + std::to_string(c) + " round " +
                            std::to_string(round) + ": " + show(a, {x.first, z.first});
        int64_t m = c < 0 ? -c : c;
        for (int64_t xv : window(dx)) {
            // C++ truncates the quotient and gives the remainder the sign of the dividend: for x =
            // -7 and divisor 3 they are -2 and -1. Each x fixes its z, so z needs no loop of its
            // own, and its domain is tested even beyond the window.
            int64_t zv = modulo ? xv % m : xv / c;
            bool holds = member(dz, zv);
            bool kept = member(ax, xv) && member(az, zv);
            if (holds) {
                EXPECT_FALSE(a.fail) << where << " x=" << xv;
                EXPECT_TRUE(kept) << where << " x=" << xv;
            }
        }
        // An exit says that every pair still possible is right. It would be wrong, for example, if
        // x kept values with two different quotients.
        if (a.exit)
            for (int64_t xv : window(ax))
                for (int64_t zv : window(az)) EXPECT_EQ(modulo ? xv % m : xv / c, zv) << where;
        pop_choicepoint();
        w->eval_context = 0;
    }
}

}  // namespace

namespace {

class FdArithProducts : public FdArith {};

TEST_F(FdArithProducts, Cases) {
    auto run = [&](std::vector<std::pair<term, term>> vs) {
        term out = var();
        // The pairs fill the registers from 0 on and the output follows them, in register 4 for a
        // square and 6 for a product. The number of pairs also selects the predicate.
        for (size_t i = 0; i < vs.size(); i++) w->x[2 * i] = vs[i].first, w->x[2 * i + 1] = vs[i].second;
        w->x[2 * vs.size()] = out;
        EXPECT_EQ((vs.size() == 2 ? fd_square : fd_product)(w), 1);
        std::vector<term> vars;
        for (auto& v : vs) vars.push_back(v.first);
        return show(read(out), vars);
    };
    auto x = variable({{-3, 2}}), y = variable({{0, SUP}});
    // The range -3..2 contains 0, so the smallest square is 0, and the largest is 9, from -3.
    EXPECT_EQ(run({x, y}), " v1=0..9");
    auto a = variable({{2, 3}}), b = variable({{4, 5}}), c = variable({{0, 100}});
    // With positive factors the ends multiply directly: 2 * 4 = 8 and 3 * 5 = 15.
    EXPECT_EQ(run({a, b, c}), " v2=8..15");
    auto zero = variable({{0, 0}}), seven = variable({{7, 7}}), any = variable({{-50, 50}});
    // A factor fixed at 0 settles the product, and the third variable, free before, is fixed along
    // with it.
    EXPECT_EQ(run({zero, seven, any}), "exit v2=0..0");
    // Products beyond the small-integer range are an overflow.
    fd_test_thrown = false;
    // The product is 2^20 * 2^20 = 2^40. The registers are loaded by hand because run expects the
    // return code 1, while an overflow gives 0.
    auto big1 = variable({{1 << 20, 1 << 20}}), big2 = variable({{1 << 20, 1 << 20}}), out = variable({{INF, SUP}});
    term actions = var();
    w->x[0] = big1.first, w->x[1] = big1.second, w->x[2] = big2.first, w->x[3] = big2.second;
    w->x[4] = out.first, w->x[5] = out.second, w->x[6] = actions;
    EXPECT_EQ(fd_product(w), 0);
    EXPECT_TRUE(fd_test_thrown);
}

TEST_F(FdArithProducts, AgainstBruteForce) {
    std::mt19937 rng(41062);
    for (int round = 0; round < 1500; round++) {
        push_choicepoint();
        // About one round in four tests the square, with two variables; the others test a product
        // of three.
        bool square = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
        unsigned n = square ? 2 : 3;
        std::vector<intervals> doms;
        std::vector<std::pair<term, term>> vs;
        std::vector<term> vars;
        for (unsigned i = 0; i < n; i++) {
            doms.push_back(random_domain(rng, true));
            vs.push_back(variable(doms.back()));
            vars.push_back(vs.back().first);
        }
        term out = var();
        for (unsigned i = 0; i < n; i++) w->x[2 * i] = vs[i].first, w->x[2 * i + 1] = vs[i].second;
        w->x[2 * n] = out;
        ASSERT_EQ((square ? fd_square : fd_product)(w), 1) << round;
        ASSERT_FALSE(fd_test_thrown);
        answer a = read(out);
        std::vector<intervals> after = doms;
        for (auto& [v, b] : a.items) {
            unsigned k = 0;
            while (k + 1 < n && deref(vars[k]) != v) k++;
            // Several items for one variable cut one after the other, since each starts from what
            // the last one left.
            intervals cut;
            for (auto [l, h] : after[k]) {
                int64_t nl = std::max(l, b.first), nh = std::min(h, b.second);
                if (nl <= nh) cut.push_back({nl, nh});
            }
            after[k] = cut;
        }
        std::string where = std::string(square ? "square" : "product") + " round " + std::to_string(round) + ": " +
                            show(a, vars);
        // Solutions with every value in the windows (a product of window
        // values is checked against the third domain as it is).
        for (int64_t xv : window(doms[0]))
            for (int64_t yv : square ? std::vector<int64_t>{xv * xv} : window(doms[1])) {
                // For a square the inner loop holds the single value xv * xv, so 64 from xv = 8 is
                // still tried although it lies outside the window.
                int64_t zv = square ? yv : xv * yv;
                bool holds = square ? member(doms[1], yv) : member(doms[2], zv);
                // Non-solutions prove nothing at this point, as narrowing need not remove them.
                // They count only in the exit check further down.
                if (!holds) continue;
                EXPECT_FALSE(a.fail) << where;
                bool kept = member(after[0], xv) && member(after[1], yv) && (square || member(after[2], zv));
                EXPECT_TRUE(kept) << where << " " << xv << " " << yv;
            }
        if (a.exit) {
            // The narrowed domains are used here because an exit speaks only of what is left. When
            // the third domain has no value in its window, the innermost loop has nothing to
            // compare.
            for (int64_t xv : window(after[0]))
                for (int64_t yv : window(after[1])) {
                    if (square) {
                        EXPECT_EQ(xv * xv, yv) << where;
                        continue;
                    }
                    for (int64_t zv : window(after[2])) EXPECT_EQ(xv * yv, zv) << where;
                }
        }
        pop_choicepoint();
        w->eval_context = 0;
    }
}

}  // namespace
