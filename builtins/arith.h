// Arithmetic evaluation: the dynamic evaluator, the calling protocol of the
// evaluable functions and the functions themselves.
//
// An evaluable function takes its operands as raw term words followed by a
// heap request: f(req), f(A, req), f(A, B, req); the integer-operand forms
// f(A, n, req) take n untagged. It gives the result term, or 0 after an
// error. With a request (compiled code) a box result lies on the global
// stack and an error is raised at once on '$eval'(Name(A[, B])); without
// one (nested evaluation) boxes go to the scratch area and an error is only
// recorded, for the caller to report under its own goal.
#ifndef TOLVANE_BUILTINS_ARITH_H
#define TOLVANE_BUILTINS_ARITH_H

#include <cstdint>

#include "engine/boxes.h"
#include "engine/terms.h"

// Error codes of arithmetic.
constexpr int32_t ERR_INSTANTIATION = 0;
constexpr int32_t ERR_RESOURCE = 5;             // with a message text
constexpr int32_t ERR_NOT_A_NUMBER = 0x602;
constexpr int32_t ERR_DIVISION_BY_ZERO = 0x302;
constexpr int32_t ERR_FLOAT_NOT_FINITE = 0x303;
constexpr int32_t ERR_ARG_NOT_INTEGER = 0x401;
constexpr int32_t ERR_MSB_DOMAIN = 0x402;
constexpr int32_t ERR_SHIFT_COUNT = 0x403;
constexpr int32_t ERR_FLOAT_OVERFLOW = 0x603;  // culprit the first operand
constexpr int32_t ERR_ASIN_DOMAIN = 0xe02;
constexpr int32_t ERR_ACOTH_DOMAIN = 0xf02;
constexpr int32_t ERR_ACOSH_DOMAIN = 0x1002;
constexpr int32_t ERR_LOG_BASE_DOMAIN = 0x1102;
constexpr int32_t ERR_NEGATIVE_DOMAIN = 0x1202;

// A product, a left shift or an integer power whose result would pass
// this many digits is refused with ERR_RESOURCE instead of ending in the
// allocator's fatal error.
constexpr int64_t INTEGER_MAX_DIGITS = int64_t(1) << 22;

// Evaluations nest on the C stack; past this many bytes of it an
// expression is refused with ERR_RESOURCE.
constexpr uintptr_t EVAL_STACK_BUDGET = uintptr_t(1) << 21;
extern const char* const eval_too_deep_text;

// One level of evaluation: a number for a number or an evaluable
// expression, 0 after a recorded error, the term itself when it is neither.
term eval_arith(term t);
// The operand rule of every evaluable function: *value := the number that
// raw stands for; false after recording an error.
bool eval_operand(term raw, term* value);
// The same for an expression bound at run time where compiled code meets
// it: the standard's meaning (builtins/standard_eval.h).
bool eval_standard_operand(term raw, term* value);
// eval_standard_operand for compiled code (req given), else eval_operand.
bool eval_operand_for(term raw, term* value, const heap_request* req);
// One more level of nested evaluation of t, refused (an error recorded,
// false) past the stack budget; eval_leave closes it.
bool eval_enter(term t);
void eval_leave();
// Forget the evaluator's nesting state (after a restart left it mid-way).
void reset_eval_state();

inline bool is_number_box(term t) { return is_struct(t) && is_box_header(cell_at(compound_addr(t))); }
inline bool is_float_term(term t) { return is_struct(t) && is_float_header(cell_at(compound_addr(t))); }
inline bool is_bignum_term(term t) { return is_struct(t) && is_bignum_header(cell_at(compound_addr(t))); }
inline bool is_number_term(term t) { return is_small(t) || is_number_box(t); }

// The float v computed from the operands x and y (y 0 for one operand). An
// infinity from finite operands (integers count as finite, however large)
// is an overflow: the standard makes it an error where IEEE arithmetic
// would give the infinity; ERR_FLOAT_OVERFLOW is recorded and 0 returned.
// An infinite operand gives its infinity on without an error.
term overflow_checked_float(double v, term x, term y, const heap_request* req);

// The error exit of a function: raise on '$eval'(Name(A[, B])) with a
// request (a and b as passed); always gives 0.
term eval_failed(const char* name, unsigned arity, term a, term b, const heap_request* req);
// Sign of x - y for two integers (small or boxes); a small integer and a
// box are never equal.
int integer_order(term x, term y);
// A number result that must lie on the global stack when req is given.
term result_on_heap(term number, const heap_request* req);

