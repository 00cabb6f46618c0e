// The evaluable functions that compute on doubles: each operand is
// evaluated, turned into a double, tested against the function's domain,
// and the result is always a new float.
#include <cmath>

#include "builtins/arith.h"
#include "engine/errors.h"

namespace {

// The double nearest to 3.141592653589794, two units in the last place
// above the double nearest to pi; acot and acot2 are defined with it.
constexpr double PI_PRIME = 3.141592653589794;

// A domain test's verdict: the result, or the error code to record with
// the operand as culprit.
struct real_result {
    double value;
    int32_t error;  // -1: none
};
constexpr int32_t NO_ERROR = -1;

inline real_result ok(long double v) { return {double(v), NO_ERROR}; }
inline real_result domain(int32_t code) { return {0.0, code}; }

typedef real_result (*real1)(double x);

// may_overflow: the function grows past every double for large finite
// operands, and an infinite result is then an overflow error; the others
// give their infinities (log 0, atanh 1) as the function's value.
term real_unary(const char* name, real1 f, term a, const heap_request* req, bool may_overflow = false) {
    term x;
    if (!eval_operand_for(a, &x, req)) return eval_failed(name, 1, a, 0, req);
    real_result r = f(number_to_double(x));
    if (r.error != NO_ERROR) {
        set_error_state(r.error, "", x);
        return eval_failed(name, 1, a, 0, req);
    }
    if (!may_overflow) return make_float(r.value, req);
    term v = overflow_checked_float(r.value, x, 0, req);
    return v ? v : eval_failed(name, 1, a, 0, req);
}

double nonzero_inf() {
    volatile double zero = 0.0;
    return 1.0 / zero;
}

double acot_value(double x) {
    double t = std::asin(1.0 / std::sqrt(1.0 + x * x));
    return x < 0 ? PI_PRIME - t : t;
}

// One operand and the domain tests that need it before the next operand is
// evaluated.
bool real_operand(term raw, term* value, double* d, const heap_request* req) {
    if (!eval_operand_for(raw, value, req)) return false;
    *d = number_to_double(*value);
    return true;
}

}  // namespace

term arith_inf(const heap_request* req) { return make_float(nonzero_inf(), req); }

term arith_nan(const heap_request* req) {
    volatile double zero = 0.0;
    return make_float(zero / zero, req);
}

term arith_sin(term a, const heap_request* req) {
    return real_unary("sin", [](double x) { return ok(std::sin(x)); }, a, req);
}

term arith_cos(term a, const heap_request* req) {
    return real_unary("cos", [](double x) { return ok(std::cos(x)); }, a, req);
}

term arith_tan(term a, const heap_request* req) {
    return real_unary("tan", [](double x) { return ok(std::tan(x)); }, a, req);
}

term arith_cot(term a, const heap_request* req) {
    return real_unary("cot", [](double x) { return ok(std::cos(x) / std::sin(x)); }, a, req);
}

term arith_sinh(term a, const heap_request* req) {
    return real_unary("sinh", [](double x) { return ok(std::sinh(x)); }, a, req, true);
}

term arith_cosh(term a, const heap_request* req) {
    return real_unary("cosh", [](double x) { return ok(std::cosh(x)); }, a, req, true);
}

term arith_tanh(term a, const heap_request* req) {
    return real_unary("tanh", [](double x) { return ok(std::tanh(x)); }, a, req);
}

term arith_coth(term a, const heap_request* req) {
    return real_unary("coth", [](double x) {
        long double e = std::exp(2.0L * x);
        // inf / inf would give NaN where the quotient tends to 1.
        if (std::isinf(e)) return ok(1.0L);
        return ok((e + 1) / (e - 1));
    }, a, req);
}

term arith_asin(term a, const heap_request* req) {
    return real_unary("asin", [](double x) {
        if (!(-1 <= x && x <= 1)) return domain(ERR_ASIN_DOMAIN);
        return ok(std::asin(x));
    }, a, req);
}

term arith_acos(term a, const heap_request* req) {
    return real_unary("acos", [](double x) {
        if (!(-1 <= x && x <= 1)) return domain(ERR_ASIN_DOMAIN);
        return ok(std::acos(x));
    }, a, req);
}

term arith_atan(term a, const heap_request* req) {
    return real_unary("atan", [](double x) { return ok(std::atan(x)); }, a, req);
}

term arith_acot(term a, const heap_request* req) {
    return real_unary("acot", [](double x) { return ok(acot_value(x)); }, a, req);
}

// The C library's inverse hyperbolic functions are accurate near 0 and
// keep the sign of a zero, where the logarithmic formulas lose digits.
term arith_asinh(term a, const heap_request* req) {
    return real_unary("asinh", [](double x) { return ok(std::asinh(x)); }, a, req);
}

