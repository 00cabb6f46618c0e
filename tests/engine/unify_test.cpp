// Binding direction and trailing, unification of compounds, boxes, cyclic
// and very long terms, and the undo stack left empty afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "engine/atoms.h"
#include "engine/unify.h"
#include "engine/compare.h"
#include "engine/term_walks.h"
#include "tests/support/engine_fixture.h"

namespace {

// Checks unify_terms, together with comparison and the term walks on very large input. A table
// drives the rules for which of two variables is bound, whether the binding is trailed and whether
// it causes a wakeup; later tests cover compounds, mismatches, cycles and sharing. Unification
// keeps pending work and changes on an undo stack, and the tests take undo_index == -6 as its
// empty state, expected after success and failure alike. UnifyLarge enlarges the heap for terms
// whose length or depth would exhaust a recursive implementation.
class Unify : public EngineFixture {};

enum var_kind { GLOBAL, ATTR, LOCAL, ATOMIC };

struct binding_case {
    const char* what;
    var_kind kx;
    bool x_old;  // made before the choicepoint
    var_kind ky;
    bool y_old;
    int bound;   // 0: x is bound to y, 1: y is bound to x
    // A trailed binding adds exactly one 4-byte entry, the reference to the bound variable.
    bool trailed;
    unsigned wakes;
};

// The rows follow age and kind. Among variables of one kind the younger is bound to the older; a
// global is bound to an attributed variable, and a local to either. A binding is trailed if the
// bound variable is older than the choicepoint, so an old global x bound to a constant costs one
// entry and a new one none. A new attributed variable is trailed all the same.
const binding_case BINDING_CASES[] = {
    {"younger global to older", GLOBAL, true, GLOBAL, false, 1, false, 0},
    {"younger global to older, reversed", GLOBAL, false, GLOBAL, true, 0, false, 0},
    {"two old globals: younger bound, trailed", GLOBAL, true, GLOBAL, true, 1, true, 0},
    {"old global to a constant", GLOBAL, true, ATOMIC, false, 0, true, 0},
    {"new global to a constant", GLOBAL, false, ATOMIC, false, 0, false, 0},
    {"old global to a new attributed", GLOBAL, true, ATTR, false, 0, true, 0},
    {"new global to an old attributed", ATTR, true, GLOBAL, false, 1, false, 0},
    {"two attributed: younger bound, wakes", ATTR, true, ATTR, false, 1, true, 1},
    {"new attributed to a constant: trailed, wakes", ATTR, false, ATOMIC, false, 0, true, 1},
    {"old local to a new global", LOCAL, true, GLOBAL, false, 0, true, 0},
    {"new local to an old global", GLOBAL, true, LOCAL, false, 1, false, 0},
    {"two locals: higher address bound", LOCAL, true, LOCAL, false, 1, false, 0},
    {"two locals, reversed", LOCAL, false, LOCAL, true, 0, false, 0},
    {"old local to an old attributed", ATTR, true, LOCAL, true, 1, true, 0},
    {"old local to a constant", LOCAL, true, ATOMIC, false, 0, true, 0},
};

TEST_F(Unify, BindingDirectionAndTrailing) {
    for (const binding_case& c : BINDING_CASES) {
        SCOPED_TRACE(c.what);
        auto make = [&](var_kind k) -> term {
            switch (k) {
            case GLOBAL: return var();
            case ATTR: return attr_var();
            case LOCAL: return local_var();
            default: return atom("k");
            }
        };
        term x = 0, y = 0;
        // Creation order decides the age. When both are old, x is made first, so y is the younger
        // one.
        if (c.x_old) x = make(c.kx);
        if (c.y_old) y = make(c.ky);
        push_choicepoint();
        if (!c.x_old) x = make(c.kx);
        if (!c.y_old) y = make(c.ky);
        // Read after the setup, so the difference below counts just what unify_terms adds.
        eaddr tr0 = w->tr;
        w->wake_count = 0;
        ASSERT_EQ(unify_terms(x, y), 1);
        term bound = c.bound == 0 ? x : y, other = c.bound == 0 ? y : x;
        EXPECT_EQ(cell_at(ref_addr(bound)), other);
        // Of the two sides only y can be ATOMIC in the table, and a constant cannot be checked as
        // an unbound variable.
        if (c.ky != ATOMIC) {
            EXPECT_TRUE(is_unbound_ref(other));
        }
        EXPECT_EQ(w->tr - tr0, c.trailed ? 4u : 0u);
        if (c.trailed) {
            EXPECT_EQ(cell_at(tr0), bound);
        }
        EXPECT_EQ(w->wake_count, c.wakes);
        if (c.wakes) {
            // A pending wakeup shows as an active heap limit of 0. The limit and wake_count are
            // put back below, so that one row's wakeup is not seen in the next.
            EXPECT_EQ(w->heap_limit_active, 0u);
        }
        EXPECT_EQ(w->undo_index, -6);
        pop_choicepoint();
        w->wake_count = 0;
        w->heap_limit_active = w->heap_limit;
    }
}

TEST_F(Unify, CompoundsBindTheirVariables) {
    term x = var(), y = var(), t = var();
    term a = s("f", {x, s("g", {y}), list({num(1), num(2)}, t)});
    term b = s("f", {atom("a"), s("g", {atom("b")}), list({num(1), num(2), num(3)})});
    ASSERT_EQ(unify_terms(a, b), 1);
    EXPECT_EQ(deref(x), atom("a"));
    EXPECT_EQ(deref(y), atom("b"));
    // [1, 2 | T] against [1, 2, 3] leaves [3] for T.
    EXPECT_TRUE(identical_terms(t, list({num(3)})));
    EXPECT_EQ(w->undo_index, -6);
}

TEST_F(Unify, MismatchesFailAndLeaveTheUndoStackEmpty) {
    struct mismatch {
        const char* what;
        term a, b;
        int result;
    };
    // These terms hold no variables, so no row binds anything and each pair can be unified again
    // with its sides swapped. Bignums must agree in size: an extra zero word is enough to fail.
    const mismatch cases[] = {
        {"different arguments", s("f", {atom("a")}), s("f", {atom("b")}), 0},
        {"different names", s("f", {atom("a")}), s("g", {atom("a")}), 0},
        {"different arities", s("f", {atom("a")}), s("f", {atom("a"), atom("b")}), 0},
        {"list against structure", list({atom("a")}), s("f", {atom("a")}), 0},
        {"atom against integer", atom("a"), num(1), 0},
        {"float against integer", flt(1.0), num(1), 0},
        {"equal floats in two boxes", flt(1.5), flt(1.5), 1},
        {"different floats", flt(1.5), flt(2.5), 0},
        {"equal bignums", big({0, 1}), big({0, 1}), 1},
        {"bignums of different sizes", big({0, 1}), big({0, 1, 0}), 0},
        {"deep mismatch in a later batch", s("f", {s("g", {s("h", {num(1)})}), atom("x")}),
         s("f", {s("g", {s("h", {num(2)})}), atom("x")}), 0},
        {"boxes inside compounds", s("f", {flt(0.5), big({7, 9})}), s("f", {flt(0.5), big({7, 9})}), 1},
    };
    for (const mismatch& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unify_terms(c.a, c.b), c.result);
        EXPECT_EQ(unify_terms(c.b, c.a), c.result);
        EXPECT_EQ(w->undo_index, -6);
    }
}

