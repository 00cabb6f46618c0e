// Domain values and the set algebra, over memory of the test's own: the
// edge cases of the value arithmetic as tables, and every set operation
// checked against a plain model (a bitset over -64..64 with the two
// infinite ends, or brute force over a wide window for the arithmetic on
// sets) on random sets, every result checked to be a well-formed set.
#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "resources/fincon/fd_sets.h"

namespace {

using intervals = std::vector<std::pair<int64_t, int64_t>>;
// Wide forms of the two open ends, used in the tests' interval lists. The helpers test for them
// with <= INF and >= SUP, while sets carry the words FD_INF and FD_SUP in their place.
constexpr int64_t INF = FD_WIDE_INF, SUP = FD_WIDE_SUP;

// The engine space of the tests: one array; address 0 stays unused.
std::vector<fd_word> arena(1 << 22);
// A byte address, not an index into the arena: a cell takes four bytes, so word k of the arena has
// address 4 * k.
fd_word arena_top = 16;
// Hands out the next words by moving the top. Nothing is freed singly or cleared: a test gives
// everything back at once by setting arena_top to 16, after which no earlier set may be read.
fd_word take(unsigned words) {
    fd_word a = arena_top;
    arena_top += 4 * words;
    // The check comes after the top has moved, so running out ends the whole test program before
    // an address past the array is used.
    if (arena_top / 4 >= arena.size()) abort();
    return a;
}

class FdSets : public ::testing::Test {
protected:
    // Points the set code at the test's own memory: addresses become offsets into the arena, and
    // new cells come from take. The overflow flag must be cleared too, since it is global and a
    // test may end with it raised.
    void SetUp() override {
        fd_space_base = reinterpret_cast<unsigned char*>(arena.data());
        fd_scratch = take;
        arena_top = 16;
        fd_overflow = false;
    }

