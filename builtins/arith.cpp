// The dynamic evaluator, the operand and reporting protocol of the evaluable
// functions, and every function that works on integers.
#include "builtins/arith.h"

#include "builtins/standard_eval.h"

#include "engine/inline_ops.h"
#include "engine/atoms.h"
#include <algorithm>
#include <cmath>

#include "engine/bignum.h"
#include "engine/errors.h"
#include "engine/instructions.h"
#include "engine/memory_error.h"
#include "engine/unify.h"
#include "engine/compare.h"

const char* const eval_too_deep_text = "arithmetic expression nested too deeply";

namespace {

// Zero is the bare tag, so a test for a small zero is a comparison of two words.
constexpr term SMALL_ZERO = TAG_SMALL;

// The C stack position of the outermost evaluation in progress.
uintptr_t eval_stack_base = 0;
// Evaluations entered and not yet left. At zero, the next one to enter sets eval_stack_base.
unsigned eval_nesting = 0;

// Any 64-bit result ends here: small if it fits, else a box made under req.
inline term int_result(int64_t v, const heap_request* req) {
    return small_fits(v) ? make_small(int32_t(v)) : bignum_from_int64(v, req);
}

// standard: the operand of compiled code, where an expression bound at run
// time takes the standard's meaning; otherwise a nested operand of the
// engine's own evaluation.
inline bool operand(term raw, term* value, bool standard = false) {
    term t = deref(raw);
    if (is_small(t) || is_number_box(t)) {
        *value = t;
        return true;
    }
    // An unbound variable is an error at once, as there is nothing to evaluate.
    if (is_ref(t)) {
        set_error_state(ERR_INSTANTIATION, "", t);
        return false;
    }
    term r = standard ? eval_standard(t) : eval_arith(t);
    if (r == 0) return false;
    // The evaluator hands back a term it has no function for, such as an unknown atom, as it
    // stands. This test is what turns that into an error.
    if (!is_number_term(r)) {
        set_error_state(ERR_NOT_A_NUMBER, "", r);
        return false;
    }
    *value = r;
    return true;
}

bool stack_budget_left() {
    uintptr_t here = uintptr_t(__builtin_frame_address(0));
    // A base left above the current frame by an abandoned evaluation heals
    // itself here.
    if (eval_nesting == 0 || here > eval_stack_base) eval_stack_base = here;
    // The stack grows downwards, so the difference is the number of bytes used since the outermost
    // evaluation. The line above keeps the base at or above here, so the unsigned subtraction
    // cannot wrap.
    return eval_stack_base - here <= EVAL_STACK_BUDGET;
}

term call_evaluable(eaddr handle, term s, unsigned arity) {
    // The arguments are passed unevaluated: the function evaluates them through operand, which may
    // come back here for a nested expression. Entering and leaving around the call is what bounds
    // that recursion.
    if (!eval_enter(s)) return 0;
    term r;
    // The null request marks this as the engine's own evaluation, so the result may lie in the
    // scratch area and a failure is recorded, not raised. Every arity but 1 is called with two
    // arguments, so evaluable structures must have one or two.
    if (arity == 1) r = fn_from_handle<term(term, const heap_request*)>(handle)(struct_arg(s, 1), nullptr);
    else r = fn_from_handle<term(term, term, const heap_request*)>(handle)(struct_arg(s, 1), struct_arg(s, 2), nullptr);
    // Reached when r is 0 as well, so the nesting count stays balanced after a failure.
    eval_leave();
    return r;
}

// A core gets numbers that are already evaluated and returns 0 after recording an error; the
// wrappers below turn that 0 into eval_failed.
typedef term (*unary_core)(term x, const heap_request* req);
typedef term (*binary_core)(term x, term y, const heap_request* req);

// A float operand of a function that takes integers only. The engine's
// own evaluation truncates it; compiled code, which alone passes a
// request, means the standard's function, which refuses it.
inline bool no_float_operand(term x) {
    if (!is_float_term(x)) return true;
    set_error_state(ERR_ARG_NOT_INTEGER, "", x);
    return false;
}

// Templates, so that each core is inlined into its function. With
// integers_only, small integers are let through before the float test.
template <unary_core core, bool integers_only = false>
inline term unary(const char* name, term a, const heap_request* req) {
    term x;
    // The request doubles as the flag: non-null converts to true and selects the standard's
    // evaluation of a nested expression. Errors are reported with the original a, not with its
    // value x.
    if (!operand(a, &x, req)) return eval_failed(name, 1, a, 0, req);
    if (integers_only && !is_small(x) && req && !no_float_operand(x)) return eval_failed(name, 1, a, 0, req);
    term r = core(x, req);
    return r ? r : eval_failed(name, 1, a, 0, req);
}

template <binary_core core, bool integers_only = false>
inline term binary(const char* name, term a, term b, const heap_request* req) {
    term x, y;
    // The left operand is evaluated first, so if both are bad the left one's error is reported.
    if (!operand(a, &x, req) || !operand(b, &y, req)) return eval_failed(name, 2, a, b, req);
    if (integers_only && !(is_small(x) && is_small(y)) && req && !(no_float_operand(x) && no_float_operand(y)))
        return eval_failed(name, 2, a, b, req);
    term r = core(x, y, req);
    return r ? r : eval_failed(name, 2, a, b, req);
}

// The second operand of an integer-operand form.
inline term int_operand(int32_t n) { return small_fits(n) ? make_small(n) : make_integer(n, nullptr); }

// binary with that operand, which the scratch area may have no room for.
template <binary_core core, bool integers_only = false>
inline term binary_int(const char* name, term a, int32_t n, const heap_request* req) {
    // A value outside the small range is boxed with a null request, as it is an operand and not a
    // result.
    term b = int_operand(n);
    // There is no term for n to show in the error, so a zero stands in its place.
    if (!b) return eval_failed(name, 2, a, SMALL_ZERO, req);
    return binary<core, integers_only>(name, a, b, req);
}

inline bool either_float(term x, term y) { return is_float_term(x) || is_float_term(y); }

// --- Cores: x and y are evaluated numbers --------------------------------------

term neg_core(term x, const heap_request* req) {
    // Widened to 64 bits first, because the negated value may lie outside the small range.
    if (is_small(x)) return int_result(-int64_t(small_value(x)), req);
    if (is_float_term(x)) return make_float(-number_to_double(x), req);
    return bignum_apply(bignum_negate, x, 0, req);
}

// The value is unchanged, but with a request a boxed operand is copied to the heap, as it may lie
// in the scratch area.
term plus1_core(term x, const heap_request* req) { return result_on_heap(x, req); }

term integer_core(term x, const heap_request* req) {
    if (is_small(x)) return x;
    if (is_float_term(x)) {
        double d = number_to_double(x);
        // The upper bound is SMALL_MAX + 1, exclusive, because the cast truncates: SMALL_MAX + 0.5
        // still becomes SMALL_MAX. A NaN fails both comparisons and goes on to float_to_bignum.
        if (d >= double(SMALL_MIN) && d < double(SMALL_MAX) + 1.0) return make_small(int32_t(d));
        return bignum_apply(float_to_bignum, x, 0, req);
    }
    return result_on_heap(x, req);
}

term float_core(term x, const heap_request* req) {
    if (is_float_term(x) && !req) return x;
    // An integer too large for a double converts to infinity, which is reported as an overflow
    // because x itself was finite.
    return overflow_checked_float(number_to_double(x), x, 0, req);
}

term add_core(term x, term y, const heap_request* req) {
    if (is_small(x) && is_small(y)) {
        // Both words carry the tag, so one tag is taken off the sum. If the word still reads as a
        // small integer it is the answer, with nothing decoded; otherwise the sum is made again
        // from the values in 64 bits.
        term r = x + y - TAG_SMALL;
        if (is_small(r)) return r;
        return int_result(int64_t(small_value(x)) + small_value(y), req);
    }
    if (either_float(x, y)) return overflow_checked_float(number_to_double(x) + number_to_double(y), x, y, req);
    return bignum_apply(bignum_add, x, y, req);
}

term sub_core(term x, term y, const heap_request* req) {
    if (is_small(x) && is_small(y)) {
        // Subtracting cancels the two tags, so one is put back. The fallback is the same as in
        // add_core.
        term r = x - y + TAG_SMALL;
        if (is_small(r)) return r;
        return int_result(int64_t(small_value(x)) - small_value(y), req);
    }
    if (either_float(x, y)) return overflow_checked_float(number_to_double(x) - number_to_double(y), x, y, req);
    return bignum_apply(bignum_subtract, x, y, req);
}

// The digits of an integer's box; a small integer counts as one.
int64_t digit_count(term x) { return is_small(x) ? 1 : bignum_digit_count(compound_addr(x)); }

term mul_core(term x, term y, const heap_request* req) {
    if (is_small(x) && is_small(y)) return int_result(int64_t(small_value(x)) * small_value(y), req);
    if (either_float(x, y)) return overflow_checked_float(number_to_double(x) * number_to_double(y), x, y, req);
    // A product has at most as many digits as its operands together: 2 and 3 digits give 4 or 5.
    // Testing the sum refuses an oversized product before any work or room is spent on it, at the
    // price of refusing some that would just have fitted.
    if (digit_count(x) + digit_count(y) > INTEGER_MAX_DIGITS) {
        set_error_state(ERR_RESOURCE, "integer too large", x);
        return 0;
    }
    return bignum_apply(bignum_multiply, x, y, req);
}

// A zero divisor gives the IEEE infinity or NaN; the standard's / refuses
// it before it comes here.
term div_core(term x, term y, const heap_request* req) {
    // Integers are divided as doubles too, so 7 / 2 gives 3.5 and 6 / 3 gives the float 2.0.
    double d = number_to_double(y);
    // This case goes round the overflow check, which would report the infinity of 1 / 0 as an
    // error.
    if (d == 0.0) return make_float(number_to_double(x) / d, req);
    return overflow_checked_float(number_to_double(x) / d, x, y, req);
}

term divide(term x, term y, int selector, const heap_request* req) {
    // Tested before either path, since a C++ integer division by zero is undefined.
    if (y == SMALL_ZERO) {
        set_error_state(ERR_DIVISION_BY_ZERO, "", y);
        return 0;
    }
    if (is_small(x) && is_small(y)) {
        int64_t a = small_value(x), b = small_value(y);
        // C++ truncates toward zero, so -7 and 2 give quotient -3 and remainder -1. A quotient can
        // leave the small range when the divisor is -1, hence int_result.
        return int_result(selector == BIGNUM_QUOTIENT ? a / b : a % b, req);
    }
    // bignum_apply passes on nothing but the operands, so the choice between quotient and
    // remainder travels in a global that must be set just before the call.
    bignum_divide_selector = selector;
    return bignum_apply(bignum_divide, x, y, req);
}

term intdiv_core(term x, term y, const heap_request* req) { return divide(x, y, BIGNUM_QUOTIENT, req); }
term mod_core(term x, term y, const heap_request* req) { return divide(x, y, BIGNUM_REMAINDER, req); }

// The standard's mod: integers only, the result with the divisor's sign
// (the remainder moved by the divisor when their signs differ).
term floor_mod_core(term x, term y, const heap_request* req) {
    // Floats are refused here with or without a request, unlike in mod_core's own wrapper, which
    // refuses them for compiled code.
    if (is_float_term(x) || is_float_term(y)) {
        set_error_state(ERR_ARG_NOT_INTEGER, "", is_float_term(x) ? x : y);
        return 0;
    }
    term r = mod_core(x, y, req);
    // -7 mod 2 has remainder -1, whose sign differs from the divisor's, so the result is -1 + 2 =
    // 1; 7 mod -2 gives 1 - 2 = -1. A zero remainder has no sign to correct and is returned as it
    // is.
    if (!r || r == SMALL_ZERO || (integer_order(r, SMALL_ZERO) < 0) == (integer_order(y, SMALL_ZERO) < 0)) return r;
    return add_core(r, y, req);
}

term not_core(term x, const heap_request* req) {
    // Flipping the bits of a small integer gives another small one, so there is no range check;
    // the same holds for the xor, and, and or below.
    if (is_small(x)) return make_small(~small_value(x));
    return bignum_apply(bignum_not, x, 0, req);
}

term xor_core(term x, term y, const heap_request* req) {
    if (is_small(x) && is_small(y)) return make_small(small_value(x) ^ small_value(y));
    return bignum_apply(bignum_xor, x, y, req);
}

term and_core(term x, term y, const heap_request* req) {
    if (is_small(x) && is_small(y)) return make_small(small_value(x) & small_value(y));
    return bignum_apply(bignum_and, x, y, req);
}

term or_core(term x, term y, const heap_request* req) {
    if (is_small(x) && is_small(y)) return make_small(small_value(x) | small_value(y));
    return bignum_apply(bignum_or, x, y, req);
}

bool shift_count(term y, int64_t* n) {
    if (is_small(y)) {
        *n = small_value(y);
    } else if (is_float_term(y)) {
        *n = number_to_int(y);
    } else {
        // A one-digit box is read as a signed 32-bit number, so the digit 0xFFFFFFFF would count
        // as -1. Longer counts are refused whatever their sign, even when the number to be shifted
        // is zero.
        eaddr box = compound_addr(y);
        if (bignum_digit_count(box) > 1) {
            set_error_state(ERR_SHIFT_COUNT, "", y);
            return false;
        }
        *n = int32_t(bignum_digits(box)[0]);
    }
    return true;
}

term shift_right_number(term x, int64_t n, const heap_request* req);

term shift_left_number(term x, int64_t n, const heap_request* req) {
    // A negative count shifts the other way. The two functions call each other, but just once, as
    // the count is positive after the change of sign.
    if (n < 0) return shift_right_number(x, -n, req);
    if (is_small(x)) {
        if (n == 0 || x == SMALL_ZERO) return x;
        // |a| < 2^25, so the product stays below 2^62.
        if (n <= 37) return int_result(int64_t(small_value(x)) * (int64_t(1) << n), req);
    }
    // Shifting by n adds about n / 32 digits, so a huge count is refused before any room is asked
    // for. Zero has already been returned above, whatever the count.
    if (n / 32 > INTEGER_MAX_DIGITS) {
        set_error_state(ERR_RESOURCE, "integer too large", x);
        return 0;
    }
    // Like the divide selector, the count reaches the bignum routine through a global set just
    // before the call.
    bignum_shift_count = n;
    return bignum_apply(bignum_shift_left, x, 0, req);
}

term shift_right_number(term x, int64_t n, const heap_request* req) {
    if (n < 0) return shift_left_number(x, -n, req);
    if (is_small(x)) {
        int32_t a = small_value(x);
        // Shifting a 32-bit value by 32 or more is undefined in C++, so the limit value is given
        // directly: the sign bits alone are left.
        if (n >= 32) return make_small(a < 0 ? -1 : 0);
        // The shift keeps the sign and so rounds down: -5 >> 1 is -3, where -5 // 2 is -2.
        return make_small(a >> n);
    }
    bignum_shift_count = n;
    return bignum_apply(bignum_shift_right, x, 0, req);
}

term shl_core(term x, term y, const heap_request* req) {
    int64_t n;
    if (!shift_count(y, &n)) return 0;
    return shift_left_number(x, n, req);
}

term shr_core(term x, term y, const heap_request* req) {
    int64_t n;
    if (!shift_count(y, &n)) return 0;
    return shift_right_number(x, n, req);
}

// A number as m * 2^shift, m a double: an integer beyond the range of
// doubles has its digits below the top three shifted out, so that m is
// finite and keeps 64 bits or more. False after an error was recorded.
bool scaled_number(term x, double* m, int64_t* shift) {
    *shift = 0;
    // Three 32-bit digits make at most 96 bits, well inside the range of a double, so no scaling
    // is needed.
    if (is_small(x) || is_float_term(x) || bignum_digit_count(compound_addr(x)) <= 3) {
        *m = number_to_double(x);
        return true;
    }
    *shift = 32 * int64_t(bignum_digit_count(compound_addr(x)) - 3);
    // With 63 digits the shift is 32 * 60 = 1920, which leaves the top three. The copy is an
    // intermediate, so it is made without a request.
    term top = shift_right_number(x, *shift, nullptr);
    if (!top) return false;
    *m = number_to_double(top);
    return true;
}

// A float infinity does not count: it is left to the plain division, where an infinite result is
// no overflow.
bool beyond_doubles(term x) { return !is_small(x) && !is_float_term(x) && std::isinf(number_to_double(x)); }

// The standard's division: a zero divisor, integer or float, is an error
// where the engine's / gives an infinity or NaN. An integer operand too
// large for a double is scaled first, so that two such integers divide to
// their finite quotient rather than infinity over infinity.
term std_div_core(term x, term y, const heap_request* req) {
    // Comparing as doubles catches the integer 0, 0.0 and -0.0 in one test.
    if (number_to_double(y) == 0.0) {
        set_error_state(ERR_DIVISION_BY_ZERO, "", y);
        return 0;
    }
    if (beyond_doubles(x) || beyond_doubles(y)) {
        int64_t sx, sy;
        double mx, my;
        if (!scaled_number(x, &mx, &sx) || !scaled_number(y, &my, &sy)) return 0;
        // The quotient is mx / my * 2^(sx - sy). For 2^2000 / 2^1990 both shifts are 1920, so it
        // is 2^80 / 2^70 = 1024 with e = 0. The clamp keeps e within an int; 100000 is far beyond
        // a double's exponents, so such a result is infinity or zero either way.
        int64_t e = std::clamp<int64_t>(sx - sy, -100000, 100000);
        return overflow_checked_float(std::ldexp(mx / my, int(e)), x, y, req);
    }
    return div_core(x, y, req);
}

term abs_core(term x, const heap_request* req) {
    if (is_small(x)) {
        int32_t a = small_value(x);
        return a < 0 ? int_result(-int64_t(a), req) : x;
    }
    if (is_float_term(x)) {
        double d = number_to_double(x);
        // -0.0 is not less than 0, so its sign bit is tested to make abs(-0.0) come out as 0.0.
        if (0 > d || (d == 0 && std::signbit(d))) return make_float(-d, req);
        return result_on_heap(x, req);
    }
    if (bignum_nonnegative(compound_addr(x))) return result_on_heap(x, req);
    return bignum_apply(bignum_negate, x, 0, req);
}

term msb_core(term x, const heap_request* req) {
    if (is_small(x)) {
        int32_t a = small_value(x);
        if (a < 1) {
            set_error_state(ERR_MSB_DOMAIN, "", x);
            return 0;
        }
        // The position of the highest set bit, counted from 0: 8 has 28 leading zeros, giving 3.
        // The test above also keeps zero away from __builtin_clz, which is undefined for it.
        return make_small(31 - __builtin_clz(uint32_t(a)));
    }
    return bignum_apply(bignum_msb, x, 0, req);
}

term min_max(term x, term y, bool want_max, const heap_request* req) {
    if (is_small(x) && is_small(y)) {
        int32_t a = small_value(x), b = small_value(y);
        return want_max ? (a > b ? x : y) : (a < b ? x : y);
    }
    if (either_float(x, y)) {
        double a = number_to_double(x), b = number_to_double(y);
        // With one float operand the result is a float even if the integer wins: max(3, 2.5) is
        // 3.0. A comparison with NaN is false, so b is then chosen.
        return make_float(want_max ? (a > b ? a : b) : (a < b ? a : b), req);
    }
    int order = integer_order(x, y);
    term pick = want_max ? (order > 0 ? x : y) : (order < 0 ? x : y);
    // The chosen operand may be a box in the scratch area, so with a request it is copied to the
    // heap.
    return result_on_heap(pick, req);
}

term min_core(term x, term y, const heap_request* req) { return min_max(x, y, false, req); }
term max_core(term x, term y, const heap_request* req) { return min_max(x, y, true, req); }

// |integer(v)| for gcd: floats truncated (the engine's own evaluation;
// compiled code refuses them, as run-time evaluation does), intermediate
// boxes in the scratch area.
term gcd_operand(term v) {
    if (is_float_term(v)) {
        v = bignum_apply(float_to_bignum, v, 0, nullptr);
        if (!v) return 0;
    }
    if (is_small(v)) {
        int32_t a = small_value(v);
        // The absolute value may lie just outside the small range, in which case it becomes a box.
        return a < 0 ? int_result(-int64_t(a), nullptr) : v;
    }
    if (bignum_nonnegative(compound_addr(v))) return v;
    return bignum_apply(bignum_negate, v, 0, nullptr);
}

term gcd_core(term x, term y, const heap_request* req) {
    x = gcd_operand(x);
    if (!x) return 0;
    y = gcd_operand(y);
    if (!y) return 0;
    // gcd(0, y) is y, and two zeros give 0. After these two tests neither operand is zero, so the
    // first division below has a valid divisor.
    if (x == SMALL_ZERO) return result_on_heap(y, req);
    if (y == SMALL_ZERO) return result_on_heap(x, req);
    // Euclid's algorithm with the roles alternating: x is reduced modulo y, then y modulo x, and
    // whichever divides the other is the answer. Intermediates are made without a request; only
    // the final value goes to the heap.
    for (;;) {
        if (is_small(x) && is_small(y)) {
            // Both are non-negative, so the unsigned conversion keeps their values. 12 and 18 go
            // through (18, 12), (12, 6) and (6, 0), giving 6.
            uint32_t p = uint32_t(small_value(x)), q = uint32_t(small_value(y));
            while (q) {
                uint32_t r = p % q;
                p = q;
                q = r;
            }
            return make_small(int32_t(p));
        }
        bignum_divide_selector = BIGNUM_REMAINDER;
        x = bignum_apply(bignum_divide, x, y, nullptr);
        if (!x) return 0;
        if (x == SMALL_ZERO) return result_on_heap(y, req);
        // Back to the top once both are small, where the loop on machine words finishes without
        // boxes.
        if (is_small(x) && is_small(y)) continue;
        bignum_divide_selector = BIGNUM_REMAINDER;
        y = bignum_apply(bignum_divide, y, x, nullptr);
        if (!y) return 0;
        if (y == SMALL_ZERO) return result_on_heap(x, req);
    }
}

int arg_function_error(int32_t code, term culprit, unsigned argno, term n, term t) {
    worker* w = engine_worker;
    set_error_state(code, "", culprit);
    // The error report takes the goal's arguments from the registers, so both are loaded before
    // raising; argno tells which one is at fault.
    w->x[0] = n;
    w->x[1] = t;
    return raise_error("ARG FUNCTION", 2, argno);
}

}  // namespace

