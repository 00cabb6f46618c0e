// The arithmetic comparisons and the inline predicates: type tests,
// identity and standard order, functor/3, =../2 and the mutable terms.
#include "builtins/compare_inline.h"
#include "builtins/arith.h"
#include "engine/inline_ops.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/errors.h"
#include "engine/predicates.h"
#include "engine/unify.h"
#include "engine/compare.h"

namespace {

// The word of small integer 0: the tag with an empty payload. It fills the culprit field of errors
// that have no term to show, and is the stamp a new mutable starts with.
constexpr term SMALL_ZERO = TAG_SMALL;
// Functor words spelled out as constants, the arity placed from bit 20 up. They must equal what
// functor_word gives for the same name and arity, since term_of_list and is_mutable compare whole
// words.
constexpr term MUTABLE_FUNCTOR_WORD = atom_const(A_MUTABLE) | 2u << 20;
constexpr term DOT_FUNCTOR_WORD = atom_const(A_DOT) | 2u << 20;
// Largest arity that functor/3 and =../2 build here. The room term_of_list asks for is derived
// from it.
constexpr unsigned MAX_BUILT_ARITY = 255;
const char* const heap_exhausted_text = "global stack exhausted";

// The enumerators index comparison_names, so the two lists must keep the same order.
enum comparison { CMP_EQ, CMP_NE, CMP_LT, CMP_LE, CMP_GT, CMP_GE };
const char* const comparison_names[] = {"=:=", "=\\=", "<", "=<", ">", ">="};

// order is a sign as a three-way comparison gives it: negative, zero or positive for a below,
// equal to or above b.
inline bool order_holds(comparison op, int order) {
    switch (op) {
    case CMP_EQ: return order == 0;
    case CMP_NE: return order != 0;
    case CMP_LT: return order < 0;
    case CMP_LE: return order <= 0;
    case CMP_GT: return order > 0;
    case CMP_GE: return order >= 0;
    }
    return false;
}

// IEEE comparisons, so a NaN operand is unequal to everything and neither
// below nor above anything, in both forms of the comparisons.
inline bool doubles_hold(comparison op, double a, double b) {
    switch (op) {
    case CMP_EQ: return a == b;
    case CMP_NE: return a != b;
    case CMP_LT: return a < b;
    case CMP_LE: return a <= b;
    case CMP_GT: return a > b;
    case CMP_GE: return a >= b;
    }
    return false;
}

// Small operands skip the general operand rule. Comparisons are compiled
// code's: an expression bound at run time takes the standard's meaning.
inline bool operand_of(term raw, term* value) {
    term t = deref(raw);
    if (is_small(t)) {
        *value = t;
        return true;
    }
    return eval_standard_operand(t, value);
}

// Returns 1 or 0 for the outcome and -1 once an error is raised. argno moves to 2 only when the
// first operand has been evaluated, so the error names the argument that failed. The unevaluated
// arguments go into x[0] and x[1] on the error path alone; a comparison that succeeds or fails
// leaves those registers as they were.
template <comparison op>
int compare_expressions(term a, term b) {
    worker* w = engine_worker;
    w->eval_context = 0;
    term x, y;
    unsigned argno = 1;
    if (operand_of(a, &x)) {
        argno = 2;
        if (operand_of(b, &y)) {
            // The two tests subtract to a sign without the overflow a plain difference could have:
            // 3 against 5 gives 0 - 1 = -1, which holds for < and =< but not for >.
            if (is_small(x) && is_small(y)) return order_holds(op, (small_value(x) > small_value(y)) - (small_value(x) < small_value(y)));
            // One float operand is enough to compare both as doubles, so an integer too long for a
            // double's 53 bits may be rounded first. Two integers, at least one of them boxed, are
            // compared exactly below.
            if (is_float_term(x) || is_float_term(y))
                return doubles_hold(op, number_to_double(x), number_to_double(y));
            return order_holds(op, integer_order(x, y));
        }
    }
    w->x[0] = a;
    w->x[1] = b;
    raise_error(comparison_names[op], 2, argno);
    return -1;
}

// As compare_expressions with the second operand already an integer. n must fit a small integer:
// it is boxed with make_small for the error, and the bignum case relies on that range.
template <comparison op>
int compare_with_integer(term a, int32_t n) {
    worker* w = engine_worker;
    w->eval_context = 0;
    term x;
    if (!operand_of(a, &x)) {
        w->x[0] = a;
        w->x[1] = make_small(n);
        raise_error(comparison_names[op], 2, 1);
        return -1;
    }
    if (is_small(x)) {
        int32_t v = small_value(x);
        return order_holds(op, (v > n) - (v < n));
    }
    if (is_float_term(x)) return doubles_hold(op, number_to_double(x), double(n));
    // A box lies outside the small range that n lies in.
    return order_holds(op, bignum_nonnegative(compound_addr(x)) ? 1 : -1);
}

// Floats and bignums carry the struct tag too, with a box header where the functor would be, so
// the tag alone does not make a term compound.
inline bool is_compound_term(term t) {
    return is_list(t) || (is_struct(t) && !is_box_header(struct_functor(t)));
}
inline bool is_atomic_term(term t) { return is_atom(t) || is_number_term(t); }

// Equal words settle atoms, small integers and one and the same variable. An unbound variable is
// identical to nothing but itself, and two terms of different tags cannot be identical; what
// remains are two lists or two structs, boxed numbers included, whose contents must be compared.
bool identical(term a, term b) {
    a = deref(a);
    b = deref(b);
    if (a == b) return true;
    if (is_ref(a) || is_ref(b)) return false;
    if ((is_list(a) && is_list(b)) || (is_struct(a) && is_struct(b))) return identical_terms(a, b);
    return false;
}

int standard_order(term a, term b) {
    a = deref(a);
    b = deref(b);
    if (a == b) return 0;
    // Variables come before all other terms and are ordered among themselves by their reference
    // words. The equal case has already returned, so not greater means less.
    if (is_ref(a)) return is_ref(b) && a > b ? 1 : -1;
    if (is_ref(b)) return 1;
    return compare_terms(a, b);
}

// The builders write at the heap top. They cannot make room themselves: a
// collection or a move would need the live registers of the code that called
// them, which an inline call does not name. The margin below heap_end covers
// what one builder takes; when it is used up they raise an error.
bool heap_has_room(uint32_t words) {
    const worker* w = engine_worker;
    // Heap addresses count bytes and a cell has four, hence the division.
    return (w->heap_end - w->h) / 4 >= words;
}

// A builder's result, handed back by value so that the caller, which knows the predicate's name
// and arguments, can raise it. A code of -1 means no error, and the other fields are then
// meaningless.
struct builder_error {
    int32_t code;
    const char* text;
    term culprit;
    unsigned argno;
};

builder_error fault(int32_t code, term culprit, unsigned argno) { return {code, "", culprit, argno}; }
builder_error no_room(unsigned argno) { return {ERR_RESOURCE, heap_exhausted_text, SMALL_ZERO, argno}; }

// Puts the predicate's arguments into x[0] to x[2] before raising. Predicates of two arguments
// pass the current x[2] as the last one, which leaves that register unchanged.
int raise_builder_error(const builder_error& e, const char* name, unsigned arity, term x0, term x1, term x2) {
    worker* w = engine_worker;
    set_error_state(e.code, e.text, e.culprit);
    w->x[0] = x0;
    w->x[1] = x1;
    w->x[2] = x2;
    raise_error(name, arity, e.argno);
    return -1;
}

// Errors of functor(T, N, A) when T is unbound; code -1 for none.
builder_error check_functor_name_arity(term nd, term ad, unsigned* arity) {
    // The arity is checked before the name, so functor(T, N, A) with both unbound reports argument
    // 3, and a bad arity hides a bad name.
    if (is_ref(ad)) return fault(ERR_INSTANTIATION, SMALL_ZERO, 3);
    if (is_small(ad)) {
        int32_t v = small_value(ad);
        if (v < 0) return fault(0x502, ad, 3);
        if (v > int32_t(MAX_BUILT_ARITY)) return fault(0x103, ad, 3);
        *arity = unsigned(v);
    } else if (is_bignum_term(ad)) {
        // A bignum is outside the small range, so its sign tells whether it is too large or
        // negative.
        return fault(bignum_nonnegative(compound_addr(ad)) ? 0x103 : 0x502, ad, 3);
    } else {
        return fault(ERR_ARG_NOT_INTEGER, ad, 3);
    }
    if (is_ref(nd)) return fault(ERR_INSTANTIATION, SMALL_ZERO, 2);
    if (is_compound_term(nd)) return fault(0x101, nd, 2);
    // Any atomic name will do for arity 0: functor(T, 5, 0) makes T 5, while functor(T, 5, 2) is
    // an error because a number cannot name a compound.
    if (*arity > 0 && !is_atom(nd)) return fault(0x201, nd, 2);
    if (*arity > 0 && !heap_has_room(*arity + 1)) return no_room(3);
    return fault(-1, 0, 0);
}

// T =.. L with T unbound: the term that L describes, built at the heap top.
builder_error term_of_list(term ld, term* result) {
    // Nothing is allocated until the whole list has been accepted: the arguments are written above
    // w->h, and w->h moves only on success, so an error return leaves the heap top where it was.
    if (is_ref(ld)) return fault(ERR_INSTANTIATION, SMALL_ZERO, 2);
    if (!is_list(ld)) return fault(0x702, ld, 2);
    term head = deref(list_head(ld));
    term tail = deref(list_tail(ld));
    // A list of one atomic element stands for that element, so [5] gives 5. A number followed by
    // arguments, as in [5,a], falls through to the error for a head that is no atom.
    if (is_atomic_term(head) && tail == ATOM_NIL) {
        *result = head;
        return fault(-1, 0, 0);
    }
    if (is_ref(head)) return fault(ERR_INSTANTIATION, SMALL_ZERO, 2);
    if (!is_atom(head)) return fault(0x201, head, 2);
    // The length is not known yet, so room is asked for the worst case: the functor word and the
    // 256 arguments the loop can write before it stops, 257 words.
    if (!heap_has_room(MAX_BUILT_ARITY + 2)) return no_room(2);
    worker* w = engine_worker;
    eaddr at = w->h;
    unsigned n = 0;
    // The loop takes one argument more than allowed to detect a list that is too long, and this
    // bound also ends the walk of a cyclic list. The cell at `at` stays free for the functor word.
    while (is_list(tail) && n <= MAX_BUILT_ARITY) {
        cell_at(at + 4 + 4 * n) = deref(list_head(tail));
        n++;
        tail = deref(list_tail(tail));
    }
    // Must come before the tests of the tail, which at this point may still be a list.
    if (n > MAX_BUILT_ARITY) return fault(0x103, SMALL_ZERO, 2);
    if (is_ref(tail)) return fault(ERR_INSTANTIATION, SMALL_ZERO, 2);
    if (tail != ATOM_NIL) return fault(0x702, tail, 2);
    term f = functor_word(head, n);
    // A '.'/2 term is a list pair with no functor word, so both arguments move down one cell and
    // the pair takes 8 bytes instead of 12. The head is copied first because the tail then
    // overwrites its old cell.
    if (f == DOT_FUNCTOR_WORD) {
        cell_at(at) = cell_at(at + 4);
        cell_at(at + 4) = cell_at(at + 8);
        w->h = at + 8;
        *result = make_list(at);
    } else {
        cell_at(at) = f;
        w->h = at + 4 + 4 * n;
        *result = make_struct(at);
    }
    return fault(-1, 0, 0);
}

inline bool is_mutable(term t) { return is_struct(t) && struct_functor(t) == MUTABLE_FUNCTOR_WORD; }

int mutable_error(const builder_error& e, const char* name, term v, term m) {
    return raise_builder_error(e, name, 2, v, m, engine_worker->x[2]);
}

}  // namespace

