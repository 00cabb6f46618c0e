// Variable shunting on hand-built stacks: a reference through a bound
// variable is replaced by the value, so the variable's cell can go; a
// binding that backtracking to a newer choicepoint may undo stays on the
// way, and backtracking then finds the variable unbound again.
#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/block_alloc.h"
#include "engine/code_cells.h"
#include "engine/gc.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "tests/support/collector_fixture.h"

namespace {

class Shunting : public CollectorFixture {
protected:
    // A variable that is the argument of a structure nothing else holds,
    // and a kept holder(Var): only the variable's own cell is reachable.
    term var_in_garbage() {
        term junk = s("junk", {0, num(1), num(2)});
        eaddr cell = compound_addr(junk) + 4;
        cell_at(cell) = global_ref(cell);
        keep(s("holder", {global_ref(cell)}));
        return global_ref(cell);
    }

    term holder_arg() { return cell_at(compound_addr(refs[0]) + 4); }

    eaddr used() const { return w->h - w->heap_start; }
};

TEST_F(Shunting, ReferenceThroughABoundVariableBecomesTheValue) {
    term x = var_in_garbage();
    cell_at(ref_addr(x)) = s("value", {num(7)});
    collect(true);
    // holder/1 and value/1 are left: the variable's cell went with junk/3.
    term arg = holder_arg();
    ASSERT_TRUE(is_struct(arg));
    EXPECT_EQ(struct_functor(arg), functor_word(atom("value"), 1));
    EXPECT_EQ(used(), 16u);
    EXPECT_TRUE(heap_marks_clean());
}

TEST_F(Shunting, ChainsOfBoundVariablesAreFollowedToTheirEnd) {
    // holder(X), X = Y, Y = Z, Z unbound: the holder points at Z.
    term x = var_in_garbage();
    term y = var(), z = var();
    cell_at(ref_addr(x)) = y;
    cell_at(ref_addr(y)) = z;
    keep(z);
    collect(true);
    term arg = holder_arg();
    EXPECT_EQ(arg, refs[1]);
    EXPECT_TRUE(is_unbound_ref(arg));
    EXPECT_EQ(used(), 8u + 4u);
}

TEST_F(Shunting, EnvironmentSlotsAreShuntedToo) {
    term x = var_in_garbage();
    w->ref_count = 0;  // only the slot holds the variable
    eaddr f = w->local_top;
    cell_at(f) = w->e;
    cell_at(f + 4) = w->cp;
    cell_at(f + 8) = x;
    w->e = f;
    w->cp = return_point(1);
    w->local_top = f + 12;
    cell_at(ref_addr(x)) = num(3);
    collect(true);
    EXPECT_EQ(cell_at(f + 8), num(3));
    EXPECT_EQ(used(), 0u);
}

TEST_F(Shunting, BindingAChoicepointMayUndoStaysOnTheWay) {
    term x = var_in_garbage();
    push_choicepoint();
    // Bound after the choicepoint and trailed: backtracking unbinds x while
    // holder(x), older than the choicepoint, survives.
    cell_at(ref_addr(x)) = s("value", {num(7)});
    trail_push(x);
    collect(true);
    term arg = holder_arg();
    ASSERT_TRUE(is_global_ref(arg));
    EXPECT_EQ(struct_functor(deref(arg)), functor_word(atom("value"), 1));
    EXPECT_TRUE(heap_marks_clean());
    pop_choicepoint();
    EXPECT_TRUE(is_unbound_ref(deref(holder_arg())));
    EXPECT_EQ(deref(holder_arg()), holder_arg());
}

TEST_F(Shunting, BindingInTheReferrersOwnSegmentIsPassed) {
    push_choicepoint();
    // Both the holder and the binding are newer than the choicepoint:
    // backtracking to it drops the holder as well.
    term x = var_in_garbage();
    cell_at(ref_addr(x)) = num(5);
    collect(true);
    EXPECT_EQ(holder_arg(), num(5));
}

// Shunting reads the heap eight cells at a time and skips boxes whole: a
// bignum whose digits look like a reference to a bound variable, like an
// unbound attributed variable and like a box header keeps them, wherever
// it lies in a block, and the attributed variable nothing reaches and the
// reference to shunt after it are still found.
TEST_F(Shunting, BoxDigitsThatLookLikeCellsAreLeftAlone) {
    for (unsigned pad = 0; pad < 9; pad++) {
        SCOPED_TRACE(testing::Message() << "pad " << pad);
        w->ref_count = 0;
        w->h = w->heap_start;
        term bound = var();
        cell_at(ref_addr(bound)) = num(42);
        keep(bound);
        for (unsigned i = 0; i < pad; i++) var();
        eaddr first_digit = w->h + 4;
        const uint32_t digits[4] = {global_ref(ref_addr(bound)), attr_ref(first_digit + 4), 0xb000000cu, 7};
        keep(big({digits[0], digits[1], digits[2], digits[3]}));
        term lone = attr_var();
        cell_at(ref_addr(lone) + 4) = num(int32_t(pad));
        keep(s("holder", {bound}));
        for (int round = 0; round < 2; round++) {
            collect(true);
            eaddr box = compound_addr(refs[1]);
            for (unsigned i = 0; i < 4; i++) EXPECT_EQ(cell_at(box + 4 + 4 * i), digits[i]) << "digit " << i;
            unsigned lone_ones = 0;
            for (eaddr p = w->heap_start; p + 12 <= w->h; p += 4)
                if (cell_at(p) == attr_ref(p) && cell_at(p + 4) == num(int32_t(pad))) lone_ones++;
            EXPECT_EQ(lone_ones, 1u);
            EXPECT_EQ(struct_arg(refs[2], 1), num(42));
            EXPECT_TRUE(heap_marks_clean());
        }
    }
}

}  // namespace