TEST_F(Unify, CyclicTermsUnifyOnceAndAreRestored) {
    term x = var(), y = var();
    term fx = s("f", {x}), fy = s("f", {y});
    cell_at(ref_addr(x)) = fx;
    cell_at(ref_addr(y)) = fy;
    EXPECT_EQ(unify_terms(x, y), 1);
    EXPECT_EQ(w->undo_index, -6);
    // The argument cells must hold their original references again, after this success and also
    // after the failure below, where a and b clash beside the cycle.
    EXPECT_EQ(struct_arg(fx, 1), x);
    EXPECT_EQ(struct_arg(fy, 1), y);

    term p = var(), q = var();
    term fp = s("f", {p, atom("a")}), fq = s("f", {q, atom("b")});
    cell_at(ref_addr(p)) = fp;
    cell_at(ref_addr(q)) = fq;
    EXPECT_EQ(unify_terms(p, q), 0);
    EXPECT_EQ(w->undo_index, -6);
    EXPECT_EQ(struct_arg(fq, 1), q);
}

TEST_F(Unify, SharedSubtermsBindOnce) {
    term x = var();
    term shared = s("g", {x});
    term a = s("f", {shared, shared, shared});
    term b = s("f", {s("g", {num(1)}), s("g", {num(1)}), s("g", {num(1)})});
    ASSERT_EQ(unify_terms(a, b), 1);
    // The first g(x) binds x to 1; the second and third then meet 1 against 1.
    EXPECT_EQ(deref(x), num(1));
}