    // Builds a set as a linked list, four words to an interval: the list cell at p and p + 4, its
    // min and max at p + 8 and p + 12. With the top at 16, {{1, 3}, {5, 7}} puts its blocks at 16
    // and 32, and the cell at 20 links to 32. The intervals are taken as given, so the caller must
    // pass them ascending, with gaps between them. No intervals give FD_NIL.
    fd_word set(const intervals& iv) {
        fd_word first = FD_NIL, last = 0;
        for (auto [lo, hi] : iv) {
            fd_word p = take(4);
            fd_cell(p) = fd_list_word(p + 8);
            fd_cell(p + 4) = FD_NIL;
            fd_cell(p + 8) = fd_bound_word(lo);
            fd_cell(p + 12) = fd_bound_word(hi);
            // Zero can mean "no block yet" because take starts at 16 and so does not return
            // address 0.
            if (last) fd_cell(last + 4) = fd_list_word(p);
            else first = fd_list_word(p);
            last = p;
        }
        return first;
    }
    // The intervals of a set; a malformed set fails the test.
    intervals read(fd_word s) {
        intervals out;
        for (fd_word l = s; l != FD_NIL; l = fd_set_rest(l)) {
            EXPECT_TRUE(fd_is_list(l));
            fd_word c = fd_set_interval(l);
            fd_word lo = fd_interval_min(c), hi = fd_interval_max(c);
            // An open end may stand only at the outside: inf as the min of the first interval, sup
            // as the max of the last.
            EXPECT_TRUE(fd_is_small(lo) || (lo == FD_INF && out.empty()));
            EXPECT_TRUE(fd_is_small(hi) || (hi == FD_SUP && fd_set_rest(l) == FD_NIL));
            int64_t a = fd_wide(lo), b = fd_wide(hi);
            EXPECT_LE(a, b);
            if (!out.empty()) {
                // Neighbours must leave at least one value out, or they should have been one
                // interval: after 1..3 the next may start at 5, while 4 would touch.
                EXPECT_GE(a, out.back().second + 2);
            }
            out.push_back({a, b});
        }
        return out;
    }
    // Sets are compared through this text, so a failed check prints both sides readably. Equal
    // text means equal sets only because each set has a single well-formed list of intervals.
    static std::string show(const intervals& iv) {
        std::string s = "[";
        auto bound = [](int64_t v) { return v <= INF ? std::string("inf") : v >= SUP ? "sup" : std::to_string(v); };
        for (auto [lo, hi] : iv) s += "[" + bound(lo) + "|" + bound(hi) + "]";
        return s + "]";
    }
};

fd_word num(int32_t n) { return fd_small(n); }

// The model: -64..64 as bits, and whether everything below and above
// belongs to the set.
struct model {
    // The value v has bit v + 64: -64 is bit 0 and 64 is bit 128.
    std::bitset<129> bits;
    bool below = false, above = false;
    // Any value outside -64..64 answers for its whole side, so loops over the model use -65 and 65
    // as samples of the two infinite ends.
    bool has(int64_t v) const { return v < -64 ? below : v > 64 ? above : bits[v + 64]; }
};

// Clips each interval to the window: {{INF, 3}} sets below and bits 0 to 67. A finite bound
// outside -64..64 would be cut without a trace, so the random sets stay within it.
model to_model(const intervals& iv) {
    model m;
    for (auto [lo, hi] : iv) {
        if (lo <= INF) m.below = true;
        if (hi >= SUP) m.above = true;
        for (int64_t v = std::max<int64_t>(lo, -64); v <= std::min<int64_t>(hi, 64); v++) m.bits[v + 64] = true;
    }
    return m;
}
// Intervals of the model; a run reaching the ends is infinite there.
intervals from_model(const model& m) {
    intervals out;
    // Starts and ends one step outside the bits, so that below and above join the runs as if they
    // were values.
    for (int64_t v = -65; v <= 65;) {
        if (!m.has(v)) {
            v++;
            continue;
        }
        int64_t lo = v;
        while (v <= 65 && m.has(v)) v++;
        // The run has ended at v - 1. With below set and bits up to value 3, it goes from -65 to v
        // = 4 and gives inf..3. Since runs are maximal, touching intervals come out merged, as
        // read demands.
        out.push_back({lo == -65 ? INF : lo, v == 66 ? SUP : v - 1});
    }
    return out;
}

// One generator with a fixed seed for the whole file: a test's random sets depend on how many
// numbers the tests run before it have drawn, so a failing round may differ when the test runs
// alone.
std::mt19937 rng(20261217);
int64_t uniform(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); }

// A random well-formed set with bounds in -64..64, at times open at
// either end, at times empty.
intervals random_set(int64_t spread = 64) {
    intervals iv;
    int n = int(uniform(0, 5));
    int64_t at = -spread + uniform(0, 8);
    for (int i = 0; i < n && at <= spread; i++) {
        // Clipping cannot turn the interval round, as the loop only goes on while at <= spread.
        int64_t lo = at, hi = std::min(spread, lo + uniform(0, 12));
        iv.push_back({lo, hi});
        // The least step of 2 keeps a value out between neighbours, which makes the set
        // well-formed without any merging.
        at = hi + 2 + uniform(0, 10);
    }
    // Opening only the first min and the last max keeps the order. A set of one interval can get
    // both and become inf..sup.
    if (!iv.empty() && uniform(0, 3) == 0) iv.front().first = INF;
    if (!iv.empty() && uniform(0, 3) == 0) iv.back().second = SUP;
    return iv;
}

constexpr int ROUNDS = 3000;

