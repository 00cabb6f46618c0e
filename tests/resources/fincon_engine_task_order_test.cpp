// The task-order constraint over the engine: the documented cases, the
// bounds that infinite starts and large energies take, and random small
// task sets against brute force: whatever the propagator answers, every
// assignment of starts that satisfies the resource and the difference
// variables keeps all its values, and a fully fixed assignment that
// overloads the resource fails.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/atoms.h"
#include "engine/attributes.h"
#include "resources/fincon/fd_task_order.h"
#include "tests/resources/fincon_engine_fixture.h"

namespace {

using intervals = fd_intervals;
constexpr int64_t INF = FD_WIDE_INF, SUP = FD_WIDE_SUP;

struct task_spec {
    intervals start;
    int dur, use;
};

class FdTaskOrder : public FdEngine {
protected:
    std::vector<term> starts;  // the start variables (or integers)
    std::map<std::pair<unsigned, unsigned>, term> diffs;

    term mutable_of(term v) { return fd_dom_mutable(fd_get_attribute(w, deref(v), 0, 0, 0)); }
    term constrained(const intervals& iv) { return deref(ranged_var(iv)); }

    // $fd_task_order over the tasks, every Dij with the given domain
    // (inf..sup when none); gives the call's result, Actions in *out.
    int run(const std::vector<task_spec>& tasks, int cap, term* out,
            const std::map<std::pair<unsigned, unsigned>, intervals>& diff_domains = {}) {
        starts.clear();
        diffs.clear();
        std::vector<term> items;
        for (const task_spec& t : tasks) {
            term s = constrained(t.start);
            starts.push_back(s);
            items.push_back(this->s("t", {s, mutable_of(s), num(t.dur), mutable_of(num(t.dur)), num(t.use),
                                           mutable_of(num(t.use))}));
        }
        unsigned n = unsigned(tasks.size());
        std::vector<term> rows;
        for (unsigned i = 0; i + 1 < n; i++) {
            std::vector<term> row;
            for (unsigned j = i + 1; j < n; j++) {
                auto found = diff_domains.find({i, j});
                term d = constrained(found == diff_domains.end() ? intervals{{INF, SUP}} : found->second);
                diffs[{i, j}] = d;
                row.push_back(s("d", {d, mutable_of(d)}));
            }
            rows.push_back(list_of(row));
        }
        *out = var();
        return call("$fd_task_order", {list_of(items), list_of(rows), num(int32_t(n)), num(cap), *out});
    }

