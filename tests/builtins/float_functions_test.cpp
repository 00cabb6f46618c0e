// The float functions: formulas, domain tests and their error codes, and the
// treatment of NaN, infinities and signed zeros.
#include <gtest/gtest.h>

#include <cmath>

#include "builtins/arith.h"
#include "tests/builtins/arith_test_terms.h"

class FloatFunctionsTest : public arith_test::ArithFixture {
protected:
    double value(const char* text) {
        term e = rd.read(text);
        w->eval_context = 0;
        term v;
        EXPECT_TRUE(eval_operand(e, &v)) << text;
        EXPECT_TRUE(is_float_term(v)) << text;
        return number_to_double(v);
    }
};

using arith_test::case_row;

TEST_F(FloatFunctionsTest, SpecialValuesAndDomains) {
    const case_row rows[] = {
        {"inf", "inf"},
        {"nan", "nan"},
        {"1 / inf", "0.0"},
        {"-(inf)", "-inf"},
        {"sqrt(-1)", "error 4610 culprit -1"},
        {"sqrt(-0.0)", "-0.0"},
        {"sqrt(4)", "2.0"},
        {"sqrt(nan)", "nan"},
        {"log(0)", "-inf"},
        {"log(-0.0)", "-inf"},
        {"log(-1)", "error 4610 culprit -1"},
        {"log(1)", "0.0"},
        {"asin(2)", "error 3586 culprit 2"},
        {"acos(-1.5)", "error 3586 culprit -1.5"},
        {"asin(nan)", "error 3586 culprit nan"},
        {"acos(1)", "0.0"},
        {"acosh(0.5)", "error 4098 culprit 0.5"},
        {"acosh(1)", "0.0"},
        {"acoth(0.5)", "error 3842 culprit 0.5"},
        {"acoth(1)", "inf"},
        {"acoth(-1)", "-inf"},
        {"acoth(nan)", "nan"},
        {"atanh(1)", "inf"},
        {"atanh(-1)", "-inf"},
        {"atanh(1.5)", "error 3586 culprit 1.5"},
        {"atanh(nan)", "error 3586 culprit nan"},
        {"log(2, 8)", "3.0"},
        {"log(0, 8)", "error 4354 culprit 0"},
        {"log(-2, 8)", "error 4354 culprit -2"},
        {"log(0, Unbound)", "error 4354 culprit 0"},
        {"log(nan, 8)", "error 4354 culprit nan"},
        {"log(2, Unbound)", "error 0 culprit _"},
        {"log(2, -1)", "error 4610 culprit -1"},
        {"log(10, 0)", "-inf"},
        {"log(1, 5)", "inf"},
        {"exp(2, 10)", "1024.0"},
        {"exp(-8, 2)", "64.0"},
        {"exp(-8, 0.5)", "error 4610 culprit -8"},
        {"exp(0)", "1.0"},
        {"cot(0)", "inf"},
        {"coth(0)", "inf"},
        {"coth(1000)", "1.0"},
        {"coth(-1000)", "-1.0"},
        {"sin(inf)", "nan"},
        {"sin(foo)", "error 1538 culprit foo"},
        {"sqrt(X)", "error 0 culprit _"},
        {"sin(0)", "0.0"},
        {"atan2(0, -1)", "3.14159265358979"},
        {"float(1 << 40) + 0.5", "1099511627776.5"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected);
}

TEST_F(FloatFunctionsTest, Rounding) {
    const case_row rows[] = {
        {"round(2.5)", "2.0"},   {"round(3.5)", "4.0"},   {"round(-2.5)", "-2.0"}, {"round(-3.5)", "-4.0"},
        {"round(2.4)", "2.0"},   {"round(-2.6)", "-3.0"}, {"round(0.5)", "0.0"},   {"round(7)", "7.0"},
        {"truncate(-2.7)", "-2.0"}, {"truncate(2.7)", "2.0"}, {"floor(-2.5)", "-3.0"}, {"ceiling(2.1)", "3.0"},
        {"floor(7)", "7.0"},     {"ceiling(-0.5)", "-0.0"}, {"round(inf)", "inf"}, {"floor(nan)", "nan"},
        {"floor(1 << 40)", "1099511627776.0"},
    };
    for (const case_row& r : rows) check(r.expr, r.expected);
}

TEST_F(FloatFunctionsTest, Formulas) {
    const double pi_prime = 3.141592653589794;
    EXPECT_DOUBLE_EQ(value("asin(1)"), M_PI / 2);
    EXPECT_DOUBLE_EQ(value("acot(0)"), M_PI / 2);
    EXPECT_EQ(value("acot(-1)"), pi_prime - std::asin(1.0 / std::sqrt(2.0)));
    const double quarter = std::asin(1.0 / std::sqrt(2.0));
    EXPECT_EQ(value("acot2(-1, 1)"), (pi_prime - quarter) + pi_prime);
    EXPECT_EQ(value("acot2(1, -1)"), pi_prime - quarter);
    EXPECT_EQ(value("acot2(-1, -1)"), quarter - pi_prime);
    EXPECT_EQ(value("acot2(1, 1)"), quarter);
    EXPECT_NEAR(value("atan(1)"), M_PI / 4, 1e-15);
    EXPECT_NEAR(value("tan(1)"), std::tan(1.0), 1e-15);
    EXPECT_NEAR(value("sinh(1)"), std::sinh(1.0), 1e-15);
    EXPECT_NEAR(value("cosh(1)"), std::cosh(1.0), 1e-15);
    EXPECT_NEAR(value("tanh(1)"), std::tanh(1.0), 1e-15);
    EXPECT_NEAR(value("coth(1)"), 1 / std::tanh(1.0), 1e-15);
    EXPECT_NEAR(value("cot(1)"), 1 / std::tan(1.0), 1e-15);
    EXPECT_NEAR(value("asinh(1)"), std::asinh(1.0), 1e-15);
    EXPECT_NEAR(value("acosh(2)"), std::acosh(2.0), 1e-15);
    EXPECT_NEAR(value("atanh(0.5)"), std::atanh(0.5), 1e-15);
    EXPECT_NEAR(value("acoth(2)"), std::atanh(0.5), 1e-15);
    EXPECT_NEAR(value("exp(1)"), M_E, 1e-15);
    EXPECT_NEAR(value("log(2, 1024)"), 10.0, 1e-14);
    // Far from zero the formulas must neither overflow nor cancel.
    EXPECT_NEAR(value("asinh(1.0e200)"), std::asinh(1e200), 1e-12);
    EXPECT_NEAR(value("asinh(-1.0e10)"), std::asinh(-1e10), 1e-12);
    EXPECT_NEAR(value("acosh(1.0e300)"), std::acosh(1e300), 1e-12);
}

TEST_F(FloatFunctionsTest, DomainErrorsWithARequestNameTheGoal) {
    term e = rd.read("log(0, foo)");
    w->eval_context = 0;
    EXPECT_EQ(arith_log2(struct_arg(e, 1), struct_arg(e, 2), &req), 0u);
    EXPECT_EQ(arith_test::show(w->x[0]), "$eval(log(0,foo))");
    EXPECT_EQ(error_state.code, ERR_LOG_BASE_DOMAIN);
    EXPECT_STREQ(error_state.text, "");

    // A nested culprit made in the scratch area reaches Prolog on the heap.
    e = rd.read("sqrt(0 - 2.5)");
    w->eval_context = 0;
    EXPECT_EQ(arith_sqrt(struct_arg(e, 1), &req), 0u);
    term culprit = w->x[2];
    ASSERT_TRUE(is_float_term(culprit));
    EXPECT_GE(compound_addr(culprit), w->heap_start);
    EXPECT_LT(compound_addr(culprit), w->h);
    EXPECT_EQ(number_to_double(culprit), -2.5);
}
