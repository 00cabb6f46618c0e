// The standard's functions for expressions known only at run time. Every
// operand is evaluated here first, so nested expressions take the same
// meaning, and the engine's functions then see numbers only; results go to
// the scratch area, and an error is recorded for the compiled operation
// that started the evaluation to raise under its own goal.
#include "builtins/standard_eval.h"

#include <cmath>
#include <cstring>

#include "builtins/arith.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/inline_ops.h"

namespace {

enum standard_function {
    STD_MOD, STD_REM, STD_DIV, STD_INTDIV, STD_XOR, STD_AND, STD_OR, STD_SHL, STD_SHR, STD_GCD,
    STD_NOT, STD_MSB, STD_SIGN, STD_POWER, STD_FLOAT_POWER, STD_QUOTIENT, STD_FLOAT_INTEGER_PART,
    STD_FLOAT_FRACTIONAL_PART, STD_TRUNCATE, STD_FLOOR, STD_CEILING, STD_ROUND, STD_PI, STD_E,
};

struct standard_name {
    const char* name;
    unsigned arity;
    standard_function fn;
};

const standard_name standard_names[] = {
    {"mod", 2, STD_MOD}, {"rem", 2, STD_REM}, {"div", 2, STD_DIV}, {"//", 2, STD_INTDIV},
    {"xor", 2, STD_XOR}, {"/\\", 2, STD_AND}, {"\\/", 2, STD_OR}, {"<<", 2, STD_SHL},
    {">>", 2, STD_SHR}, {"gcd", 2, STD_GCD}, {"\\", 1, STD_NOT}, {"msb", 1, STD_MSB},
    {"sign", 1, STD_SIGN}, {"^", 2, STD_POWER}, {"**", 2, STD_FLOAT_POWER}, {"/", 2, STD_QUOTIENT},
    {"float_integer_part", 1, STD_FLOAT_INTEGER_PART}, {"float_fractional_part", 1, STD_FLOAT_FRACTIONAL_PART},
    {"truncate", 1, STD_TRUNCATE}, {"floor", 1, STD_FLOOR}, {"ceiling", 1, STD_CEILING},
    {"round", 1, STD_ROUND}, {"pi", 0, STD_PI}, {"e", 0, STD_E},
};

// The engine's functions whose value at a pole is an infinity or NaN, where
// the standard's is undefined: the test each needs before it is applied.
enum pole_test : uint8_t { POLE_NONE, POLE_LOG, POLE_ATANH, POLE_ACOTH, POLE_COT, POLE_LOG2, POLE_ATAN2 };

struct pole_name {
    const char* name;
    unsigned arity;
    pole_test test;
};

const pole_name pole_names[] = {
    {"log", 1, POLE_LOG}, {"atanh", 1, POLE_ATANH}, {"acoth", 1, POLE_ACOTH}, {"cot", 1, POLE_COT},
    {"coth", 1, POLE_COT}, {"log", 2, POLE_LOG2}, {"atan2", 2, POLE_ATAN2}, {"acot2", 2, POLE_ATAN2},
};

// What a functor means in an expression: a standard function, one of the
// engine's functions applied to evaluated operands, or one that takes its
// operands as they are (the pseudo-functions and the constants), which the
// engine's own evaluator applies.
enum meaning_kind : uint8_t { MEANS_STANDARD, MEANS_ENGINE, MEANS_RAW };

struct meaning {
    term key;  // the functor word, 0 for a free slot
    meaning_kind kind;
    uint8_t arity;
    standard_function fn;
    pole_test pole;
    eaddr handle;  // the engine's function of the functor, 0 when it has none
};

// Every evaluable functor in one table, looked up by its functor word
// (atoms are never freed, so the words stay valid); about 80 keys in 256
// slots, probed linearly.
constexpr unsigned MEANING_SLOTS = 256;
meaning meanings[MEANING_SLOTS];
bool meanings_built = false;

unsigned meaning_slot(term key) {
    unsigned i = (key * 2654435761u) >> 24;
    while (meanings[i].key && meanings[i].key != key) i = (i + 1) & (MEANING_SLOTS - 1);
    return i;
}

void add_meaning(const meaning& m) {
    meaning& slot = meanings[meaning_slot(m.key)];
    if (!slot.key) slot = m;  // the standard's functions come first and stay
}

void build_meanings() {
    for (const standard_name& e : standard_names) {
        term name = intern_atom(e.name);
        add_meaning({functor_word(name, e.arity), MEANS_STANDARD, uint8_t(e.arity), e.fn, POLE_NONE,
                     evaluable_handle(name, e.arity)});
    }
    for (const inline_name& e : evaluable_names) {
        unsigned arity = inline_name_arity(e);
        term name = intern_atom(e.name);
        bool raw = arity == 0 || strcmp(e.name, "ARG FUNCTION") == 0 || strcmp(e.name, "COMPARE FUNCTION") == 0;
        pole_test pole = POLE_NONE;
        for (const pole_name& p : pole_names)
            if (p.arity == arity && strcmp(p.name, e.name) == 0) pole = p.test;
        add_meaning({functor_word(name, arity), raw ? MEANS_RAW : MEANS_ENGINE, uint8_t(arity), STD_MOD, pole,
                     evaluable_handle(name, arity)});
    }
    meanings_built = true;
}

// The meaning of the functor word key, null for a term that is not
// evaluable.
const meaning* meaning_of(term key) {
    if (!meanings_built) build_meanings();
    const meaning& m = meanings[meaning_slot(key)];
    return m.key ? &m : nullptr;
}

const term SMALL_ZERO = make_small(0);

bool integer_operand(term x) {
    if (!is_float_term(x)) return true;
    set_error_state(ERR_ARG_NOT_INTEGER, "", x);
    return false;
}

int sign_of(term x) { return integer_order(x, SMALL_ZERO); }

// ^/2 on integers: by repeated squaring; a negative exponent is an error
// unless the base is 1 or -1 (0 is a division by zero). A result of more
// than INTEGER_MAX_DIGITS digits is refused before it is computed.
term integer_power(term x, term y) {
    bool unit = x == SMALL_ZERO || x == make_small(1) || x == make_small(-1);
    if (sign_of(y) < 0) {
        if (x == make_small(1)) return x;
        if (x == make_small(-1)) return is_small(y) && (small_value(y) & 1) == 0 ? make_small(1) : x;
        set_error_state(x == SMALL_ZERO ? ERR_DIVISION_BY_ZERO : 0x701, "", x);
        return 0;
    }
    if (!unit) {
        term magnitude = arith_abs(x, nullptr);
        term bits = magnitude ? arith_msb(magnitude, nullptr) : 0;
        if (!bits) return 0;
        // |x| >= 2^bits, so the result has at least bits * y binary digits.
        if (!is_small(y) || int64_t(small_value(bits)) * small_value(y) / 32 > INTEGER_MAX_DIGITS) {
            set_error_state(ERR_RESOURCE, "integer too large", x);
            return 0;
        }
    }
    // Any step may find no room for its result (0, the error recorded).
    term p = make_small(1);
    while (y != SMALL_ZERO) {
        term bit = arith_and(y, make_small(1), nullptr);
        if (!bit) return 0;
        if (bit != SMALL_ZERO) p = arith_mul(p, x, nullptr);
        if (!p) return 0;
        y = arith_shr(y, make_small(1), nullptr);
        if (!y) return 0;
        if (y != SMALL_ZERO) x = arith_mul(x, x, nullptr);
        if (!x) return 0;
    }
    return p;
}

term float_result(double v) { return make_float(v, nullptr); }

// floor, ceiling, round and truncate give integers; an integer is its own.
term integer_rounding(standard_function fn, term x) {
    if (!is_float_term(x)) return x;
    double v = number_to_double(x);
    double r;
    if (fn == STD_ROUND) {
        // Halves round up: the nearest, ties to even, then one more when v
        // lies exactly half-way above it (exact for every double).
        r = std::nearbyint(v);
        if (2 * (v - r) == 1.0) r += 1;
    } else {
        r = fn == STD_FLOOR ? std::floor(v) : fn == STD_CEILING ? std::ceil(v) : std::trunc(v);
    }
    return arith_integer(float_result(r), nullptr);
}

term apply_standard(standard_function fn, term s) {
    if (fn == STD_PI) return float_result(M_PI);
    if (fn == STD_E) return float_result(M_E);
    term x, y = 0;
    if (!eval_standard_operand(struct_arg(s, 1), &x)) return 0;
    bool binary = fn <= STD_GCD || fn == STD_POWER || fn == STD_FLOAT_POWER || fn == STD_QUOTIENT;
    if (binary && !eval_standard_operand(struct_arg(s, 2), &y)) return 0;
    bool integers_only = fn <= STD_MSB;
    if (integers_only && (!integer_operand(x) || (binary && !integer_operand(y)))) return 0;
    switch (fn) {
    case STD_MOD: return arith_floor_mod(x, y, nullptr);
    case STD_REM: return arith_mod(x, y, nullptr);
    case STD_DIV: {
        term m = arith_floor_mod(x, y, nullptr);
        if (!m) return 0;
        term d = arith_sub(x, m, nullptr);
        return d ? arith_intdiv(d, y, nullptr) : 0;
    }
    case STD_INTDIV: return arith_intdiv(x, y, nullptr);
    case STD_XOR: return arith_xor(x, y, nullptr);
    case STD_AND: return arith_and(x, y, nullptr);
    case STD_OR: return arith_or(x, y, nullptr);
    case STD_SHL: return arith_shl(x, y, nullptr);
    case STD_SHR: return arith_shr(x, y, nullptr);
    case STD_GCD: return arith_gcd(x, y, nullptr);
    case STD_NOT: return arith_not(x, nullptr);
    case STD_MSB: return arith_msb(x, nullptr);
    case STD_SIGN:
        if (!is_float_term(x)) return make_small(sign_of(x));
        {
            double v = number_to_double(x);
            return v > 0 ? float_result(1.0) : v < 0 ? float_result(-1.0) : v == 0 ? float_result(0.0) : x;
        }
    case STD_POWER:
        if (!is_float_term(x) && !is_float_term(y)) return integer_power(x, y);
        return arith_exp2(x, y, nullptr);
    case STD_FLOAT_POWER: return arith_exp2(x, y, nullptr);
    case STD_QUOTIENT: return arith_std_div(x, y, nullptr);
    case STD_FLOAT_INTEGER_PART: return arith_truncate(x, nullptr);
    case STD_FLOAT_FRACTIONAL_PART: {
        term t = arith_truncate(x, nullptr);
        return t ? arith_sub(x, t, nullptr) : 0;
    }
    case STD_TRUNCATE: case STD_FLOOR: case STD_CEILING: case STD_ROUND: return integer_rounding(fn, x);
    case STD_PI: case STD_E: break;
    }
    return 0;
}

// The engine's value at a pole of some functions is an infinity or NaN
// (log(0), atanh(1), cot(0), atan2(0, 0)); for the standard it is
// undefined. The error code for operands at a pole (*culprit the operand to
// blame), 0 elsewhere; the compiler's '$std_pole'/1 makes the same test.
int32_t pole_error(pole_test test, term x, term y, term* culprit) {
    *culprit = x;
    if (test == POLE_NONE || !is_number_term(x) || (y && !is_number_term(y))) return 0;
    double dx = number_to_double(x), dy = y ? number_to_double(y) : 0;
    switch (test) {
    case POLE_NONE: return 0;
    case POLE_LOG: return dx == 0 ? ERR_NEGATIVE_DOMAIN : 0;
    case POLE_ATANH: return std::fabs(dx) == 1 ? ERR_ASIN_DOMAIN : 0;
    case POLE_ACOTH: return std::fabs(dx) == 1 ? ERR_ACOTH_DOMAIN : 0;
    case POLE_COT: return dx == 0 ? ERR_ASIN_DOMAIN : 0;
    case POLE_LOG2:
        if (dy == 0) {
            *culprit = y;
            return ERR_NEGATIVE_DOMAIN;
        }
        return dx == 1 ? ERR_LOG_BASE_DOMAIN : 0;
    case POLE_ATAN2: return dx == 0 && dy == 0 ? ERR_ASIN_DOMAIN : 0;
    }
    return 0;
}

// One of the engine's functions: its operands evaluated here, then the
// function applied to the numbers.
term apply_engine_function(const meaning& m, term s) {
    term x, y = 0;
    if (!eval_standard_operand(struct_arg(s, 1), &x)) return 0;
    if (m.arity == 2 && !eval_standard_operand(struct_arg(s, 2), &y)) return 0;
    term culprit;
    if (int32_t code = pole_error(m.pole, x, y, &culprit)) {
        set_error_state(code, "", culprit);
        return 0;
    }
    if (m.arity == 1) return fn_from_handle<term(term, const heap_request*)>(m.handle)(x, nullptr);
    return fn_from_handle<term(term, term, const heap_request*)>(m.handle)(x, y, nullptr);
}

}  // namespace

eaddr engine_evaluable(term key) {
    const meaning* m = meaning_of(key);
    return m ? m->handle : 0;
}

term eval_standard(term t) {
    for (;;) {
        if (is_list(t) && deref(list_tail(t)) == ATOM_NIL) {
            t = deref(list_head(t));
            continue;
        }
        if (is_atom(t)) {
            const meaning* m = meaning_of(t);
            return m && m->kind == MEANS_STANDARD ? apply_standard(m->fn, t) : eval_arith(t);
        }
        if (!is_struct(t) || (struct_functor(t) & BOX_BIT)) return eval_arith(t);
        const meaning* m = meaning_of(struct_functor(t));
        if (!eval_enter(t)) return 0;
        term r = !m ? t
                 : m->kind == MEANS_STANDARD ? apply_standard(m->fn, t)
                 : m->kind == MEANS_ENGINE ? apply_engine_function(*m, t)
                                           : eval_arith(t);
        eval_leave();
        return r;
    }
}