// --- Comparisons ---------------------------------------------------------------------

int inline_num_eq(term a, term b, term) { return compare_expressions<CMP_EQ>(a, b); }
int inline_num_ne(term a, term b, term) { return compare_expressions<CMP_NE>(a, b); }
int inline_num_lt(term a, term b, term) { return compare_expressions<CMP_LT>(a, b); }
int inline_num_le(term a, term b, term) { return compare_expressions<CMP_LE>(a, b); }
int inline_num_gt(term a, term b, term) { return compare_expressions<CMP_GT>(a, b); }
int inline_num_ge(term a, term b, term) { return compare_expressions<CMP_GE>(a, b); }
// These forms take the right operand as a plain integer, so only the left one can raise an error.
int inline_num_eq_int(term a, int32_t n) { return compare_with_integer<CMP_EQ>(a, n); }
int inline_num_ne_int(term a, int32_t n) { return compare_with_integer<CMP_NE>(a, n); }
int inline_num_lt_int(term a, int32_t n) { return compare_with_integer<CMP_LT>(a, n); }
int inline_num_le_int(term a, int32_t n) { return compare_with_integer<CMP_LE>(a, n); }
int inline_num_gt_int(term a, int32_t n) { return compare_with_integer<CMP_GT>(a, n); }
int inline_num_ge_int(term a, int32_t n) { return compare_with_integer<CMP_GE>(a, n); }