term arith_acosh(term a, const heap_request* req) {
    return real_unary("acosh", [](double x) {
        if (x < 1) return domain(ERR_ACOSH_DOMAIN);
        return ok(std::acosh(x));
    }, a, req);
}

term arith_atanh(term a, const heap_request* req) {
    return real_unary("atanh", [](double x) {
        if (!(-1 <= x && x <= 1)) return domain(ERR_ASIN_DOMAIN);
        if (x == -1) return ok(-nonzero_inf());
        if (x == 1) return ok(nonzero_inf());
        return ok(std::atanh(x));
    }, a, req);
}

term arith_acoth(term a, const heap_request* req) {
    return real_unary("acoth", [](double x) {
        if (-1 < x && x < 1) return domain(ERR_ACOTH_DOMAIN);
        if (x == -1) return ok(-nonzero_inf());
        long double m = x;
        return ok(0.5L * std::log((m + 1) / (m - 1)));
    }, a, req);
}

term arith_sqrt(term a, const heap_request* req) {
    return real_unary("sqrt", [](double x) {
        if (x < 0) return domain(ERR_NEGATIVE_DOMAIN);
        return ok(std::sqrt(x));
    }, a, req);
}

term arith_log(term a, const heap_request* req) {
    return real_unary("log", [](double x) {
        if (x < 0) return domain(ERR_NEGATIVE_DOMAIN);
        if (x == 0) return ok(-nonzero_inf());
        return ok(std::log(x));
    }, a, req);
}

term arith_exp(term a, const heap_request* req) {
    return real_unary("exp", [](double x) { return ok(std::exp(x)); }, a, req, true);
}

term arith_round(term a, const heap_request* req) {
    return real_unary("round", [](double x) {
        double f = std::floor(x);
        double d = x - f;
        if (d > 0.5) return ok(std::ceil(x));
        if (d < 0.5) return ok(f);
        return ok(2 * std::floor(f / 2) == f ? f : std::ceil(x));
    }, a, req);
}

term arith_truncate(term a, const heap_request* req) {
    return real_unary("truncate", [](double x) { return ok(x < 0 ? std::ceil(x) : std::floor(x)); }, a, req);
}

term arith_floor(term a, const heap_request* req) {
    return real_unary("floor", [](double x) { return ok(std::floor(x)); }, a, req);
}

term arith_ceiling(term a, const heap_request* req) {
    return real_unary("ceiling", [](double x) { return ok(std::ceil(x)); }, a, req);
}

term arith_atan2(term a, term b, const heap_request* req) {
    term x, y;
    double dx, dy;
    if (!real_operand(a, &x, &dx, req) || !real_operand(b, &y, &dy, req)) return eval_failed("atan2", 2, a, b, req);
    return make_float(std::atan2(dx, dy), req);
}

term arith_acot2(term a, term b, const heap_request* req) {
    term x, y;
    double dx, dy;
    if (!real_operand(a, &x, &dx, req) || !real_operand(b, &y, &dy, req)) return eval_failed("acot2", 2, a, b, req);
    double t = acot_value(dx / dy);
    if (dx < 0) t = dy >= 0 ? t + PI_PRIME : t - PI_PRIME;
    return make_float(t, req);
}

term arith_log2(term b, term x, const heap_request* req) {
    term vb, vx;
    double db, dx;
    if (!real_operand(b, &vb, &db, req)) return eval_failed("log", 2, b, x, req);
    if (!(db > 0)) {
        set_error_state(ERR_LOG_BASE_DOMAIN, "", vb);
        return eval_failed("log", 2, b, x, req);
    }
    if (!real_operand(x, &vx, &dx, req)) return eval_failed("log", 2, b, x, req);
    if (dx < 0) {
        set_error_state(ERR_NEGATIVE_DOMAIN, "", vx);
        return eval_failed("log", 2, b, x, req);
    }
    if (dx == 0) return make_float(-nonzero_inf(), req);
    return make_float(std::log(dx) / std::log(db), req);
}

term arith_exp2(term a, term b, const heap_request* req) {
    term x, y;
    double dx, dy;
    if (!real_operand(a, &x, &dx, req) || !real_operand(b, &y, &dy, req)) return eval_failed("exp", 2, a, b, req);
    if (dx < 0 && std::floor(dy) != dy) {
        set_error_state(ERR_NEGATIVE_DOMAIN, "", x);
        return eval_failed("exp", 2, a, b, req);
    }
    if (dx == 0 && dy < 0) {
        set_error_state(ERR_DIVISION_BY_ZERO, "", x);
        return eval_failed("exp", 2, a, b, req);
    }
    term v = overflow_checked_float(std::pow(dx, dy), x, y, req);
    return v ? v : eval_failed("exp", 2, a, b, req);
}