    bool failed(term actions) {
        term l = deref(actions);
        return is_list(l) && deref(cell_at(compound_addr(l))) == atom("fail");
    }
    // The set an action list gives the variable v, or nothing.
    bool action_set(term actions, term v, intervals* set) {
        for (term l = deref(actions); is_list(l); l = deref(cell_at(compound_addr(l) + 4))) {
            term h = deref(cell_at(compound_addr(l)));
            if (!is_struct(h)) continue;
            if (deref(cell_at(compound_addr(h) + 4)) != deref(v)) continue;
            *set = read_set(deref(cell_at(compound_addr(h) + 8)));
            return true;
        }
        return false;
    }
    // A case as text for a failure's message.
    static std::string describe(const std::vector<task_spec>& tasks, int cap) {
        std::string out = "C=" + std::to_string(cap);
        for (const task_spec& t : tasks) {
            out += " [";
            for (auto [lo, hi] : t.start) out += std::to_string(lo) + ".." + std::to_string(hi) + " ";
            out += "d" + std::to_string(t.dur) + " u" + std::to_string(t.use) + "]";
        }
        return out;
    }
    static bool within(int64_t x, const intervals& set) {
        for (auto [lo, hi] : set)
            if (lo <= x && x <= hi) return true;
        return false;
    }
};

// Two tasks of duration 3 and use 2 on capacity 3: the second's compulsory
// part pushes the first to 3, whose part pins the second to 0.
TEST_F(FdTaskOrder, CompulsoryPartsPushEachOther) {
    term a;
    ASSERT_EQ(run({{{{0, 3}}, 3, 2}, {{{0, 1}}, 3, 2}}, 3, &a), 1);
    ASSERT_FALSE(failed(a));
    intervals s0, s1, d01;
    ASSERT_TRUE(action_set(a, starts[0], &s0));
    ASSERT_TRUE(action_set(a, starts[1], &s1));
    ASSERT_TRUE(action_set(a, diffs[{0, 1}], &d01));
    EXPECT_EQ(s0, (intervals{{3, 3}}));
    EXPECT_EQ(s1, (intervals{{0, 0}}));
    EXPECT_EQ(d01, (intervals{{-3, -3}}));
    term first = deref(cell_at(compound_addr(deref(a))));
    EXPECT_TRUE(is_struct(first)) << "no exit or other atom leads the list";
}

TEST_F(FdTaskOrder, Failures) {
    struct {
        const char* what;
        std::vector<task_spec> tasks;
        int cap;
    } cases[] = {
        {"energy over the window", {{{{0, 2}}, 2, 1}, {{{0, 2}}, 2, 1}, {{{0, 2}}, 2, 1}}, 1},
        {"fixed tasks overlap", {{{{0, 0}}, 2, 2}, {{{1, 1}}, 2, 2}}, 3},
        {"a use above the capacity", {{{{0, 9}}, 1, 4}}, 3},
        // Energies of 2^44 each in a window worth 2^45: wrapped to 32 bits
        // they would read as nothing.
        {"wide energies", {{{{0, 1 << 20}}, 1 << 20, 1 << 24}, {{{0, 1 << 20}}, 1 << 20, 1 << 24},
                           {{{0, 1 << 20}}, 1 << 20, 1 << 24}}, 1 << 24},
    };
    for (auto& c : cases) {
        term a;
        ASSERT_EQ(run(c.tasks, c.cap, &a), 1) << c.what;
        EXPECT_TRUE(failed(a)) << c.what;
    }
}

// A positive difference between two tasks that cannot share the resource
// puts the second after the first: the first must end ceil(2 / 2) before
// the latest end of both, the second starts ceil(3 / 2) after the first's
// earliest start.
TEST_F(FdTaskOrder, PositiveDifferenceOrdersExclusiveTasks) {
    term a;
    ASSERT_EQ(run({{{{0, 10}}, 3, 2}, {{{0, 10}}, 2, 1}}, 2, &a, {{{0, 1}, {{1, SUP}}}}), 1);
    ASSERT_FALSE(failed(a));
    intervals s0, s1;
    ASSERT_TRUE(action_set(a, starts[0], &s0));
    ASSERT_TRUE(action_set(a, starts[1], &s1));
    EXPECT_LE(s0.back().second, 9);
    EXPECT_GE(s1.front().first, 2);
}

TEST_F(FdTaskOrder, HolesAndUnboundedStarts) {
    struct {
        const char* what;
        std::vector<task_spec> tasks;
        intervals expected;  // task 0's set in the answer
    } cases[] = {
        // Task 1 holds [4, 6) for sure: task 0 (2 long) cannot start in 3..5.
        {"a hole inside the range", {{{{0, 10}}, 2, 1}, {{{4, 4}}, 2, 1}}, {{0, 2}, {6, 10}}},
        // Nothing bounds task 0; its profile needs no more than task 1's part.
        {"an unbounded start", {{{{INF, SUP}}, 3, 1}, {{{5, 5}}, 2, 1}}, {{INF, 2}, {7, SUP}}},
        {"unbounded on one side", {{{{INF, 6}}, 3, 1}, {{{5, 5}}, 2, 1}}, {{INF, 2}}},
    };
    for (auto& c : cases) {
        term a;
        ASSERT_EQ(run(c.tasks, 1, &a), 1) << c.what;
        intervals got;
        ASSERT_TRUE(action_set(a, starts[0], &got)) << c.what;
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Bounds the answer cannot hold: a start pushed past the greatest small
// integer is a representation error, not a wrapped value.
TEST_F(FdTaskOrder, BoundBeyondTheRangeIsAnOverflow) {
    term a;
    EXPECT_EQ(run({{{{FD_SMALL_MAX - 2, FD_SMALL_MAX - 2}}, 5, 1}, {{{FD_SMALL_MAX - 4, SUP}}, 1, 1}}, 1, &a), 0);
    EXPECT_TRUE(fd_test_thrown);
}

TEST_F(FdTaskOrder, MalformedArgumentsFail) {
    term a = var();
    EXPECT_EQ(call("$fd_task_order", {list_of({atom("x")}), ATOM_NIL, num(1), num(1), a}), 0);
    EXPECT_EQ(call("$fd_task_order", {ATOM_NIL, ATOM_NIL, num(2), num(1), a}), 0);
    EXPECT_EQ(call("$fd_task_order", {ATOM_NIL, ATOM_NIL, atom("n"), num(1), a}), 0);
    ASSERT_EQ(call("$fd_task_order", {ATOM_NIL, ATOM_NIL, num(0), num(1), a}), 1);
    EXPECT_EQ(deref(a), ATOM_NIL);
}

// Random task sets against enumeration of every start assignment.
TEST_F(FdTaskOrder, AgreesWithBruteForce) {
    std::mt19937 rng(20261217);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int pruned_cases = 0, failed_cases = 0;
    for (int round = 0; round < 2000; round++) {
        push_choicepoint();  // each round's terms go with it
        unsigned n = unsigned(pick(2, 5));
        int cap = pick(1, 4);
        std::vector<task_spec> tasks;
        std::vector<std::vector<int>> values(n);
        for (unsigned i = 0; i < n; i++) {
            int lo = pick(0, 4), hi = lo + pick(0, 5);
            intervals iv = {{lo, hi}};
            if (hi - lo >= 3 && pick(0, 2) == 0) {  // a hole
                int h = pick(lo + 1, hi - 1);
                iv = {{lo, h - 1}, {h + 1, hi}};
            }
            tasks.push_back({iv, pick(0, 3), pick(0, cap + (pick(0, 5) == 0))});
            for (auto [a, b] : iv)
                for (int64_t x = a; x <= b; x++) values[i].push_back(int(x));
        }
        std::map<std::pair<unsigned, unsigned>, intervals> diff_domains;
        for (unsigned i = 0; i < n; i++)
            for (unsigned j = i + 1; j < n; j++) {
                int r = pick(0, 3);
                if (r == 0) diff_domains[{i, j}] = {{pick(-3, 3), SUP}};
                else if (r == 1) diff_domains[{i, j}] = {{INF, pick(-3, 3)}};
            }
        auto diff_ok = [&](unsigned i, unsigned j, int64_t d) {
            auto f = diff_domains.find({i, j});
            return f == diff_domains.end() || within(d, f->second);
        };
        term a;
        ASSERT_EQ(run(tasks, cap, &a, diff_domains), 1);
        bool gave_fail = failed(a);
        std::vector<intervals> kept(n);
        for (unsigned i = 0; i < n; i++)
            if (!action_set(a, starts[i], &kept[i])) kept[i] = tasks[i].start;
        // Every assignment, and whether it is a solution.
        std::vector<int> at(n, 0);
        bool any_solution = false;
        for (;;) {
            std::vector<int64_t> s(n);
            for (unsigned i = 0; i < n; i++) s[i] = values[i][at[i]];
            bool ok = true;
            for (unsigned i = 0; i < n && ok; i++)
                for (unsigned j = i + 1; j < n && ok; j++) ok = diff_ok(i, j, s[j] - s[i]);
            for (int64_t t = 0; t < 16 && ok; t++) {
                int64_t load = 0;
                for (unsigned i = 0; i < n; i++)
                    if (s[i] <= t && t < s[i] + tasks[i].dur) load += tasks[i].use;
                ok = load <= cap;
            }
            if (ok) {
                any_solution = true;
                std::string where = describe(tasks, cap);
                for (auto& [ij, dom] : diff_domains)
                    where += " D" + std::to_string(ij.first) + std::to_string(ij.second) + "=" +
                             std::to_string(dom[0].first) + ".." + std::to_string(dom[0].second);
                ASSERT_FALSE(gave_fail) << where << ": a solution exists";
                for (unsigned i = 0; i < n; i++) ASSERT_TRUE(within(s[i], kept[i])) << where << " start " << i;
                for (auto& [ij, d] : diffs) {
                    intervals ds;
                    if (action_set(a, d, &ds)) {
                        ASSERT_TRUE(within(s[ij.second] - s[ij.first], ds)) << where << " difference";
                    }
                }
            }
            unsigned k = 0;
            while (k < n && ++at[k] == int(values[k].size())) at[k++] = 0;
            if (k == n) break;
        }
        // With one value per start the answer is exact.
        bool all_fixed = true;
        for (unsigned i = 0; i < n; i++) all_fixed = all_fixed && values[i].size() == 1;
        if (all_fixed) {
            EXPECT_EQ(gave_fail, !any_solution) << describe(tasks, cap);
        }
        failed_cases += gave_fail;
        for (unsigned i = 0; i < n; i++) pruned_cases += !gave_fail && kept[i] != tasks[i].start;
        backtrack();
    }
    // The rules must do something on such sets, not only stay sound.
    EXPECT_GT(pruned_cases, 20);
    EXPECT_GT(failed_cases, 20);
}

// Fixed starts: the answer is exactly whether the schedule fits.
TEST_F(FdTaskOrder, FixedStartsAreChecked) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; round++) {
        push_choicepoint();
        unsigned n = unsigned(pick(1, 5));
        int cap = pick(1, 3);
        std::vector<task_spec> tasks;
        for (unsigned i = 0; i < n; i++) {
            int s = pick(0, 6);
            tasks.push_back({{{s, s}}, pick(0, 3), pick(0, cap)});
        }
        bool fits = true;
        for (int t = 0; t < 12 && fits; t++) {
            int load = 0;
            for (auto& k : tasks)
                if (k.start[0].first <= t && t < k.start[0].first + k.dur) load += k.use;
            fits = load <= cap;
        }
        term a;
        ASSERT_EQ(run(tasks, cap, &a), 1);
        EXPECT_EQ(failed(a), !fits) << describe(tasks, cap);
        backtrack();
    }
}

}  // namespace