// --- Type tests ------------------------------------------------------------------------

int inline_atom(term t, term, term) { return is_atom(deref(t)); }
int inline_atomic(term t, term, term) { return is_atomic_term(deref(t)); }
int inline_float(term t, term, term) { return is_float_term(deref(t)); }
int inline_integer(term t, term, term) {
    t = deref(t);
    return is_small(t) || is_bignum_term(t);
}
int inline_number(term t, term, term) { return is_number_term(deref(t)); }
int inline_var(term t, term, term) { return is_ref(deref(t)); }
int inline_nonvar(term t, term, term) { return !is_ref(deref(t)); }
// An unbound variable counts as simple, unlike in atomic/1.
int inline_simple(term t, term, term) {
    t = deref(t);
    return is_ref(t) || is_atomic_term(t);
}
int inline_compound(term t, term, term) { return is_compound_term(deref(t)); }
int inline_callable(term t, term, term) {
    t = deref(t);
    return is_atom(t) || is_compound_term(t);
}

// --- Identity and standard order ---------------------------------------------------------

int inline_identical(term a, term b, term) { return identical(a, b); }
int inline_not_identical(term a, term b, term) { return !identical(a, b); }
int inline_term_lt(term a, term b, term) { return standard_order(a, b) < 0; }
int inline_term_le(term a, term b, term) { return standard_order(a, b) <= 0; }
int inline_term_gt(term a, term b, term) { return standard_order(a, b) > 0; }
int inline_term_ge(term a, term b, term) { return standard_order(a, b) >= 0; }