// --- Evaluator -------------------------------------------------------------------

term eval_arith(term t) {
    // Loops just for a one-element list, which stands for its element: [[5]] is unwrapped twice
    // without using C stack. The term must already be dereferenced, as the head is before going
    // round.
    for (;;) {
        if (is_small(t)) return t;
        if (is_atom(t)) {
            // An atom without an evaluable function is returned as it is; callers that need a
            // number must check the result.
            eaddr h = engine_evaluable(t);
            if (!h) return t;
            return fn_from_handle<term(const heap_request*)>(h)(nullptr);
        }
        if (is_list(t)) {
            if (deref(list_tail(t)) != ATOM_NIL) return t;
            t = deref(list_head(t));
            continue;
        }
        if (is_struct(t)) {
            term f = struct_functor(t);
            // Boxed numbers share the structure tag and are told apart by this bit in their first
            // word. They are values already and have no arity to read.
            if (f & BOX_BIT) return t;
            eaddr h = engine_evaluable(f);
            if (!h) return t;
            return call_evaluable(h, t, functor_arity(f));
        }
        return t;
    }
}

bool eval_operand(term raw, term* value) { return operand(raw, value); }
bool eval_standard_operand(term raw, term* value) { return operand(raw, value, true); }
bool eval_operand_for(term raw, term* value, const heap_request* req) { return operand(raw, value, req); }

