// The dynamic evaluator, the calling protocol of the evaluable functions
// (results with and without a heap request, error reporting) and the integer
// functions, over the small-integer boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/term_builtins.h"
#include "builtins/arith.h"
#include "builtins/compare_inline.h"
#include "engine/inline_ops.h"
#include "engine/instructions.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/unify.h"
#include "tests/builtins/arith_test_terms.h"

using arith_test::show;

// Adds nothing to the shared fixture, which supplies the reader rd, the engine state w, the
// request req and check; it gives the tests their suite name.
class ArithTest : public arith_test::ArithFixture {};

using arith_test::case_row;

TEST_F(ArithTest, IntegerFunctionsAtTheBoundaries) {
    // Small integers run from -33554432 to 33554431, so most rows step just over an edge, where
    // the result must become a bignum. 33554431 + 1 is the first value that no longer fits. Other
    // rows go the other way: (1 << 40) - (1 << 40) must shrink back to a plain 0.
    const case_row rows[] = {
        {"33554431 + 1", "33554432"},
        {"-(-33554432)", "33554432"},
        {"-33554432 - 1", "-33554433"},
        {"-33554432 + 0", "-33554432"},
        {"33554431 + -33554432", "-1"},
        {"33554431 * 2", "67108862"},
        {"-33554432 * -1", "33554432"},
        {"33554431 * 33554431", "1125899839733761"},
        {"-33554432 // -1", "33554432"},
        {"-33554432 mod -1", "0"},
        {"(1 << 62) * (1 << 62)", "21267647932558653966460912964485513216"},
        {"(1 << 40) - (1 << 40)", "0"},
        {"(1 << 40) * 0", "0"},
        {"2.5 + 1", "3.5"},
        {"-(1 << 40)", "-1099511627776"},
        {"-(2.5)", "-2.5"},
        {"+(2.5)", "2.5"},
        {"+(1 << 40)", "1099511627776"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected, r.compiled);
}

TEST_F(ArithTest, DivisionAndRemainder) {
    // Division cuts toward zero and the remainder takes the sign of the dividend: -7 // 2 is -3
    // and -7 mod 2 is -1. The third string, where given, is passed to check as the compiled
    // result: evaluation cuts 7.9 to 7, while compiled code reports error 1025. 7 // 0.5 fails as
    // a division by zero because 0.5 is cut to 0 first. The / operator gives a float even for 4 /
    // 2.
    const case_row rows[] = {
        {"7 // 2", "3"},
        {"-7 // 2", "-3"},
        {"7 mod -2", "1"},
        {"-7 mod 2", "-1"},
        {"7 // 0", "error 770 culprit 0"},
        {"7 mod 0", "error 770 culprit 0"},
        {"7.5 // 0", "error 770 culprit 0", "error 1025 culprit 7.5"},
        {"(1 << 40) // 0", "error 770 culprit 0"},
        {"7.9 // 2", "3", "error 1025 culprit 7.9"},
        {"7 // 0.5", "error 770 culprit 0", "error 1025 culprit 0.5"},
        {"inf // 2", "error 771 culprit inf", "error 1025 culprit inf"},
        {"7.0 mod 2", "1", "error 1025 culprit 7.0"},
        {"(1 << 64) // (1 << 32)", "4294967296"},
        {"-((1 << 40) + 1) // 2", "-549755813888"},
        {"-((1 << 40) + 1) mod 2", "-1"},
        {"1 / 0", "inf"},
        {"-1 / 0", "-inf"},
        {"0 / 0", "nan"},
        {"7 / 2", "3.5"},
        {"4 / 2", "2.0"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected, r.compiled);
}

TEST_F(ArithTest, BitsAndShifts) {
    // A negative count shifts the other way, so 8 >> -1 is 16. Right shifts round down: -5 >> 1 is
    // -3, and a negative number ends at -1, not 0. A huge left shift is refused with error 5,
    // except for 0, which stays 0. The count -2147483648 is there because its negation does not
    // fit in 32 bits.
    const case_row rows[] = {
        {"1 >> 40", "0"},
        {"-1 >> 40", "-1"},
        {"-5 >> 1", "-3"},
        {"1 << -3", "0"},
        {"8 >> -1", "16"},
        {"1 << 4", "16"},
        {"1 << 30", "1073741824"},
        {"33554431 << 1", "67108862"},
        {"-33554432 << 37", "-4611686018427387904"},
        {"1 << 100", "1267650600228229401496703205376"},
        {"(1 << 100) >> 100", "1"},
        {"-1 >> 100", "-1"},
        {"1 << (1 << 40)", "error 1027 culprit 1099511627776"},
        {"1 << 2147483647", "error 5 culprit 1"},
        {"0 << 2147483647", "0"},
        {"1 >> -2147483648", "error 5 culprit 1"},
        {"5.9 << 1", "10", "error 1025 culprit 5.9"},
        {"1 << 2.9", "4", "error 1025 culprit 2.9"},
        {"16 >> 2.0", "4", "error 1025 culprit 2.0"},
        {"\\ 2.5", "-3", "error 1025 culprit 2.5"},
        {"5.0 # 3", "6", "error 1025 culprit 5.0"},
        {"\\ 5", "-6"},
        {"\\ -33554432", "33554431"},
        {"\\ (1 << 40)", "-1099511627777"},
        {"5 # 3", "6"},
        {"12 /\\ 10", "8"},
        {"12 \\/ 3", "15"},
        {"-(1 << 40) /\\ 65535", "0"},
        {"-1 \\/ (1 << 40)", "-1"},
        {"12.7 /\\ 10", "8", "error 1025 culprit 12.7"},
        {"12 \\/ 3.5", "15", "error 1025 culprit 3.5"},
        {"msb(8.5)", "3", "error 1025 culprit 8.5"},
        {"msb(1)", "0"},
        {"msb(33554431)", "24"},
        {"msb(0)", "error 1026 culprit 0"},
        {"msb(-5)", "error 1026 culprit -5"},
        {"msb(1 << 100)", "100"},
        {"msb(-(1 << 100))", "error 1026 culprit -1267650600228229401496703205376"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected, r.compiled);
}

TEST_F(ArithTest, ConversionsAbsMinMaxGcd) {
    // integer cuts toward zero, so 33554431.9 and -33554432.5 still give small integers. With
    // mixed operands min and max answer in floating point, which is why min(1, 2.0) is 1.0. gcd is
    // not negative even for negative operands, and gcd(-33554432, 0) therefore leaves the small
    // range.
    const case_row rows[] = {
        {"integer(2.7)", "2"},
        {"integer(-2.7)", "-2"},
        {"integer(33554431.9)", "33554431"},
        {"integer(-33554432.5)", "-33554432"},
        {"integer(1.0e10)", "10000000000"},
        {"integer(inf)", "error 771 culprit inf"},
        {"integer(nan)", "error 771 culprit nan"},
        {"integer(1 << 40)", "1099511627776"},
        {"float(3)", "3.0"},
        {"float(1 << 40)", "1099511627776.0"},
        {"float(2.5)", "2.5"},
        {"abs(-33554432)", "33554432"},
        {"abs(-0.0)", "0.0"},
        {"abs(-2.5)", "2.5"},
        {"abs(-(1 << 40))", "1099511627776"},
        {"abs(nan)", "nan"},
        {"max(1, 2.0)", "2.0"},
        {"min(1, 2.0)", "1.0"},
        {"max(2, 1)", "2"},
        {"min(-33554432, 33554431)", "-33554432"},
        {"max(1 << 40, 3)", "1099511627776"},
        {"min(-(1 << 40), 3)", "-1099511627776"},
        {"max(-(1 << 40), 3)", "3"},
        {"min(1 << 40, 1 << 41)", "1099511627776"},
        {"gcd(-12, 18)", "6"},
        {"gcd(0, -5)", "5"},
        {"gcd(0, 0)", "0"},
        {"gcd(-33554432, 0)", "33554432"},
        {"gcd(-33554432, 6)", "2"},
        {"gcd(12.5, 18)", "6", "error 1025 culprit 12.5"},
        {"gcd((1 << 40) * 6, (1 << 40) * 9)", "3298534883328"},
        {"gcd(1 << 40, 12)", "4"},
        {"gcd(inf, 2)", "error 771 culprit inf", "error 1025 culprit inf"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected, r.compiled);
}

TEST_F(ArithTest, OperandErrorsAndLists) {
    // A list of one element stands for that element, but an unbound variable inside it gives error
    // 1538, where a bare variable gives error 0. The last row multiplies by 0 because the value of
    // 'IF FUNCTION' depends on the choicepoint stack; the row shows only that the atom evaluates
    // to a number.
    const case_row rows[] = {
        {"foo", "error 1538 culprit foo"},
        {"[1+2]", "3"},
        {"[1,2]", "error 1538 culprit [1,2]"},
        {"Y", "error 0 culprit _"},
        {"[Z]", "error 1538 culprit _"},
        {"1 + foo*2", "error 1538 culprit foo"},
        {"1 + V", "error 0 culprit _"},
        {"f(1) + 2", "error 1538 culprit f(1)"},
        {"1 + [2]", "3"},
        {"'IF FUNCTION' * 0", "0"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected, r.compiled);
}

TEST_F(ArithTest, ErrorOfANestedFunctionNamesTheOutermostGoal) {
    // The failure happens inside foo * 2, while arith_add evaluates its second operand. X0 must
    // nevertheless hold the whole addition, and X2 the operand at fault.
    term e = rd.read("1 + foo * 2");
    w->eval_context = 0;
    EXPECT_EQ(arith_add(struct_arg(e, 1), struct_arg(e, 2), &req), 0u);
    EXPECT_EQ(show(w->x[0]), "$eval(+(1,*(foo,2)))");
    EXPECT_EQ(w->x[1], make_small(1));
    EXPECT_EQ(show(w->x[2]), "foo");
    EXPECT_EQ(error_state.code, ERR_NOT_A_NUMBER);
    EXPECT_STREQ(error_state.text, "");

    // Without a request the error is only recorded: X0 is left alone.
    w->x[0] = ATOM_NIL;
    EXPECT_EQ(arith_add(struct_arg(e, 1), struct_arg(e, 2), nullptr), 0u);
    EXPECT_EQ(w->x[0], ATOM_NIL);
    EXPECT_EQ(error_state.code, ERR_NOT_A_NUMBER);
}

// These forms take the second operand as a plain C integer, not a term. The error goal must show
// it as a term all the same, so that it reads like the goal of the general form.
TEST_F(ArithTest, IntegerOperandFormsNameTheGoalWithTheSmallInteger) {
    term a = rd.read("7");
    w->eval_context = 0;
    EXPECT_EQ(arith_intdiv_int(a, 0, &req), 0u);
    EXPECT_EQ(show(w->x[0]), "$eval(//(7,0))");
    EXPECT_EQ(show(w->x[2]), "0");
    EXPECT_EQ(error_state.code, ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(show(arith_shl_int(make_small(1), 40, &req)), "1099511627776");
    EXPECT_EQ(show(arith_add_int(make_small(SMALL_MAX), 1, &req)), "33554432");
}

// The small fast paths, and the integer-operand forms, against 64-bit
// arithmetic over every pair of boundary values.
TEST_F(ArithTest, SmallFastPathsMatchWideArithmetic) {
    // 46341 is the smallest integer whose square, 2147488281, exceeds the signed 32-bit range, so
    // it catches a product computed too narrowly. The largest product here, SMALL_MIN squared, is
    // 2 to the power 50 and fits in 64 bits, so the expected values are exact.
    const int64_t values[] = {SMALL_MIN, SMALL_MIN + 1, -46341, -7, -2, -1, 0, 1, 2, 7, 46341, SMALL_MAX - 1, SMALL_MAX};
    // Pairs the general function with the one that takes a C integer, so that both are held to the
    // same expected text.
    struct op {
        const char* name;
        arith2_fn two;
        arith_int_fn with_int;
    };
    const op ops[] = {
        {"+", arith_add, arith_add_int}, {"-", arith_sub, arith_sub_int}, {"*", arith_mul, arith_mul_int},
        {"//", arith_intdiv, arith_intdiv_int}, {"mod", arith_mod, arith_mod_int},
        {"#", arith_xor, arith_xor_int}, {"/\\", arith_and, arith_and_int}, {"\\/", arith_or, arith_or_int},
        {"min", arith_min, arith_min_int}, {"max", arith_max, arith_max_int},
    };
    for (const op& o : ops) {
        for (int64_t a : values) {
            for (int64_t b : values) {
                std::string expected;
                std::string name = o.name;
                // Zero divisors are sorted out first, because a / b and a % b in C++ are undefined
                // for them. For the rest, C++ truncates the way the tested functions do.
                if ((name == "//" || name == "mod") && b == 0) expected = "error 770 culprit 0";
                else if (name == "+") expected = std::to_string(a + b);
                else if (name == "-") expected = std::to_string(a - b);
                else if (name == "*") expected = std::to_string(a * b);
                else if (name == "//") expected = std::to_string(a / b);
                else if (name == "mod") expected = std::to_string(a % b);
                else if (name == "#") expected = std::to_string(a ^ b);
                else if (name == "/\\") expected = std::to_string(a & b);
                else if (name == "\\/") expected = std::to_string(a | b);
                else if (name == "min") expected = std::to_string(a < b ? a : b);
                else expected = std::to_string(a > b ? a : b);
                // Results made without a request go to the scratch area, so it is reset before
                // each evaluation.
                w->eval_context = 0;
                term r = o.two(make_small(int32_t(a)), make_small(int32_t(b)), nullptr);
                std::string got = r ? show(r) : arith_test::show_error();
                EXPECT_EQ(got, expected) << a << " " << name << " " << b;
                w->eval_context = 0;
                r = o.with_int(make_small(int32_t(a)), int32_t(b), &req);
                // With a request the culprit is read from X2. Without one X is left alone, so the
                // line above uses show_error instead.
                got = r ? show(r) : "error " + std::to_string(error_state.code) + " culprit " + show(w->x[2]);
                EXPECT_EQ(got, expected) << a << " " << name << " " << b << " (integer operand)";
            }
        }
    }
    for (int64_t a : values) {
        // Counts to 37 on both sides pass the 32-bit width, where a shift done in 32 bits would be
        // undefined.
        for (int64_t n = -37; n <= 37; n++) {
            // Left shifts are written as products, since shifting a negative number left was
            // undefined before C++20. For -7 and n = -1 the expected value is -7 >> 1 = -4. From
            // 32 places on only the sign is left, -1 or 0.
            int64_t left = n >= 0 ? a * (int64_t(1) << n) : (-n >= 32 ? (a < 0 ? -1 : 0) : a >> -n);
            int64_t right = n >= 0 ? (n >= 32 ? (a < 0 ? -1 : 0) : a >> n) : a * (int64_t(1) << -n);
            w->eval_context = 0;
            EXPECT_EQ(show(arith_shl(make_small(int32_t(a)), make_small(int32_t(n)), nullptr)), std::to_string(left))
                << a << " << " << n;
            EXPECT_EQ(show(arith_shr_int(make_small(int32_t(a)), int32_t(n), &req)), std::to_string(right))
                << a << " >> " << n;
        }
        w->eval_context = 0;
        // For SMALL_MIN, negation and absolute value both give 33554432, one more than a small
        // integer can hold.
        EXPECT_EQ(show(arith_neg(make_small(int32_t(a)), nullptr)), std::to_string(-a));
        EXPECT_EQ(show(arith_abs(make_small(int32_t(a)), nullptr)), std::to_string(a < 0 ? -a : a));
        EXPECT_EQ(show(arith_not(make_small(int32_t(a)), nullptr)), std::to_string(~a));
    }
}

TEST_F(ArithTest, SmallArithmeticAllocatesNothing) {
    // By hand: 1 + 6 - 4 is 3, 3 // 2 is 1, and 1 mod 7 is 1. Then 1 + 3 - 5 + 16 + 3 gives 18.
    term e = rd.read("(1 + 2 * 3 - 4) // 2 mod 7 + max(3, -33554432) - abs(-5) + (1 << 4) + msb(8)");
    // The heap top is noted after the term has been read, so the term's own cells do not count as
    // allocation by the evaluator.
    eaddr h = w->h;
    w->eval_context = 0;
    term v;
    ASSERT_TRUE(eval_operand(e, &v));
    EXPECT_EQ(v, make_small(18));
    EXPECT_EQ(w->h, h);
    EXPECT_EQ(w->eval_context, 0u) << "the scratch area was not touched";
    EXPECT_EQ(arith_add(make_small(1), make_small(2), &req), make_small(3));
    EXPECT_EQ(w->h, h);
}

TEST_F(ArithTest, BoxResultsGoToTheScratchAreaWithoutARequest) {
    term e = rd.read("max(1 << 40, 3)");
    eaddr h = w->h;
    w->eval_context = 0;
    term v = eval_arith(e);
    ASSERT_TRUE(is_bignum_term(v));
    EXPECT_EQ(w->h, h) << "nothing on the global stack";
    // A nonzero eval_context shows that the scratch area was used, the opposite of what the
    // small-integer test expects.
    EXPECT_NE(w->eval_context, 0u);

    // The same nested bignum returned to compiled code lies on the heap.
    w->eval_context = 0;
    term r = arith_max(struct_arg(e, 1), struct_arg(e, 2), &req);
    ASSERT_TRUE(is_bignum_term(r));
    // The box must lie between the old and the new heap top, so it was built during this call.
    EXPECT_GE(compound_addr(r), h);
    EXPECT_LT(compound_addr(r), w->h);
    EXPECT_EQ(show(r), "1099511627776");
}

TEST_F(ArithTest, OperandBoxesAreCopiedWithARequest) {
    term big = arith_test::int_term(int64_t(1) << 40);
    term flt = arith_test::float_term(2.5);
    eaddr h = w->h;
    // These functions return the value 1 << 40 unchanged, so they could hand back the operand
    // itself. They may do so only without a request; with one, the result must be a new box at or
    // above the old heap top.
    arith1_fn copying[] = {arith_plus1, arith_integer, arith_abs};
    for (arith1_fn f : copying) {
        term r = f(big, &req);
        EXPECT_NE(r, big);
        EXPECT_GE(compound_addr(r), h);
        EXPECT_EQ(show(r), "1099511627776");
        EXPECT_EQ(f(big, nullptr), big) << "without a request the operand itself";
    }
    term r = arith_float(flt, &req);
    EXPECT_NE(r, flt);
    EXPECT_EQ(show(r), "2.5");
    EXPECT_EQ(arith_float(flt, nullptr), flt);
    // max picks the operand big here, and gcd with 0 has its value, so the copying rule applies to
    // both of them too.
    EXPECT_NE(arith_max(big, make_small(0), &req), big);
    EXPECT_EQ(arith_max(big, make_small(0), nullptr), big);
    EXPECT_NE(arith_gcd(big, make_small(0), &req), big);
}

TEST_F(ArithTest, DeepExpressionsAreRefusedNotOverflowed) {
    // ((1 + 1) + 1) + ... built iteratively.
    auto chain = [&](unsigned depth) {
        // Each round wraps the term as the left operand of another +, so the depth equals the
        // number of rounds and the value is depth + 1. A loop builds it so that the test itself
        // does not recurse.
        term t = make_small(1);
        for (unsigned i = 0; i < depth; i++) t = arith_test::compound("+", {t, make_small(1)});
        return t;
    };
    term shallow = chain(1000);
    term v;
    w->eval_context = 0;
    ASSERT_TRUE(eval_operand(shallow, &v));
    EXPECT_EQ(v, make_small(1001));

    term deep = chain(200000);
    w->eval_context = 0;
    // The evaluator must give up with a resource error at this depth instead of exhausting the C
    // stack.
    EXPECT_FALSE(eval_operand(deep, &v));
    EXPECT_EQ(error_state.code, ERR_RESOURCE);
    EXPECT_STREQ(error_state.text, eval_too_deep_text);

    // The evaluator is usable again afterwards.
    w->eval_context = 0;
    // A depth count left over from the refused term would make this one fail as well.
    ASSERT_TRUE(eval_operand(shallow, &v));
    EXPECT_EQ(v, make_small(1001));
}

TEST_F(ArithTest, IfFunctionNamesTheCurrentChoicepoint) {
    EXPECT_EQ(arith_if_function(&req), choice_level(w, w->b));
    push_choicepoint();
    // The level is taken after the push, so it must name the new choicepoint. It is a small
    // integer that choice_of_level turns back into the address.
    term level = arith_if_function(nullptr);
    EXPECT_TRUE(is_small(level));
    EXPECT_EQ(choice_of_level(w, level), w->b);
    // The level counts in steps of 4 from the end of the choicepoint stack: with w->b 64 below
    // choice_end it is 16.
    EXPECT_EQ(small_value(level), int32_t((w->choice_end - w->b) / 4));
    // Undoes the push, so the stack is left as the test found it.
    pop_choicepoint();
}

TEST_F(ArithTest, ArgFunction) {
    // An index outside the arity fails quietly, and so do atoms and floats as the second argument.
    // A list counts as a structure of two arguments, head and tail. An index that is no integer,
    // or an unbound argument, is an error that names the argument's position.
    const struct {
        const char* n;
        const char* t;
        const char* expected;
    } rows[] = {
        {"2", "f(a,b)", "b"},
        {"1", "f(a,b)", "a"},
        {"3", "f(a,b)", "fail"},
        {"0", "f(a)", "fail"},
        {"-1", "f(a)", "fail"},
        {"2", "[a|t]", "t"},
        {"1", "[a|t]", "a"},
        {"3", "[a|t]", "fail"},
        {"1", "foo", "fail"},
        {"1", "2.5", "fail"},
        {"1 << 40", "f(a)", "fail"},
        {"a", "f(x)", "error 1025 arg 1 culprit a"},
        {"1.0", "f(x)", "error 1025 arg 1 culprit 1.0"},
        {"N", "f(x)", "error 0 arg 1 culprit 0"},
        {"1", "T", "error 0 arg 2 culprit 0"},
    };
    for (const auto& r : rows) {
        term n = rd.read(r.n);
        // The reader leaves 1 << 40 as an unevaluated structure, while the function expects a
        // number. Number boxes also pass is_struct, so they are excluded and 1.0 arrives
        // unchanged.
        if (is_struct(n) && !is_number_box(n)) n = eval_arith(n);
        term t = rd.read(r.t);
        // Both failure and error return 0. The registers are filled with a known atom so that a
        // changed X0 tells an error from a plain failure.
        w->x[0] = w->x[1] = w->x[2] = ATOM_NIL;
        term got = arith_arg_function(n, t, nullptr);
        std::string text = got ? show(got) : "fail";
        if (!got && w->x[0] != ATOM_NIL) {
            EXPECT_EQ(show(w->x[0]), "ARG FUNCTION(" + show(n) + "," + show(t) + ")");
            text = "error " + std::to_string(error_state.code) + " arg " + std::to_string(small_value(w->x[1])) +
                   " culprit " + show(w->x[2]);
        }
        EXPECT_EQ(text, r.expected) << r.n << ", " << r.t;
    }
}

TEST_F(ArithTest, CompareFunction) {
    const struct {
        const char* a;
        const char* b;
        const char* expected;
    } rows[] = {
        {"1", "a", "<"}, {"a", "1", ">"}, {"f(X)", "f(X)", "="}, {"X", "a", "<"},
        {"a", "X", ">"}, {"2.0", "1", "<"}, {"b", "a", ">"}, {"g(a)", "f(a,b)", "<"},
    };
    for (const auto& r : rows) {
        term a = rd.read(r.a), b = rd.read(r.b);
        EXPECT_EQ(show(arith_compare_function(a, b, nullptr)), r.expected) << r.a << " ? " << r.b;
    }
    // Two distinct unbound variables still need a fixed order: x, made first, is the lesser, and
    // swapping the arguments must swap the answer.
    term x = var(), y = var();
    EXPECT_EQ(show(arith_compare_function(x, y, nullptr)), "<");
    EXPECT_EQ(show(arith_compare_function(y, x, nullptr)), ">");
    EXPECT_EQ(show(arith_compare_function(x, x, nullptr)), "=");
}

TEST_F(ArithTest, InlineOperationTable) {
    EXPECT_NE(inline_op_table, 0u);
    for (unsigned code = 0; code < INLINE_OP_COUNT; code++) {
        // Codes 67 to 69 have no operation and give handle 0. The others lie 8 apart, so code 4 is
        // at inline_op_table + 32.
        bool empty = code >= 67 && code <= 69;
        EXPECT_EQ(inline_op_handle(code) == 0, empty) << code;
        if (!empty) {
            EXPECT_EQ(inline_op_handle(code), inline_op_table + 8 * code);
        }
    }
    // The first code past the table must give 0, not an address beyond its end.
    EXPECT_EQ(inline_op_handle(INLINE_OP_COUNT), 0u);
    // The functions have different signatures, so they are cast to one pointer type. The pointers
    // are only compared here, not called.
    EXPECT_EQ(fn_from_handle<void()>(inline_op_handle(4)), reinterpret_cast<void (*)()>(arith_add));
    EXPECT_EQ(fn_from_handle<void()>(inline_op_handle(53)), reinterpret_cast<void (*)()>(arith_add_int));
    EXPECT_EQ(fn_from_handle<void()>(inline_op_handle(103)), reinterpret_cast<void (*)()>(inline_ground));
    // The codes the emulator's fast paths do in line.
    const std::pair<unsigned, void (*)()> fast[] = {
        {INLINE_ADD, reinterpret_cast<void (*)()>(arith_add)},
        {INLINE_SUB, reinterpret_cast<void (*)()>(arith_sub)},
        {INLINE_ADD_INT, reinterpret_cast<void (*)()>(arith_add_int)},
        {INLINE_SUB_INT, reinterpret_cast<void (*)()>(arith_sub_int)},
        {INLINE_NUM_EQ, reinterpret_cast<void (*)()>(inline_num_eq)},
        {INLINE_NUM_NE, reinterpret_cast<void (*)()>(inline_num_ne)},
        {INLINE_NUM_LT, reinterpret_cast<void (*)()>(inline_num_lt)},
        {INLINE_NUM_LE, reinterpret_cast<void (*)()>(inline_num_le)},
        {INLINE_NUM_GT, reinterpret_cast<void (*)()>(inline_num_gt)},
        {INLINE_NUM_GE, reinterpret_cast<void (*)()>(inline_num_ge)},
    };
    for (const auto& [code, fn] : fast) EXPECT_EQ(fn_from_handle<void()>(inline_op_handle(code)), fn) << code;

    EXPECT_EQ(hash_at(evaluable_table)->count, EVALUABLE_NAME_COUNT);
    EXPECT_EQ(hash_slot_count(hash_at(evaluable_table)), 64u);
    // Looking a function up by name and arity must lead to the same handle as its code, so that
    // both routes run the same function.
    for (const inline_name& e : evaluable_names) {
        EXPECT_EQ(evaluable_handle(intern_atom(e.name), inline_name_arity(e)), inline_op_handle(inline_name_code(e)))
            << e.name;
        EXPECT_LE(inline_name_code(e), INLINE_EVALUABLE_LAST);
    }
    // A known name with the wrong arity, or a name that is not in the table, gives 0.
    EXPECT_EQ(evaluable_handle(intern_atom("log"), 3), 0u);
    EXPECT_EQ(evaluable_handle(intern_atom("pi"), 0), 0u);
}

TEST_F(ArithTest, InlinePredicatesAreKindNineInModuleProlog) {
    // The predicates must be defined before the lookups below, which would otherwise have nothing
    // to find.
    define_inline_predicates();
    for (const inline_name& e : inline_predicate_names) {
        definition* d = module_predicate(prolog_module, intern_atom(e.name), inline_name_arity(e), false);
        ASSERT_NE(d, nullptr) << e.name;
        EXPECT_EQ(d->kind, KIND_INLINE) << e.name;
        EXPECT_EQ(d->entry_code, KIND_INLINE) << e.name;
        // clause_info holds the operation's handle, so the definition leads straight to the C++
        // function.
        EXPECT_EQ(d->clause_info, inline_op_handle(inline_name_code(e))) << e.name;
        unsigned code = inline_name_code(e);
        // Predicates use codes 70 to 75 and 82 to 103; a name with a code between those ranges, or
        // in the evaluable range, would be a mistake in the table.
        EXPECT_TRUE((code >= 70 && code <= 75) || (code >= 82 && code <= 103)) << e.name;
    }
}