// --- functor/3 and =../2 -------------------------------------------------------------------

int inline_functor(term t, term n, term a) {
    term td = deref(t);
    // A bound T is taken apart: a list gives '.' and 2, a struct its functor's parts, and an atom
    // or number is its own name with arity 0. T is then not subject to the checks on name and
    // arity, so a mismatch simply fails.
    if (!is_ref(td)) {
        term name = td;
        unsigned arity = 0;
        if (is_list(td)) {
            name = atom_const(A_DOT);
            arity = 2;
        } else if (is_compound_term(td)) {
            term f = struct_functor(td);
            name = functor_name(f);
            arity = functor_arity(f);
        }
        if (!unify_terms(a, make_small(int32_t(arity)))) return 0;
        return unify_terms(n, name);
    }
    term nd = deref(n), ad = deref(a);
    unsigned arity = 0;
    builder_error e = check_functor_name_arity(nd, ad, &arity);
    if (e.code != -1) return raise_builder_error(e, "functor", 3, t, n, ad);
    // With arity 0 T becomes the name itself and no heap is used.
    if (arity == 0) return unify_terms(td, nd);
    return unify_terms(td, functor_skeleton(functor_word(nd, arity)));
}

int inline_univ(term t, term l, term) {
    worker* w = engine_worker;
    term td = deref(t);
    if (is_ref(td)) {
        term built = 0;
        builder_error e = term_of_list(deref(l), &built);
        if (e.code != -1) return raise_builder_error(e, "=..", 2, t, l, w->x[2]);
        return unify_terms(td, built);
    }
    term name = td;
    unsigned n = 0;
    eaddr args = 0;
    if (is_list(td)) {
        name = atom_const(A_DOT);
        n = 2;
        // A list pair holds its arguments from its first cell on, whereas a struct's start after
        // the functor word.
        args = compound_addr(td);
    } else if (is_compound_term(td)) {
        term f = struct_functor(td);
        name = functor_name(f);
        n = functor_arity(f);
        args = arg_addr(td, 1);
    }
    // Two cells for each of the n + 1 elements. For foo(a,b), n is 2 and the list takes 6 words:
    // foo at `at`, a at at + 8, b at at + 16, each followed by the cell of its tail, the last one
    // []. An atomic term takes 2 words.
    uint32_t words = 2 * (n + 1);
    if (!heap_has_room(words)) return raise_builder_error(no_room(2), "=..", 2, t, l, w->x[2]);
    eaddr at = w->h;
    cell_at(at) = name;
    cell_at(at + 4) = n ? make_list(at + 8) : ATOM_NIL;
    for (unsigned i = 0; i < n; i++) {
        eaddr cell = at + 8 + 8 * i;
        // Copied without dereferencing: the word of an unbound argument refers to its own cell, so
        // the copy refers to the same variable.
        cell_at(cell) = cell_at(args + 4 * i);
        cell_at(cell + 4) = i + 1 < n ? make_list(cell + 8) : ATOM_NIL;
    }
    // The new list must lie below the heap top before unification can bind anything to it.
    w->h = at + 4 * words;
    if (unify_terms(l, make_list(at))) return 1;
    // A List that is neither a list nor a partial list is an error whatever
    // T is. The walk goes at two speeds so that a cyclic list ends it.
    term slow = deref(l), fast = slow;
    while (is_list(fast)) {
        fast = deref(list_tail(fast));
        if (!is_list(fast)) break;
        fast = deref(list_tail(fast));
        slow = deref(list_tail(slow));
        if (fast == slow) return 0;
    }
    // A proper or partial list that merely does not match fails. In foo(a) =.. [b|c] the walk ends
    // at c, which is reported as the culprit.
    if (is_ref(fast) || fast == ATOM_NIL) return 0;
    return raise_builder_error(fault(0x702, fast, 2), "=..", 2, t, l, w->x[2]);
}