TEST(FdValues, Arithmetic) {
    // Small integers end at 2^25 - 1, so big + big = 2^25 is the first sum too large and comes out
    // as sup. The least one is -2^25, which is why -2^12 * 2^13 still fits while the same product
    // of positive factors does not.
    const int32_t big = 1 << 24;
    struct row {
        const char* name;
        // In the rows, a sum of opposite infinities keeps the first operand. A finite number over
        // an infinite one counts as a tiny value with the sign of the quotient: -7/inf is just
        // above 0, so its ceiling is 1, and 7/inf just below 0, so its floor is -1. Division by
        // zero goes to the infinity of the dividend's sign, and 0/0 has no value.
        fd_word got, want;
    } rows[] = {
        {"inf + sup", fd_value_add(FD_INF, FD_SUP), FD_INF},
        {"sup + inf", fd_value_add(FD_SUP, FD_INF), FD_SUP},
        {"5 - sup", fd_value_sub(num(5), FD_SUP), FD_INF},
        {"5 - inf", fd_value_sub(num(5), FD_INF), FD_SUP},
        {"2^24 + 2^24", fd_value_add(num(big), num(big)), FD_SUP},
        {"-2^25 - 1", fd_value_sub(num(FD_SMALL_MIN), num(1)), FD_INF},
        {"-2^25 + -1", fd_value_add(num(FD_SMALL_MIN), num(-1)), FD_INF},
        {"2^12 * 2^13", fd_mul(num(1 << 12), num(1 << 13)), FD_SUP},
        {"-2^12 * 2^13", fd_mul(num(-(1 << 12)), num(1 << 13)), num(FD_SMALL_MIN)},
        {"-2^12 * 2^14", fd_mul(num(-(1 << 12)), num(1 << 14)), FD_INF},
        {"-3 * 7", fd_mul(num(-3), num(7)), num(-21)},
        {"big * big wide", fd_mul(num(FD_SMALL_MAX), num(FD_SMALL_MAX)), FD_SUP},
        {"0 * inf", fd_value_mul(num(0), FD_INF), num(0)},
        {"sup * 0", fd_value_mul(FD_SUP, num(0)), num(0)},
        {"-2 * sup", fd_value_mul(num(-2), FD_SUP), FD_INF},
        {"-2 * inf", fd_value_mul(num(-2), FD_INF), FD_SUP},
        {"inf * -1", fd_value_mul(FD_INF, num(-1)), FD_SUP},
        {"inf * inf", fd_value_mul(FD_INF, FD_INF), FD_SUP},
        {"inf * sup", fd_value_mul(FD_INF, FD_SUP), FD_INF},
        {"ceil 0/0", fd_value_div_ceil(num(0), num(0)), FD_NO_VALUE},
        {"ceil 7/0", fd_value_div_ceil(num(7), num(0)), FD_SUP},
        {"floor -7/0", fd_value_div_floor(num(-7), num(0)), FD_INF},
        {"ceil -7/inf", fd_value_div_ceil(num(-7), FD_INF), num(1)},
        {"floor 7/inf", fd_value_div_floor(num(7), FD_INF), num(-1)},
        {"floor 7/sup", fd_value_div_floor(num(7), FD_SUP), num(0)},
        {"ceil 0/sup", fd_value_div_ceil(num(0), FD_SUP), num(0)},
        {"ceil inf/-1", fd_value_div_ceil(FD_INF, num(-1)), FD_SUP},
        {"floor sup/0", fd_value_div_floor(FD_SUP, num(0)), FD_SUP},
        {"ceil inf/sup", fd_value_div_ceil(FD_INF, FD_SUP), FD_NO_VALUE},
        {"ceil 7/2", fd_value_div_ceil(num(7), num(2)), num(4)},
        {"ceil -7/2", fd_value_div_ceil(num(-7), num(2)), num(-3)},
        {"floor -7/2", fd_value_div_floor(num(-7), num(2)), num(-4)},
        {"floor 7/-2", fd_value_div_floor(num(7), num(-2)), num(-4)},
        {"ceil -7/-2", fd_value_div_ceil(num(-7), num(-2)), num(4)},
        {"floor -6/-2", fd_value_div_floor(num(-6), num(-2)), num(3)},
        {"ceil min/-1", fd_value_div_ceil(num(FD_SMALL_MIN), num(-1)), FD_SUP},
    };
    for (const row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

TEST(FdValues, CompareWithInterval) {
    struct row {
        fd_word v, min, max;
        // -1 for below the interval, 0 for inside, 1 for above. An infinite value is inside only
        // when the interval is open on that side: inf lies in inf..3 but below -9..3.
        int want;
    } rows[] = {
        {FD_INF, FD_INF, num(3), 0}, {FD_INF, num(-9), num(3), -1}, {FD_SUP, num(1), FD_SUP, 0},
        {FD_SUP, num(1), num(3), 1}, {num(9), FD_INF, num(3), 1},   {num(-9), FD_INF, num(3), 0},
        {num(-9), num(1), FD_SUP, -1}, {num(2), num(1), num(3), 0}, {num(4), num(1), num(3), 1},
    };
    for (const row& r : rows) EXPECT_EQ(fd_compare_interval(r.v, r.min, r.max), r.want);
}

TEST_F(FdSets, Examples) {
    struct row {
        const char* name;
        // Computed while the table is built, so all results share the arena and it must not be
        // reset before the loop has read them.
        fd_word got;
        intervals want;
    } rows[] = {
        {"pair 3 4", fd_pair(num(3), num(4)), {{3, 4}}},
        {"pair 3 5", fd_pair(num(3), num(5)), {{3, 3}, {5, 5}}},
        {"pair 7 3", fd_pair(num(7), num(3)), {{3, 3}, {7, 7}}},
        {"complement []", fd_set_complement(FD_NIL), {{INF, SUP}}},
        {"complement", fd_set_complement(set({{INF, 3}, {5, 7}, {10, SUP}})), {{4, 4}, {8, 9}}},
        {"interval complement", fd_interval_complement(num(2), num(5)), {{INF, 1}, {6, SUP}}},
        {"interval complement all", fd_interval_complement(FD_INF, FD_SUP), {}},
        {"delete", fd_set_delete(set({{1, 3}, {5, 7}, {10, 12}}), num(6)), {{1, 3}, {5, 5}, {7, 7}, {10, 12}}},
        {"insert", fd_set_insert(num(4), set({{1, 3}, {5, 7}})), {{1, 7}}},
        {"insert into []", fd_set_insert(num(4), FD_NIL), {{4, 4}}},
        {"reflect", fd_set_reflect(set({{1, 3}, {5, 7}}), num(10)), {{3, 5}, {7, 9}}},
        {"reflect open", fd_set_reflect(set({{INF, 3}}), num(0)), {{-3, SUP}}},
        {"plus open", fd_set_plus(set({{INF, 3}}), set({{5, SUP}})), {{INF, SUP}}},
        {"minus open", fd_set_minus(set({{INF, 3}}), set({{5, SUP}})), {{INF, -2}}},
        {"minus open 2", fd_set_minus(set({{1, SUP}}), set({{INF, 0}})), {{1, SUP}}},
        {"mod wrap", fd_set_mod(set({{3, 7}}), num(5)), {{0, 4}}},
        {"mod two", fd_set_mod(set({{6, 8}, {12, 13}}), num(5)), {{1, 3}}},
        {"mod negative", fd_set_mod(set({{-7, -3}}), num(5)), {{-4, 0}}},
        {"mod negative narrow", fd_set_mod(set({{-8, -6}}), num(5)), {{-3, -1}}},
        {"mod across 0", fd_set_mod(set({{-1, 1}}), num(5)), {{-1, 1}}},
        {"mod open", fd_set_mod(set({{INF, -20}}), num(3)), {{-2, 0}}},
    };
    // Remainders take the sign of the dividend: -7..-3 mod 5 gives -2, -1, 0, -4, -3, hence -4..0.
    // Likewise 3..7 gives 3, 4, 0, 1, 2, which joins into 0..4. Reflection takes n - x, so 5..7
    // about 10 becomes 3..5 and moves to the front.
    for (const row& r : rows) EXPECT_EQ(show(read(r.got)), show(r.want)) << r.name;
    // A modulus must be positive. The answer otherwise is a marker and not a list, so it is
    // compared as a word and not passed to read.
    EXPECT_EQ(fd_set_mod(set({{1, 2}}), num(0)), FD_NO_VALUE);
    EXPECT_EQ(fd_set_mod(set({{1, 2}}), num(-3)), FD_NO_VALUE);
}

// Results share what they did not change.
TEST_F(FdSets, UnchangedCellsAreShared) {
    fd_word s = set({{1, 3}, {5, 7}, {10, 12}});
    fd_word last = fd_set_rest(fd_set_rest(s));
    fd_word d = fd_set_delete(s, num(6));
    // Deleting 6 splits 5..7 into 5..5 and 7..7, so the old third interval is now the fourth. Its
    // list cell must be the very same address, not an equal copy.
    EXPECT_EQ(fd_set_rest(fd_set_rest(fd_set_rest(d))), last);
    // Only the min and max pair is compared here: the list cell before a change needs a new tail,
    // but the pair it points to can be reused.
    EXPECT_EQ(fd_set_interval(d), fd_set_interval(s));
    fd_word u = fd_set_union(s, set({{20, 30}}));
    EXPECT_EQ(fd_set_interval(fd_set_rest(u)), fd_set_interval(fd_set_rest(s)));
    fd_word least, rest;
    // Taking 1 out of 1..3 needs a new first interval 2..3; the tail after it stays shared.
    fd_set_split_min(s, &least, &rest);
    EXPECT_EQ(least, num(1));
    EXPECT_EQ(fd_set_rest(rest), fd_set_rest(s));
    EXPECT_EQ(show(read(rest)), show({{2, 3}, {5, 7}, {10, 12}}));
    // A first interval of a single value disappears instead of leaving an empty one behind.
    fd_set_split_min(set({{4, 4}, {9, 9}}), &least, &rest);
    EXPECT_EQ(show(read(rest)), show({{9, 9}}));
}

TEST_F(FdSets, Relations) {
    // The empty set counts as disjoint, although it is also a subset of everything.
    EXPECT_EQ(fd_set_relation(FD_NIL, set({{1, 5}})), FD_DISJOINT);
    EXPECT_EQ(fd_set_relation(set({{2, 3}}), set({{1, 5}})), FD_WITHIN);
    // The relation is not symmetric: a set that contains the other one is only an overlap.
    EXPECT_EQ(fd_set_relation(set({{1, 5}}), set({{2, 3}})), FD_OVERLAP);
    EXPECT_EQ(fd_set_interval_relation(set({{1, 2}, {8, 9}}), num(4), num(6)), FD_DISJOINT);
    for (int i = 0; i < ROUNDS; i++) {
        intervals a = random_set(), b = random_set();
        model ma = to_model(a), mb = to_model(b);
        bool common = false, within = true;
        // Going to -65 and 65 compares the open ends along with the bits.
        for (int64_t v = -65; v <= 65; v++) {
            if (ma.has(v) && mb.has(v)) common = true;
            if (ma.has(v) && !mb.has(v)) within = false;
        }
        // Disjoint must be tested first: for an empty a, within is still true.
        int want = !common ? FD_DISJOINT : within ? FD_WITHIN : FD_OVERLAP;
        EXPECT_EQ(fd_set_relation(set(a), set(b)), want) << show(a) << " " << show(b);
        // The form that takes bare bounds can stand for b only when b is one interval.
        if (b.size() == 1) {
            EXPECT_EQ(fd_set_interval_relation(set(a), fd_bound_word(b[0].first), fd_bound_word(b[0].second)), want)
                << show(a) << " " << show(b);
        }
        for (int64_t v = -66; v <= 66; v++)
            ASSERT_EQ(fd_set_contains(num(int32_t(v)), set(a)), ma.has(v) ? 1 : 0) << show(a) << " " << v;
        if (!a.empty()) {
            bool infinite = a.front().first <= INF || a.back().second >= SUP;
            EXPECT_EQ(fd_set_is_infinite(set(a)), infinite ? 1 : 0);
            if (!infinite) {
                // The bit count is the exact size here because finite random sets lie wholly
                // inside the model's window.
                EXPECT_EQ(fd_set_size(set(a)), int64_t(ma.bits.count()));
            }
        }
        // Needed for room, too: the loop over v builds a's set 133 times at up to 20 words each,
        // nearly 8 million words over all rounds against the arena's 4 million or so.
        arena_top = 16;
    }
}

TEST_F(FdSets, AlgebraAgainstTheModel) {
    for (int i = 0; i < ROUNDS; i++) {
        intervals a = random_set(), b = random_set();
        model ma = to_model(a), mb = to_model(b);
        // Applies a truth function to each bit and to both ends, which is the set operation value
        // by value; from_model then turns the result into merged intervals for comparison.
        auto combine = [&](auto op) {
            model r;
            r.below = op(ma.below, mb.below);
            r.above = op(ma.above, mb.above);
            for (int v = 0; v < 129; v++) r.bits[v] = op(ma.bits[v], mb.bits[v]);
            return from_model(r);
        };
        std::string where = show(a) + " " + show(b);
        // Built once and passed to every operation below, so an operation that altered its
        // operands would upset the checks after it.
        fd_word sa = set(a), sb = set(b);
        EXPECT_EQ(show(read(fd_set_union(sa, sb))), show(combine([](bool x, bool y) { return x || y; }))) << where;
        EXPECT_EQ(show(read(fd_set_intersection(sa, sb))), show(combine([](bool x, bool y) { return x && y; })))
            << where;
        EXPECT_EQ(show(read(fd_set_subtract(sa, sb))), show(combine([](bool x, bool y) { return x && !y; })))
            << where;
        EXPECT_EQ(show(read(fd_set_complement(sa))), show(combine([](bool x, bool) { return !x; }))) << where;
        // The interval forms, with the first interval of b.
        if (!b.empty()) {
            model one = to_model({b[0]});
            auto with_one = [&](auto op) {
                model r;
                r.below = op(ma.below, one.below);
                r.above = op(ma.above, one.above);
                for (int v = 0; v < 129; v++) r.bits[v] = op(ma.bits[v], one.bits[v]);
                return from_model(r);
            };
            fd_word lo = fd_bound_word(b[0].first), hi = fd_bound_word(b[0].second);
            EXPECT_EQ(show(read(fd_set_intersect_interval(sa, lo, hi))),
                      show(with_one([](bool x, bool y) { return x && y; })))
                << where;
            EXPECT_EQ(show(read(fd_set_subtract_interval(sa, lo, hi))),
                      show(with_one([](bool x, bool y) { return x && !y; })))
                << where;
            // The operands are the other way round here: the interval less the set, hence y && !x.
            EXPECT_EQ(show(read(fd_interval_subtract(lo, hi, sa))),
                      show(with_one([](bool x, bool y) { return y && !x; })))
                << where;
        }
        // The draws -65 and 65 are skipped, as the model has no single bit for them.
        int32_t v = int32_t(uniform(-65, 65));
        model ins = ma, del = ma;
        if (v >= -64 && v <= 64) {
            ins.bits[v + 64] = true;
            del.bits[v + 64] = false;
            EXPECT_EQ(show(read(fd_set_insert(num(v), sa))), show(from_model(ins))) << where << " " << v;
            EXPECT_EQ(show(read(fd_set_delete(sa, num(v)))), show(from_model(del))) << where << " " << v;
        }
        arena_top = 16;
    }
}

// Sums, differences, shifts, reflections and remainders by brute force
// over a window wide enough that the open ends of the operands reach
// every value of the window checked.
constexpr int W = 1000, CHECKED = 200;
using wide_bits = std::bitset<2 * W + 1>;

// An open end becomes a run up to the edge of the window at -W or W.
wide_bits to_wide(const intervals& iv) {
    wide_bits b;
    for (auto [lo, hi] : iv)
        for (int64_t v = std::max<int64_t>(lo, -W); v <= std::min<int64_t>(hi, W); v++) b[v + W] = true;
    return b;
}
// The intervals a brute-force result gives on -CHECKED..CHECKED; the
// finite bounds of every result lie well inside, so a run that reaches an
// end is open there.
intervals from_wide(const wide_bits& b) {
    intervals out;
    // Finite bounds are at most 64 in size, so sums and differences stay within 128 and shifts and
    // reflections by up to 20 within 84. A run that touches 200 can therefore only come from an
    // open end.
    for (int64_t v = -CHECKED; v <= CHECKED;) {
        if (!b[v + W]) {
            v++;
            continue;
        }
        int64_t lo = v;
        while (v <= CHECKED && b[v + W]) v++;
        out.push_back({lo == -CHECKED ? INF : lo, v > CHECKED ? SUP : v - 1});
    }
    return out;
}

TEST_F(FdSets, ArithmeticAgainstBruteForce) {
    for (int i = 0; i < ROUNDS / 3; i++) {
        intervals a = random_set(), b = random_set();
        wide_bits wa = to_wide(a), wb = to_wide(b), plus, minus;
        // b reflected about 0 turns a difference into a sum.
        wide_bits neg;
        for (int v = -W; v <= W; v++)
            if (wb[v + W]) neg[-v + W] = true;
        // The sum of two sets is the union of b moved by each x in a. For x = 2 the bit of 3, at
        // 1003, moves to 1005, the bit of 5. Bits pushed out of the window are lost, which does no
        // harm within CHECKED.
        for (int x = -W; x <= W; x++) {
            if (!wa[x + W]) continue;
            // shifting the bits of b by x: a shift left by x adds x
            if (x >= 0) {
                plus |= wb << x;
                minus |= neg << x;
            } else {
                // A bitset's shift count is unsigned, so a negative x has to be a shift the other
                // way.
                plus |= wb >> -x;
                minus |= neg >> -x;
            }
        }
        std::string where = show(a) + " " + show(b);
        fd_word sa = set(a), sb = set(b);
        EXPECT_EQ(show(read(fd_set_plus(sa, sb))), show(from_wide(plus))) << where;
        EXPECT_EQ(show(read(fd_set_minus(sa, sb))), show(from_wide(minus))) << where;
        int32_t n = int32_t(uniform(-20, 20));
        wide_bits shifted = n >= 0 ? wa << n : wa >> -n, reflected;
        for (int v = -W; v <= W; v++)
            if (wa[v + W] && n - v >= -W && n - v <= W) reflected[n - v + W] = true;
        // The shift takes n as a plain integer, while the reflection below takes it as a value
        // word.
        EXPECT_EQ(show(read(fd_set_shift(sa, n))), show(from_wide(shifted))) << where << " " << n;
        EXPECT_EQ(show(read(fd_set_reflect(sa, num(n)))), show(from_wide(reflected))) << where << " " << n;
        int32_t m = int32_t(uniform(1, 12));
        // With m at most 12 the remainders lie in -11..11, so the offset of 32 leaves free bits on
        // both sides and the runs below need no open ends.
        std::bitset<64> rems;
        // An open end covers hundreds of values of the window, many more than m, so each remainder
        // it can give does turn up.
        for (int v = -W; v <= W; v++)
            if (wa[v + W]) rems[v % m + 32] = true;
        intervals want;
        for (int r = -32; r < 32;) {
            if (!rems[r + 32]) {
                r++;
                continue;
            }
            int lo = r;
            while (r < 32 && rems[r + 32]) r++;
            want.push_back({lo, r - 1});
        }
        EXPECT_EQ(show(read(fd_set_mod(sa, num(m)))), show(want)) << where << " mod " << m;
        arena_top = 16;
    }
}

TEST_F(FdSets, Narrowing) {
    struct row {
        intervals before, now;
        // In these rows bit 1 is set by any change, 2 by a new min, 4 by a new max and 8 by
        // either. Dropping 9 from the top thus gives 0xd, dropping 1 from the bottom 0xb, and a
        // hole in the middle just 1.
        int mask;
        // -2 marks a finite set with more values than a small integer can count: its size stops at
        // the greatest one, so that it is not taken for an infinite set.
        int64_t size;  // -1: sup
    } rows[] = {
        {{{1, 3}, {5, 9}}, {{1, 3}, {5, 8}}, 0xd, 7},
        {{{1, 3}, {5, 9}}, {{2, 3}, {5, 9}}, 0xb, 7},
        {{{1, 3}, {5, 9}}, {{1, 3}, {5, 5}, {7, 9}}, 1, 7},
        {{{1, 3}, {5, 9}}, {{1, 3}, {5, 9}}, 0, 8},
        {{{1, 3}, {5, 9}}, {{5, 9}}, 0xb, 5},
        {{{INF, 9}}, {{INF, 5}}, 0xd, -1},
        {{{INF, 9}}, {{INF, 9}}, 0, -1},
        {{{0, FD_SMALL_MAX}}, {{0, FD_SMALL_MAX}}, 0, -2},
        {{{-1, FD_SMALL_MAX}}, {{0, FD_SMALL_MAX}}, 0xb, -2},
    };
    for (const row& r : rows) {
        fd_word min, max, size;
        // The three outputs describe the second set, which must not be empty, since the checks
        // read its first and last interval.
        int mask = fd_set_narrowing(set(r.before), set(r.now), &min, &max, &size);
        EXPECT_EQ(mask, r.mask) << show(r.before) << " -> " << show(r.now);
        EXPECT_EQ(min, fd_bound_word(r.now.front().first));
        EXPECT_EQ(max, fd_bound_word(r.now.back().second));
        if (r.size == -1) EXPECT_EQ(size, FD_SUP);
        else if (r.size == -2) EXPECT_EQ(size, fd_small(FD_SMALL_MAX));  // 2^25 values saturate
        else EXPECT_EQ(size, fd_small(int32_t(r.size)));
    }
}

TEST_F(FdSets, BoundsLeavingTheRangeRaiseTheOverflowFlag) {
    // The part below FD_SMALL_MIN would have to end at FD_SMALL_MIN - 1, which no small integer
    // holds; the table of values has that difference come out as inf.
    fd_word c = fd_set_complement(set({{FD_SMALL_MIN, 0}}));
    fd_word first = fd_set_interval(c);
    fd_word place = take(2);
    fd_store_interval(place, fd_interval_min(first), fd_interval_max(first));
    EXPECT_TRUE(fd_overflow);
    // Cleared by hand so that the next check speaks only of the two stores after it, whose inf as
    // a min and sup as a max are proper open ends.
    fd_overflow = false;
    fd_store_interval(place, FD_INF, fd_small(3));
    fd_store_interval(place, fd_small(-3), FD_SUP);
    EXPECT_FALSE(fd_overflow);
    // Sup as a min is no open end but a bound that has left the range, so the flag must go up.
    fd_store_interval(place, FD_SUP, fd_small(3));
    EXPECT_TRUE(fd_overflow);
}

TEST_F(FdSets, UnionOfLaidOutIntervals) {
    for (int i = 0; i < ROUNDS / 3; i++) {
        unsigned n = unsigned(uniform(1, 9));
        // One allocation for all blocks, so they lie 16 bytes apart with nothing in between. They
        // are not linked, each tail being FD_NIL: the union gets only the first address and the
        // count.
        fd_word first = take(4 * n), p = first;
        model want;
        for (unsigned k = 0; k < n; k++) {
            // Drawn without order, so intervals may overlap, touch or repeat, and the union has to
            // sort and merge them.
            int64_t lo = uniform(-64, 64), hi = std::min<int64_t>(64, lo + uniform(0, 10));
            fd_cell(p) = fd_list_word(p + 8);
            fd_cell(p + 4) = FD_NIL;
            fd_cell(p + 8) = fd_small(int32_t(lo));
            fd_cell(p + 12) = fd_small(int32_t(hi));
            for (int64_t v = lo; v <= hi; v++) want.bits[v + 64] = true;
            p += 16;
        }
        fd_word after;
        EXPECT_EQ(show(read(fd_set_union_n(first, n, &after))), show(from_model(want)));
        // The address handed back is the one just past the last block: three blocks from 16 end at
        // 64.
        EXPECT_EQ(after, p);
        arena_top = 16;
    }
}

}  // namespace