// --- Integer and general functions (arith.cpp) -------------------------------
term arith_neg(term a, const heap_request* req);          // -/1
term arith_plus1(term a, const heap_request* req);        // +/1
term arith_integer(term a, const heap_request* req);      // integer/1
term arith_float(term a, const heap_request* req);        // float/1
term arith_add(term a, term b, const heap_request* req);  // +/2
term arith_sub(term a, term b, const heap_request* req);  // -/2
term arith_mul(term a, term b, const heap_request* req);  // */2
term arith_div(term a, term b, const heap_request* req);  // //2
term arith_intdiv(term a, term b, const heap_request* req);  // ///2
term arith_mod(term a, term b, const heap_request* req);
term arith_not(term a, const heap_request* req);          // \/1
term arith_xor(term a, term b, const heap_request* req);  // #/2
term arith_and(term a, term b, const heap_request* req);
term arith_or(term a, term b, const heap_request* req);
term arith_shl(term a, term b, const heap_request* req);
term arith_shr(term a, term b, const heap_request* req);
term arith_if_function(const heap_request* req);          // 'IF FUNCTION'/0
term arith_abs(term a, const heap_request* req);
term arith_msb(term a, const heap_request* req);
term arith_min(term a, term b, const heap_request* req);
term arith_max(term a, term b, const heap_request* req);
term arith_arg_function(term n, term t, const heap_request* req);      // 'ARG FUNCTION'/2
term arith_compare_function(term a, term b, const heap_request* req);  // 'COMPARE FUNCTION'/2
term arith_gcd(term a, term b, const heap_request* req);

term arith_add_int(term a, int32_t n, const heap_request* req);
term arith_sub_int(term a, int32_t n, const heap_request* req);
term arith_mul_int(term a, int32_t n, const heap_request* req);
term arith_intdiv_int(term a, int32_t n, const heap_request* req);
term arith_mod_int(term a, int32_t n, const heap_request* req);
term arith_xor_int(term a, int32_t n, const heap_request* req);
term arith_and_int(term a, int32_t n, const heap_request* req);
term arith_or_int(term a, int32_t n, const heap_request* req);
term arith_shl_int(term a, int32_t n, const heap_request* req);
term arith_shr_int(term a, int32_t n, const heap_request* req);
term arith_min_int(term a, int32_t n, const heap_request* req);
term arith_max_int(term a, int32_t n, const heap_request* req);
// The standard's mod (floor modulo, integers only): compiled code's form
// for a constant divisor (entry 65) and the run-time evaluator's.
term arith_floor_mod_int(term a, int32_t n, const heap_request* req);
term arith_floor_mod(term a, term b, const heap_request* req);
// The standard's /, which refuses a zero divisor: compiled code's form for
// a divisor that may be zero (entry 66) and the run-time evaluator's.
term arith_std_div(term a, term b, const heap_request* req);

// --- Float functions (float_functions.cpp) -------------------------------------
term arith_inf(const heap_request* req);
term arith_nan(const heap_request* req);
term arith_sin(term a, const heap_request* req);
term arith_cos(term a, const heap_request* req);
term arith_tan(term a, const heap_request* req);
term arith_cot(term a, const heap_request* req);
term arith_sinh(term a, const heap_request* req);
term arith_cosh(term a, const heap_request* req);
term arith_tanh(term a, const heap_request* req);
term arith_coth(term a, const heap_request* req);
term arith_asin(term a, const heap_request* req);
term arith_acos(term a, const heap_request* req);
term arith_atan(term a, const heap_request* req);
term arith_atan2(term a, term b, const heap_request* req);
term arith_acot(term a, const heap_request* req);
term arith_acot2(term a, term b, const heap_request* req);
term arith_asinh(term a, const heap_request* req);
term arith_acosh(term a, const heap_request* req);
term arith_atanh(term a, const heap_request* req);
term arith_acoth(term a, const heap_request* req);
term arith_sqrt(term a, const heap_request* req);
term arith_log(term a, const heap_request* req);
term arith_exp(term a, const heap_request* req);
term arith_round(term a, const heap_request* req);
term arith_truncate(term a, const heap_request* req);
term arith_floor(term a, const heap_request* req);
term arith_ceiling(term a, const heap_request* req);
term arith_log2(term b, term x, const heap_request* req);  // log(B, X)
term arith_exp2(term x, term y, const heap_request* req);  // exp(X, Y)

#endif