// --- Mutable terms ---------------------------------------------------------------------------

int inline_create_mutable(term v, term m, term) {
    term vd = deref(v);
    if (is_ref(vd)) return mutable_error(fault(ERR_INSTANTIATION, SMALL_ZERO, 1), "create_mutable", v, m);
    if (!heap_has_room(3)) return mutable_error(no_room(2), "create_mutable", v, m);
    worker* w = engine_worker;
    eaddr at = w->h;
    // The layout the other two predicates rely on: functor word, current value at offset 4, trail
    // stamp at offset 8.
    cell_at(at) = MUTABLE_FUNCTOR_WORD;
    cell_at(at + 4) = vd;
    cell_at(at + 8) = SMALL_ZERO;
    w->h = at + 12;
    return unify_terms(m, make_struct(at));
}

int inline_get_mutable(term v, term m, term) {
    term md = deref(m);
    if (is_ref(md)) return mutable_error(fault(ERR_INSTANTIATION, SMALL_ZERO, 2), "get_mutable", v, m);
    if (!is_mutable(md)) return mutable_error(fault(0x802, md, 2), "get_mutable", v, m);
    return unify_terms(v, struct_arg(md, 1));
}

int inline_update_mutable(term v, term m, term) {
    const char* name = "update_mutable";
    term vd = deref(v);
    if (is_ref(vd)) return mutable_error(fault(ERR_INSTANTIATION, SMALL_ZERO, 1), name, v, m);
    term md = deref(m);
    if (is_ref(md)) return mutable_error(fault(ERR_INSTANTIATION, SMALL_ZERO, 2), name, v, m);
    if (!is_mutable(md)) return mutable_error(fault(0x802, md, 2), name, v, m);
    worker* w = engine_worker;
    const choicepoint* b = choice_ptr(w->b);
    eaddr cell = compound_addr(md);
    term stamp = cell_at(cell + 8);
    // The number of trail words in use when the newest choicepoint b was made; the low two bits of
    // b->tr are masked off as no part of the address.
    term limit = make_small(int32_t(((b->tr & ~3u) - w->trail_start) / 4));
    // Trailed once per choicepoint: a stamp at or above the limit was set
    // after b was made, and a mutable newer than b needs no entry.
    if (limit > stamp && cell < b->h) {
        // Taken before the pushes, so the stamp is the position where this entry starts, at or
        // above the limit.
        term here = make_small(int32_t((w->tr - w->trail_start) / 4));
        term old = cell_at(cell + 4);
        trail_push(md);
        trail_push(old);
        // The old stamp is saved along with the old value: if backtracking restored the value
        // alone, the stamp would still speak for an entry that is gone, and a later update could
        // go untrailed.
        trail_push(stamp);
        cell_at(cell + 8) = here;
    }
    // Comes last because the entry above needs the old value. The write happens whether or not an
    // entry was made.
    cell_at(cell + 4) = vd;
    return 1;
}
