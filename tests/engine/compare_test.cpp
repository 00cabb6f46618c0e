// Standard order of terms and identity, including cyclic terms and
// $mutable terms, with the undo stack left empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/atoms.h"
#include "engine/unify.h"
#include "engine/compare.h"
#include "tests/support/engine_fixture.h"

namespace {

// Supplies the fixture's term builders and the worker w, whose undo_index the tests read back
// after comparing.
class Compare : public EngineFixture {};

// No two entries in the expected list tie, so only one sorted result is possible. Where contents
// can't separate two terms, as with g1 and g2 or m1 and m2, the one created first is expected
// first, so the creation order here matters.
TEST_F(Compare, MixedListSortsIntoStandardOrder) {
    term g1 = var(), g2 = var();
    term a1 = attr_var();
    term l1 = local_var();
    term m1 = mut(atom("v"), num(0)), m2 = mut(atom("v"), num(0));
    // Floats precede integers whatever their value, so 1e300 comes before -10000000000. Compounds
    // go by arity, then name, then arguments, which puts a/3 last despite its name. Bignum words
    // run from low to high in two's complement: the zero upper word in {0x80000000, 0} keeps 2^31
    // positive.
    const std::vector<term> expected = {
        g1, g2, a1, l1,
        flt(-1e10), flt(-0.0), flt(0.0), flt(1.0), flt(2.0), flt(1e300),
        big({0xabf41c00u, 0xfffffffdu}),  // -10000000000
        num(-5), num(0), num(1), num(SMALL_MAX),
        big({0x80000000u, 0}),            // 2^31
        big({0x540be400u, 2}),            // 10000000000
        ATOM_NIL, atom("a"), atom("b"), atom("ba"), atom("z"), atom("\xc3\xa9"),
        s("f", {atom("a")}), s("f", {atom("b")}), s("g", {atom("a")}),
        m1, m2,
        list({atom("a")}), list({atom("b")}),
        s("f", {atom("a"), atom("b")}), s("f", {atom("b"), atom("a")}),
        s("a", {atom("a"), atom("a"), atom("a")}),
    };
    std::vector<term> shuffled = expected;
    // A fixed seed keeps the permutation repeatable with a given standard library.
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::stable_sort(shuffled.begin(), shuffled.end(), [](term a, term b) { return compare_terms(a, b) < 0; });
    EXPECT_EQ(shuffled, expected);
    // Sorting exercises only some pairs, so every pair is also checked in both directions, and
    // each term against itself.
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(compare_terms(expected[i], expected[i]), 0) << i;
        for (size_t j = i + 1; j < expected.size(); j++) {
            EXPECT_LT(compare_terms(expected[i], expected[j]), 0) << i << " " << j;
            EXPECT_GT(compare_terms(expected[j], expected[i]), 0) << i << " " << j;
        }
    }
    // Anything a comparison pushes on the undo stack must be gone when it returns.
    EXPECT_EQ(w->undo_index, -6);
}