// A true result must be matched by one eval_leave. After false nothing was counted, so eval_leave
// must not be called.
bool eval_enter(term t) {
    if (!stack_budget_left()) {
        set_error_state(ERR_RESOURCE, eval_too_deep_text, t);
        return false;
    }
    eval_nesting++;
    return true;
}

void eval_leave() { eval_nesting--; }

// For evaluations abandoned without their eval_leave: a count left above zero would keep the next
// evaluation from setting its own base.
void reset_eval_state() {
    eval_nesting = 0;
    eval_stack_base = 0;
}

term eval_failed(const char* name, unsigned arity, term a, term b, const heap_request* req) {
    // With a request the error is raised here, with the operands in the registers as the goal's
    // arguments. Without one it stays recorded and the 0 travels up to the function that has the
    // request.
    if (req) {
        worker* w = engine_worker;
        // Refused room for a result may still have moved the heap under
        // the operands; the memory error names no goal.
        if (error_state.code == ERR_NO_MEMORY) a = b = SMALL_ZERO;
        w->x[0] = a;
        w->x[1] = b;
        raise_eval_error(name, arity);
    }
    return 0;
}

int integer_order(term x, term y) {
    if (is_small(x) && is_small(y)) return (small_value(x) > small_value(y)) - (small_value(x) < small_value(y));
    // A box holds an integer outside the small range, so its sign alone decides the order against
    // any small integer.
    if (is_small(x)) return bignum_nonnegative(compound_addr(y)) ? -1 : 1;
    if (is_small(y)) return bignum_nonnegative(compound_addr(x)) ? 1 : -1;
    return bignum_compare(compound_addr(x), compound_addr(y));
}