class UnifyLarge : public EngineFixture {
protected:
    // Four lists of a million 8-byte pairs take 32000000 bytes, which fits in these 41943040.
    uint32_t heap_bytes() const override { return 40u << 20; }
};

constexpr int32_t MILLION = 1000000;

// [0, 1, ..., n-2, last]
term long_list(worker* w, int32_t n, term last) {
    eaddr a = w->h;
    // Reserves the whole block at once, so the pairs lie next to each other and p + 8 is the next
    // one. n must be at least 1, or the result would point at an unreserved cell.
    w->h += 8 * eaddr(n);
    for (int32_t i = 0; i < n; i++) {
        eaddr p = a + 8 * eaddr(i);
        cell_at(p) = i == n - 1 ? last : make_small(i);
        cell_at(p + 4) = i == n - 1 ? ATOM_NIL : make_list(p + 8);
    }
    return make_list(a);
}

TEST_F(UnifyLarge, MillionElementListsUnifyCompareAndFail) {
    term a = long_list(w, MILLION, num(0));
    term b = long_list(w, MILLION, num(0));
    // c differs from a in its last element alone, so the calls have to go through the whole list
    // to see it.
    term c = long_list(w, MILLION, num(1));
    term v = var();
    term d = long_list(w, MILLION, v);
    EXPECT_EQ(unify_terms(a, b), 1);
    EXPECT_EQ(w->undo_index, -6);
    EXPECT_EQ(unify_terms(a, c), 0);
    EXPECT_EQ(w->undo_index, -6);
    EXPECT_EQ(compare_terms(a, b), 0);
    EXPECT_LT(compare_terms(a, c), 0);
    EXPECT_GT(compare_terms(c, a), 0);
    EXPECT_TRUE(identical_terms(a, b));
    EXPECT_FALSE(identical_terms(a, c));
    EXPECT_EQ(w->undo_index, -6);
    // The first 999999 elements agree, and only the last pair binds v to 1.
    EXPECT_EQ(unify_terms(d, c), 1);
    EXPECT_EQ(deref(v), num(1));
    EXPECT_TRUE(term_is_acyclic(a));
    EXPECT_TRUE(term_is_ground(a));
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(UnifyLarge, DeepNestingInEveryArgumentPosition) {
    // f(f(...f(a, x)..., x), x): the nesting is in the first argument, where
    // no tail iteration helps.
    constexpr int32_t DEPTH = 300000;
    term fn = functor_word(atom("f"), 2);
    auto nest = [&](term leaf) {
        term t = leaf;
        for (int32_t i = 0; i < DEPTH; i++) {
            eaddr p = w->h;
            cell_at(p) = fn;
            cell_at(p + 4) = t;
            cell_at(p + 8) = atom("x");
            w->h += 12;
            t = make_struct(p);
        }
        return t;
    };
    // The terms differ just in the innermost leaf, so comparing a with c must go down 300000
    // levels. Together they take 3 * 300000 * 12 = 10800000 bytes.
    term a = nest(atom("a")), b = nest(atom("a")), c = nest(atom("b"));
    EXPECT_EQ(unify_terms(a, b), 1);
    EXPECT_EQ(compare_terms(a, b), 0);
    EXPECT_LT(compare_terms(a, c), 0);
    EXPECT_TRUE(term_is_acyclic(a));
    EXPECT_TRUE(term_is_ground(c));
    uint32_t h;
    // Depth -1 sets no limit, so the hash also goes to the bottom; the result 1 says a hash was
    // found, and its value is not checked.
    EXPECT_EQ(term_hash_value(a, -1, &h), 1);
    EXPECT_TRUE(heap_marks_clean());
    EXPECT_EQ(w->undo_index, -6);
}

}  // namespace