TEST_F(Compare, NumbersAndCompounds) {
    struct order_case {
        const char* what;
        term a, b;
        int sign;
    };
    // In {5, 1} against {4, 2} the high word decides: 2^32+5 is below 2*2^32+4 although 5 exceeds
    // 4. {0, 0, 1} is 2^64, above 2^63-1, and the negative pair is -2^33 against -2^32.
    const order_case cases[] = {
        {"1.0 before 1", flt(1.0), num(1), -1},
        {"2.0 before 1", flt(2.0), num(1), -1},
        {"-0.0 before 0.0", flt(-0.0), flt(0.0), -1},
        {"equal floats in two boxes", flt(3.25), flt(3.25), 0},
        {"small before a large bignum", num(1), big({0x540be400u, 2}), -1},
        {"negative bignum before small", big({0xabf41c00u, 0xfffffffdu}), num(1), -1},
        {"bignums by value", big({5, 1}), big({4, 2}), -1},
        {"bignums of different lengths", big({0, 0, 1}), big({0xffffffffu, 0x7fffffffu}), 1},
        {"negative bignums", big({0, 0xfffffffeu}), big({0, 0xffffffffu}), -1},
        {"arity first", s("f", {atom("a")}), s("g", {atom("a"), atom("b")}), -1},
        {"'.' before f", list({atom("a")}), s("f", {atom("a"), atom("b")}), -1},
        {"arguments left to right", s("f", {num(1), num(9)}), s("f", {num(2), num(0)}), -1},
        {"equal structures", s("f", {list({num(1)}), flt(0.5)}), s("f", {list({num(1)}), flt(0.5)}), 0},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.what);
        int r = compare_terms(c.a, c.b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the check.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        r = compare_terms(c.b, c.a);
        EXPECT_EQ((r > 0) - (r < 0), -c.sign);
    }
    EXPECT_EQ(w->undo_index, -6);
}

TEST_F(Compare, CyclicTermsCompareFinitely) {
    term x = var(), y = var(), p = var(), q = var();
    term fx = s("f", {x}), fy = s("f", {y});
    // Storing f(x) in x's own cell closes the loop, so x and y become separate but endlessly equal
    // terms.
    cell_at(ref_addr(x)) = fx;
    cell_at(ref_addr(y)) = fy;
    EXPECT_EQ(compare_terms(x, y), 0);
    EXPECT_TRUE(identical_terms(x, y));
    // The first arguments lead back to the pair p, q itself. The comparison has to get past that
    // loop to reach a against b, which decides.
    term fp = s("f", {p, atom("a")}), fq = s("f", {q, atom("b")});
    cell_at(ref_addr(p)) = fp;
    cell_at(ref_addr(q)) = fq;
    EXPECT_LT(compare_terms(p, q), 0);
    EXPECT_FALSE(identical_terms(p, q));
    // The argument cells must still hold the original references, so any change made during the
    // walk has to be reversed.
    EXPECT_EQ(struct_arg(fx, 1), x);
    EXPECT_EQ(struct_arg(fy, 1), y);
    EXPECT_EQ(w->undo_index, -6);
}

TEST_F(Compare, Identity) {
    term x = var(), y = var();
    term m1 = mut(atom("v"), num(0)), m2 = mut(atom("v"), num(0));
    struct identity_case {
        const char* what;
        term a, b;
        bool same;
    };
    // Mutables are identical only to themselves, even with equal contents, while floats and
    // bignums match by value across boxes. The last row compares the tail [2] with the unbound x.
    const identity_case cases[] = {
        {"same variable", s("f", {x}), s("f", {x}), true},
        {"different variables", s("f", {x}), s("f", {y}), false},
        {"variable against constant", s("f", {x}), s("f", {atom("a")}), false},
        {"equal boxes", s("f", {flt(2.0), big({1, 2})}), s("f", {flt(2.0), big({1, 2})}), true},
        {"different boxes", flt(2.0), flt(-2.0), false},
        {"the same mutable", s("f", {m1}), s("f", {m1}), true},
        {"equal mutables", m1, m2, false},
        {"equal mutables inside", s("f", {m1}), s("f", {m2}), false},
        {"lists", list({num(1), num(2)}), list({num(1), num(2)}), true},
        {"list tails differ", list({num(1), num(2)}), list({num(1)}, x), false},
    };
    for (const identity_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(identical_terms(c.a, c.b), c.same);
        EXPECT_EQ(identical_terms(c.b, c.a), c.same);
        EXPECT_EQ(w->undo_index, -6);
    }
    EXPECT_LT(compare_terms(m1, m2), 0);
    // Unlike unification, an identity test must not bind variables to make the terms match.
    EXPECT_TRUE(is_unbound_ref(x));
    EXPECT_TRUE(is_unbound_ref(y));
}

}  // namespace