// Unary callers pass 0 for the missing second operand, which must not be looked at as a term.
static bool non_finite_float(term t) { return t && is_float_term(t) && !std::isfinite(number_to_double(t)); }

term overflow_checked_float(double v, term x, term y, const heap_request* req) {
    // Infinity is an overflow only if it came from finite operands; infinity + 1 is a proper
    // infinity. A NaN is not caught and becomes an ordinary float result.
    if (std::isinf(v) && !non_finite_float(x) && !non_finite_float(y)) {
        set_error_state(ERR_FLOAT_OVERFLOW, "", x);
        return 0;
    }
    return make_float(v, req);
}

term result_on_heap(term number, const heap_request* req) {
    // Without a request the number may stay in the scratch area, and a small integer needs no room
    // anywhere.
    if (!req || is_small(number)) return number;
    if (is_float_term(number)) return make_float(number_to_double(number), req);
    return bignum_apply(bignum_copy, number, 0, req);
}

// --- Functions ---------------------------------------------------------------------

term arith_neg(term a, const heap_request* req) { return unary<neg_core>("-", a, req); }
term arith_plus1(term a, const heap_request* req) { return unary<plus1_core>("+", a, req); }
term arith_integer(term a, const heap_request* req) { return unary<integer_core>("integer", a, req); }
term arith_float(term a, const heap_request* req) { return unary<float_core>("float", a, req); }
term arith_add(term a, term b, const heap_request* req) { return binary<add_core>("+", a, b, req); }
term arith_sub(term a, term b, const heap_request* req) { return binary<sub_core>("-", a, b, req); }
term arith_mul(term a, term b, const heap_request* req) { return binary<mul_core>("*", a, b, req); }
term arith_div(term a, term b, const heap_request* req) { return binary<div_core>("/", a, b, req); }
// Goes by the same name as arith_div in errors, but refuses a zero divisor and scales huge
// integers.
term arith_std_div(term a, term b, const heap_request* req) { return binary<std_div_core>("/", a, b, req); }
term arith_intdiv(term a, term b, const heap_request* req) { return binary<intdiv_core, true>("//", a, b, req); }
term arith_mod(term a, term b, const heap_request* req) { return binary<mod_core, true>("mod", a, b, req); }
term arith_not(term a, const heap_request* req) { return unary<not_core, true>("\\", a, req); }
term arith_xor(term a, term b, const heap_request* req) { return binary<xor_core, true>("#", a, b, req); }
term arith_and(term a, term b, const heap_request* req) { return binary<and_core, true>("/\\", a, b, req); }
term arith_or(term a, term b, const heap_request* req) { return binary<or_core, true>("\\/", a, b, req); }
term arith_shl(term a, term b, const heap_request* req) { return binary<shl_core, true>("<<", a, b, req); }
term arith_shr(term a, term b, const heap_request* req) { return binary<shr_core, true>(">>", a, b, req); }
term arith_abs(term a, const heap_request* req) { return unary<abs_core>("abs", a, req); }
term arith_msb(term a, const heap_request* req) { return unary<msb_core, true>("msb", a, req); }
term arith_min(term a, term b, const heap_request* req) { return binary<min_core>("min", a, b, req); }
term arith_max(term a, term b, const heap_request* req) { return binary<max_core>("max", a, b, req); }
term arith_gcd(term a, term b, const heap_request* req) { return binary<gcd_core, true>("gcd", a, b, req); }

