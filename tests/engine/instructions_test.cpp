// Single instructions run by the emulator: jumps, the inline tests and
// their branch rules, inline number boxes, and the first-argument lengths
// the clause index relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/code_cells.h"
#include "engine/emulator.h"
#include "engine/instructions.h"
#include "engine/block_alloc.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr uint16_t XR(unsigned n) { return uint16_t(192 + 4 * n); }

int test_result = 0;
int fixed_test(term, term, term) { return test_result; }
int compare_result(term, int32_t) { return test_result; }

class InstructionTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_special_code();
        choice_ptr(w->b)->alternative = query_cell;
    }
    int run(const std::vector<uint16_t>& code) {
        w->cp = place(code);
        return emulate(w, EMULATE_CONTINUE, 0);
    }
    static void put32(std::vector<uint16_t>& c, uint32_t v) {
        c.push_back(uint16_t(v));
        c.push_back(uint16_t(v >> 16));
    }
};

TEST(InstructionWords, FirstArgumentLengths) {
    struct { unsigned op; unsigned len; } cases[] = {
        {OP_GET_CONSTANT_X0_PAD, 4}, {OP_GET_STRUCTURE_X0_PAD, 4}, {OP_GET_CONSTANT_X0, 3},
        {OP_GET_STRUCTURE_X0, 3},    {OP_GET_NIL_X0, 1},           {OP_GET_LIST_X0, 1},
        {OP_GET_LARGE_X0, 0},        {OP_OP_148_GET_LARGE_X0_PAD, 0}, {OP_PROCEED, 0},
    };
    for (auto& c : cases) EXPECT_EQ(first_arg_instruction_length(instruction_word(c.op)), c.len) << c.op;
    EXPECT_EQ(first_arg_instruction_length(instruction_word(OP_GET_NIL_X0) + 1), 0u);
}

TEST_F(InstructionTest, JumpCountsFromItsOperand) {
    // jump +3 lands past the first exit on a backward jump -3, which lands
    // on that exit.
    std::vector<uint16_t> c = {2 * OP_JUMP, 3, 2 * OP_EXIT_EMULATOR, 7, 2 * OP_JUMP, uint16_t(-3)};
    EXPECT_EQ(run(c), 7);
    // Both exit forms leave alike.
    EXPECT_EQ(run({2 * OP_OP_143_EXIT_EMULATOR, 7}), 7);
}

TEST_F(InstructionTest, InlineTestsBranchOrFail) {
    eaddr label = space_addr(block_alloc(4));
    blocks.push_back({label, 4});
    struct { unsigned op; int result; int want; } cases[] = {
        // test_one_arg: > 0 next, otherwise the label.
        {OP_TEST_ONE_ARG, 1, 1}, {OP_TEST_ONE_ARG, 0, 2}, {OP_TEST_ONE_ARG, -1, 2},
        // test_two_args and compare_x_int: 1 next, 0 label, other fail.
        {OP_TEST_TWO_ARGS, 1, 1}, {OP_TEST_TWO_ARGS, 0, 2}, {OP_TEST_TWO_ARGS, -1, 0},
        {OP_COMPARE_X_INT, 1, 1}, {OP_COMPARE_X_INT, 0, 2}, {OP_COMPARE_X_INT, 2, 0},
    };
    for (auto& t : cases) {
        std::vector<uint16_t> c = {uint16_t(2 * t.op), XR(0)};
        if (t.op == OP_TEST_TWO_ARGS) c.push_back(XR(1));
        if (t.op == OP_COMPARE_X_INT) put32(c, 3);
        put32(c, t.op == OP_COMPARE_X_INT ? fn_handle_of(compare_result) : fn_handle_of(fixed_test));
        put32(c, label);
        c.insert(c.end(), {2 * OP_EXIT_EMULATOR, 1, 2 * OP_EXIT_EMULATOR, 2});
        eaddr code = place(c);
        cell_at(label) = code + eaddr(2 * (c.size() - 2));
        test_result = t.result;
        w->cp = code;
        w->x[0] = w->x[1] = make_small(0);
        EXPECT_EQ(emulate(w, EMULATE_CONTINUE, 0), t.want) << t.op << " " << t.result;
        choice_ptr(w->b)->alternative = query_cell;
    }
}

TEST_F(InstructionTest, InlineBoxesMatchByPayload) {
    // A float box in code: header, two payload words, no trailer.
    double d = 2.5;
    uint32_t bits[2];
    memcpy(bits, &d, 8);
    std::vector<uint16_t> box;
    put32(box, FLOAT_HEADER);
    put32(box, bits[0]);
    put32(box, bits[1]);
    eaddr code = place(box);
    const uint16_t* b = space_ptr<uint16_t>(code);
    EXPECT_EQ(box_halfwords(b), 6u);
    EXPECT_EQ(unify_inline_box(w, flt(2.5), b), 1);
    EXPECT_EQ(unify_inline_box(w, flt(3.5), b), 0);
    EXPECT_EQ(unify_inline_box(w, num(2), b), 0);
    term v = var();
    EXPECT_EQ(unify_inline_box(w, v, b), 1);
    term t = deref(v);
    ASSERT_TRUE(is_struct(t));
    EXPECT_EQ(cell_at(compound_addr(t) + 12), FLOAT_HEADER);  // trailer on the heap copy

    // get_large_x0 in read mode compares and can fail; exit codes tell.
    std::vector<uint16_t> c = {2 * OP_GET_LARGE_X0};
    c.insert(c.end(), box.begin(), box.end());
    c.insert(c.end(), {2 * OP_EXIT_EMULATOR, 4});
    w->x[0] = flt(2.5);
    EXPECT_EQ(run(c), 4);
    w->x[0] = flt(1.0);
    EXPECT_EQ(run(c), 0);  // failed into the query cell
}

}  // namespace
