// The glue family: the conversions a generated stub makes between argument
// registers and C values, and the error of a failed input conversion.
//
// Integers convert exactly over 64 bits: a number that does not fit a long
// is refused (the stub then reports a representation error), never
// wrapped or saturated.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins/foreign/glue_texts.h"
#include "builtins/foreign/interface_state.h"
#include "engine/atoms.h"
#include "engine/binding.h"
#include "engine/boxes.h"
#include "engine/errors.h"
#include "engine/number_text.h"
#include "engine/unify.h"

namespace {

bool is_number_box(term t) { return is_struct(t) && is_box_header(struct_functor(t)); }
bool is_float_term(term t) { return is_number_box(t) && is_float_header(struct_functor(t)); }

// 2^63 as a double: the first value above the long range.
constexpr double LONG_BOUND = 9223372036854775808.0;

bool float_to_long(double d, long* out) {
    if (!(d >= -LONG_BOUND && d < LONG_BOUND)) return false;  // NaN fails too
    *out = long(std::trunc(d));
    return true;
}

// The texts of code-list inputs: each argument gets its own copy, held
// until the stub releases the term references it reserved before it.
struct text_copy {
    char* text;
    uint32_t level;  // the reference the copy is tied to
};
std::vector<text_copy> text_copies;

// Unify a made value with the reference's term: bind an unbound variable
// directly by the binding rule, compare constants, else unify.
int unify_made(QV_term_ref ref, term value) {
    term t = deref(ref_word(ref));
    if (is_ref(t)) {
        if (is_unbound_ref(t) && !is_attr_ref(t) && !is_ref(value)) return bind_to(engine_worker, t, value);
        return unify_terms(t, value);
    }
    if ((is_atom(t) || is_small(t)) && (is_atom(value) || is_small(value))) return t == value;
    return unify_terms(t, value);
}

}  // namespace

void release_glue_texts(uint32_t mark) {
    while (!text_copies.empty() && text_copies.back().level >= mark) {
        std::free(text_copies.back().text);
        text_copies.pop_back();
    }
}

// --- Input conversions --------------------------------------------------------

int glue_get_integer(QV_term word, long* out) {
    // A small integer in the register itself, the common case.
    if (is_small(word)) {
        *out = small_value(word);
        return 1;
    }
    term t = deref(word);
    int64_t v;
    if (integer_term_value(t, &v)) {
        *out = long(v);
        return 1;
    }
    if (is_float_term(t)) return float_to_long(number_to_double(t), out);
    return 0;
}

int glue_get_float(QV_term word, double* out) {
    term t = deref(word);
    if (!is_small(t) && !is_number_box(t)) return 0;
    *out = number_to_double(t);
    return 1;
}

int glue_get_atom(QV_term word, unsigned long* out) {
    term t = deref(word);
    if (!is_atom(t)) return 0;
    *out = t;
    return 1;
}

int glue_get_string(QV_term word, char** out) {
    term t = deref(word);
    if (!is_atom(t)) return 0;
    *out = const_cast<char*>(atom_text(t));
    return 1;
}

int glue_get_strn(int n, QV_term word, char* field) {
    term t = deref(word);
    if (!is_atom(t) || n <= 0 || !field) return 0;
    const char* text = atom_text(t);
    strncpy(field, text, size_t(n));
    size_t length = strnlen(text, size_t(n));
    for (size_t i = size_t(n); i-- > length;) field[i] = ' ';
    return 1;
}

int glue_get_address(QV_term word, ANYPOINTER* out) {
    term t = deref(word);
    if (!is_small(t)) return 0;
    *out = address_word_pointer(t);
    return 1;
}

int glue_get_chars(QV_term word, char** out) {
    term t = deref(word);
    const char* text = code_list_to_string(t);
    if (!text) return interface_fail(QV_ERR_TYPE);
    // A reference of its own marks the copy's lifetime: released with the
    // stub's references, not with those of a stub called inside it.
    QV_term_ref level = QV_new_term_refs(1);
    if (level < 0) return 0;
    char* copy = strdup(text);
    if (!copy) return 0;
    text_copies.push_back({copy, uint32_t(level)});
    *out = copy;
    return 1;
}

// --- Outputs ---------------------------------------------------------------------

int glue_make_integer(QV_term_ref ref, long value) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    // A small integer takes no room on the heap.
    if (small_fits(value)) return unify_made(ref, make_small(int32_t(value)));
    interface_room(131);
    return unify_made(ref, push_int64(value));
}

int glue_make_float(QV_term_ref ref, double value) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    interface_room(132);
    return unify_made(ref, push_boxed_float(value));
}

int glue_make_atom(QV_term_ref ref, unsigned long atom) {
    term a = atom_of_ulong(atom);
    if (!ref_live(ref) || !a) return interface_fail(QV_ERR_TYPE);
    return unify_made(ref, a);
}

int glue_make_str(QV_term_ref ref, const char* text) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    if (!text) return interface_fail(QV_ERR_NULL_TEXT);
    term a = try_intern_atom(text);
    if (!a) return interface_fail(QV_ERR_TEXT);
    return unify_made(ref, a);
}

int glue_make_strn(int n, QV_term_ref ref, const char* field) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    if (!field) return interface_fail(QV_ERR_NULL_TEXT);
    if (n < 0) return interface_fail(QV_ERR_DOMAIN);
    size_t length = strnlen(field, size_t(n));
    while (length > 0 && field[length - 1] == ' ') length--;
    term a = try_intern_atom_n(field, length);
    if (!a) return interface_fail(QV_ERR_TEXT);
    return unify_made(ref, a);
}

int glue_make_addr(QV_term_ref ref, ANYPOINTER pointer) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    term word = pointer_address_word(pointer);
    if (!word) return interface_fail(QV_ERR_DOMAIN);
    return unify_made(ref, word);
}

int glue_make_chars(QV_term_ref ref, const char* text) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    if (!text) return interface_fail(QV_ERR_NULL_TEXT);
    QV_term_ref list = QV_new_term_refs(1);
    if (list < 0) return 0;
    int ok = QV_set_code_list(list, list, text) && QV_unify(ref, list);
    QV_reset_term_refs(list);
    return ok;
}

// --- The error of a failed input --------------------------------------------------

namespace {

constexpr int32_t ERR_REPRESENTATION_INTEGER = 0x503;

// An integer expected and a number given that no long holds.
bool out_of_long_range(int expected, term t) {
    if (expected != QV_EXPECT_NUMBER) return false;
    if (is_number_box(t) && is_bignum_header(struct_functor(t))) return true;
    if (!is_float_term(t)) return false;
    double d = number_to_double(t);
    return !std::isnan(d);
}

}  // namespace

int glue_error(const char* name, int arity, int argno, int expected, QV_term culprit) {
    term t = deref(culprit);
    if (is_ref(t)) set_error_state(0, "", make_small(0));
    else if (out_of_long_range(expected, t)) set_error_state(ERR_REPRESENTATION_INTEGER, "", t);
    else set_error_state(expected + 1, "", t);
    if (arity < 0 || arity > QV_MAX_ARITY) arity = 0;
    return raise_error(name ? name : "", unsigned(arity), argno < 0 ? 0 : unsigned(argno));
}