// In these forms the second operand is a plain int32_t, which binary_int makes into a term, so the
// caller need not build one.
term arith_add_int(term a, int32_t n, const heap_request* req) { return binary_int<add_core>("+", a, n, req); }
term arith_sub_int(term a, int32_t n, const heap_request* req) { return binary_int<sub_core>("-", a, n, req); }
term arith_mul_int(term a, int32_t n, const heap_request* req) { return binary_int<mul_core>("*", a, n, req); }
term arith_intdiv_int(term a, int32_t n, const heap_request* req) {
    return binary_int<intdiv_core, true>("//", a, n, req);
}
term arith_mod_int(term a, int32_t n, const heap_request* req) { return binary_int<mod_core, true>("mod", a, n, req); }
term arith_floor_mod(term a, term b, const heap_request* req) { return binary<floor_mod_core>("mod", a, b, req); }
term arith_floor_mod_int(term a, int32_t n, const heap_request* req) {
    return binary_int<floor_mod_core>("mod", a, n, req);
}
term arith_xor_int(term a, int32_t n, const heap_request* req) { return binary_int<xor_core, true>("#", a, n, req); }
term arith_and_int(term a, int32_t n, const heap_request* req) { return binary_int<and_core, true>("/\\", a, n, req); }
term arith_or_int(term a, int32_t n, const heap_request* req) { return binary_int<or_core, true>("\\/", a, n, req); }
term arith_shl_int(term a, int32_t n, const heap_request* req) { return binary_int<shl_core, true>("<<", a, n, req); }
term arith_shr_int(term a, int32_t n, const heap_request* req) { return binary_int<shr_core, true>(">>", a, n, req); }
term arith_min_int(term a, int32_t n, const heap_request* req) { return binary_int<min_core>("min", a, n, req); }
term arith_max_int(term a, int32_t n, const heap_request* req) { return binary_int<max_core>("max", a, n, req); }

