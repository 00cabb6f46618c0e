// The check of indexical code at installation: sound programs of each
// control form pass, and each kind of fault a program can carry is
// refused with its reason; random programs never take the check out of
// its arrays.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "resources/fincon/fd_code_check.h"

namespace {

// These five builders keep a program readable as a flat list of items. The number goes into the
// second field, and only atom() fills the third. A jump label counts items from 0, operands
// included, so an instruction with one operand takes up two positions.
fd_code_item I(int64_t n) { return {ITEM_INTEGER, n, 0}; }
fd_code_item L(int64_t n) { return {ITEM_LABEL, n, 0}; }
fd_code_item T(int64_t n) { return {ITEM_TERM_LITERAL, n, 0}; }
fd_code_item D(int64_t n) { return {ITEM_SET_LITERAL, n, 0}; }
fd_code_item H(int64_t n) { return {ITEM_TABLE_LITERAL, n, 0}; }
fd_code_item atom(fd_word w) { return {ITEM_ATOM, 0, w}; }

// In the sound case program item 4 is the OP_PUSH_ALL that opens the branch, and its L(6) names
// the OP_TELL_IN where the code goes on after the return.
const int64_t case_targets[] = {4};
// Item 7 of that same program is the operand of the OP_TELL_IN at item 6, so a table leading there
// must be refused.
const int64_t bad_targets[] = {7};
// T, D and H operands are positions in this table, so a new entry belongs at the end, with
// LITERALS raised to match.
const fd_literal_info literals[] = {
    {LIT_CONSTANT, fd_small(3), nullptr, 0},  // 0: the value 3
    {LIT_SET, 0, nullptr, 0},                 // 1: a set
    {LIT_TABLE, 0, case_targets, 1},          // 2: a key table to 4
    {LIT_CONSTANT, FD_NIL, nullptr, 0},       // 3: []
    {LIT_TABLE, 0, bad_targets, 1},           // 4: a key table into an instruction
};
constexpr unsigned LITERALS = 5;

// Gives null for sound code and the reason text otherwise. The default arity of 2 makes 0 and 1
// the valid argument and variable numbers, which the rows at the arity limit rely on.
const char* check(const std::vector<fd_code_item>& code, unsigned arity = 2, const fd_literal_info* lits = literals,
                  unsigned count = LITERALS) {
    // The extra slot keeps both work arrays non-empty even when the code is empty. The shapes
    // array has one row of FD_STACK_DEPTH bytes for each slot.
    std::vector<fd_check_slot> slots(code.size() + 1);
    std::vector<uint8_t> shapes((code.size() + 1) * FD_STACK_DEPTH);
    return fd_check_code(code.data(), unsigned(code.size()), lits, count, arity, slots.data(), shapes.data());
}

std::vector<fd_code_item> repeat(fd_code_item item, unsigned n, std::vector<fd_code_item> tail) {
    std::vector<fd_code_item> code(n, item);
    code.insert(code.end(), tail.begin(), tail.end());
    return code;
}

TEST(FdCodeCheck, SoundPrograms) {
    struct row {
        const char* name;
        std::vector<fd_code_item> code;
    } rows[] = {
        {"x in min(y)..max(y)", {I(OP_MIN_1), I(OP_MAX_1), I(OP_TELL_RANGE), I(0)}},
        {"x in dom(y) + 3", {I(OP_SET_1), I(OP_PUSH), T(0), I(OP_SHIFT_UP), I(OP_TELL_IN), I(1)}},
        {"x in a set literal", {I(OP_PUSH), D(1), I(OP_SET_0), I(OP_INTERSECT), I(OP_TELL_IN), I(0)}},
        {"x \\= the argument", {I(OP_ARG), I(1), I(OP_TELL_NOT_VALUE), I(0)}},
        {"ask with [] pushed", {I(OP_PUSH), atom(FD_NIL), I(OP_ASK_NOT_IN)}},
        {"union over dom(y)",
         {I(OP_SET_1), I(OP_UNION_START), L(9), I(OP_LOCAL), I(0), I(OP_VALUE_SET), I(OP_UNION_NEXT), I(0), L(3),
          I(OP_TELL_IN), I(0)}},
        {"case on the argument",
         {I(OP_ARG_0), I(OP_CASE), H(2), L(6), I(OP_PUSH_ALL), I(OP_RETURN), I(OP_TELL_IN), I(0)}},
        {"branch on emptiness", {I(OP_SET_1), I(OP_IF_EMPTY), L(4), I(OP_PUSH_ALL), I(OP_TELL_IN), I(0)}},
        {"245 values", repeat(I(OP_MIN_0), FD_STACK_DEPTH, {I(OP_END)})},
    };
    // The last row fills the stack to exactly FD_STACK_DEPTH. Its partner among the faults pushes
    // one value more, and the two together pin the limit.
    for (const row& r : rows) {
        const char* e = check(r.code);
        EXPECT_EQ(e, nullptr) << r.name << ": " << (e ? e : "");
    }
}

// Most rows spoil a single thing. In "paths that disagree" the jump to item 5 skips two pushes
// where the sound branch program skips one, so the paths meet with different depths. In "jump into
// an instruction" label 4 is the operand of the OP_TELL_IN at item 3.
TEST(FdCodeCheck, FaultsAreRefused) {
    struct row {
        const char* name;
        std::vector<fd_code_item> code;
        const char* reason;
    } rows[] = {
        {"no code", {}, "no code"},
        {"opcode 80", {I(80)}, "no opcode"},
        {"a label as opcode", {L(0)}, "no opcode"},
        {"cut short", {I(OP_TELL_IN)}, "cut short"},
        {"runs off the end", {I(OP_MIN_1)}, "leaves the code"},
        {"jump into an instruction", {I(OP_SET_1), I(OP_IF_EMPTY), L(4), I(OP_TELL_IN), I(0)}, "enters"},
        {"label beyond the code", {I(OP_SET_1), I(OP_IF_EMPTY), L(40), I(OP_TELL_IN), I(0)}, "outside"},
        {"local 128", {I(OP_LOCAL), I(128), I(OP_END)}, "local"},
        {"argument = arity", {I(OP_ARG), I(2), I(OP_END)}, "arity"},
        {"variable = arity", {I(OP_MIN), I(2), I(OP_END)}, "arity"},
        {"fixed variable = arity", {I(OP_SET_2), I(OP_END)}, "arity"},
        {"literal beyond the table", {I(OP_PUSH), T(9), I(OP_END)}, "constant"},
        {"set literal naming a value", {I(OP_PUSH), D(0), I(OP_END)}, "constant"},
        {"pushing an atom", {I(OP_PUSH), atom(0xa0000000 | 77 << 2), I(OP_END)}, "constant"},
        {"multiplying by []", {I(OP_MIN_1), I(OP_MUL_C), T(3), I(OP_TELL_VALUE), I(0)}, "no domain value"},
        {"case on a constant table", {I(OP_ARG_0), I(OP_CASE), H(0), L(6), I(OP_END)}, "key table"},
        {"too few values", {I(OP_MIN_1), I(OP_ADD), I(OP_END)}, "more values"},
        {"a set told as a value", {I(OP_SET_1), I(OP_TELL_VALUE), I(0)}, "wrong kind"},
        {"246 values", repeat(I(OP_MIN_0), FD_STACK_DEPTH + 1, {I(OP_END)}), "deeper"},
        {"paths that disagree", {I(OP_SET_1), I(OP_IF_EMPTY), L(5), I(OP_PUSH_ALL), I(OP_PUSH_ALL), I(OP_TELL_IN), I(0)},
         "different stacks"},
        {"union label not after its next step",
         {I(OP_SET_1), I(OP_UNION_START), L(3), I(OP_TELL_IN), I(0)}, "does not follow"},
        {"union over a value", {I(OP_MIN_1), I(OP_UNION_START), L(3), I(OP_END)}, "no set"},
        {"return outside a case", {I(OP_PUSH_ALL), I(OP_PUSH_ALL), I(OP_RETURN), I(OP_END)}, "wrong kind"},
        {"case target inside an instruction",
         {I(OP_ARG_0), I(OP_CASE), H(4), L(6), I(OP_PUSH_ALL), I(OP_RETURN), I(OP_TELL_IN), I(0)}, "enters"},
        {"branch that eats its return address",
         {I(OP_ARG_0), I(OP_CASE), H(2), L(6), I(OP_PUSH_ALL), I(OP_UNION), I(OP_TELL_IN), I(0)}, "wrong kind"},
    };
    for (const row& r : rows) {
        const char* e = check(r.code);
        // A null reason must stop the test here, because the next line builds a std::string from
        // it.
        ASSERT_NE(e, nullptr) << r.name;
        // The reason need only contain the row's words, so the full message may be reworded around
        // them.
        EXPECT_NE(std::string(e).find(r.reason), std::string::npos) << r.name << ": " << e;
    }
    // The program refers to no literal at all, yet a bad entry in the table is enough to have it
    // refused.
    const fd_literal_info bad[] = {{LIT_BAD, 0, nullptr, 0}};
    EXPECT_NE(check({I(OP_END)}, 2, bad, 1), nullptr);
}

TEST(FdCodeCheck, RandomProgramsStayInBounds) {
    // The fixed seed gives the same programs on each run with the same library, so a failure can
    // be repeated.
    std::mt19937 rng(32);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 5000; round++) {
        std::vector<fd_code_item> code(size_t(pick(1, 24)));
        for (auto& item : code) {
            // The ranges overstep on purpose: labels run from -2 to 30 for at most 24 items, and
            // literal numbers reach 5 and 6 for a table of five. Both ends of pick are inclusive,
            // so the default branch is taken two times in six.
            switch (pick(0, 5)) {
            case 0: item = L(pick(-2, 30)); break;
            case 1: item = T(pick(-1, 6)); break;
            case 2: item = H(pick(0, 5)); break;
            case 3: item = D(pick(0, 5)); break;
            default: item = I(pick(-1, 81)); break;
            }
        }
        // The verdict is ignored, since a random program may be sound or not. What is tested is
        // that the call returns without leaving its arrays.
        check(code, unsigned(pick(0, 3)));
    }
}

}  // namespace