term arith_if_function(const heap_request*) {
    const worker* w = engine_worker;
    return choice_level(w, w->b);
}

term arith_arg_function(term n, term t, const heap_request*) {
    // The arguments are dereferenced but not evaluated. A return of 0 without a recorded error
    // means plain failure, while a bad index or an unbound argument raises.
    term nd = deref(n);
    if (is_ref(nd)) return arg_function_error(ERR_INSTANTIATION, SMALL_ZERO, 1, nd, t);
    if (!is_small(nd)) {
        // An index too large to be small is beyond any arity, so it fails like any other index out
        // of range.
        if (is_bignum_term(nd)) return 0;
        return arg_function_error(ERR_ARG_NOT_INTEGER, nd, 1, nd, t);
    }
    term td = deref(t);
    if (is_ref(td)) return arg_function_error(ERR_INSTANTIATION, SMALL_ZERO, 2, nd, t);
    int32_t i = small_value(nd);
    if (is_struct(td)) {
        term f = struct_functor(td);
        if (f & BOX_BIT) return 0;
        // i >= 1 is tested first, because a negative i would turn into a huge number in the
        // unsigned comparison.
        if (i >= 1 && unsigned(i) <= functor_arity(f)) return struct_arg(td, unsigned(i));
        return 0;
    }
    // A list cell counts as a structure of two arguments, its head and its tail.
    if (is_list(td)) {
        if (i == 1) return list_head(td);
        if (i == 2) return list_tail(td);
    }
    return 0;
}

term arith_compare_function(term a, term b, const heap_request*) {
    term x = deref(a), y = deref(b);
    int order;
    // Unbound variables come before all other terms and are ordered among themselves by their
    // words, that is, by address. Identical words are equal without a call of compare_terms.
    if (is_ref(x) && is_ref(y)) order = x == y ? 0 : (x < y ? -1 : 1);
    else if (is_ref(x)) order = -1;
    else if (is_ref(y)) order = 1;
    else if (x == y) order = 0;
    else order = compare_terms(x, y);
    if (order < 0) return atom_const(A_LESS);
    if (order > 0) return atom_const(A_GREATER);
    return atom_const(A_EQUAL);
}
