// Term references and term access of the C interface: the reference array,
// storing, reading and testing terms, atoms, unification and order.
//
// Every function checks its references against the live count and refuses
// a dead one (error 11) without touching the array.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "builtins/foreign/glue_texts.h"
#include "builtins/foreign/interface_state.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/binding.h"
#include "engine/block_alloc.h"
#include "engine/boxes.h"
#include "engine/compare.h"
#include "engine/number_text.h"
#include "engine/unify.h"

// Lets C code hold and handle engine terms through references, which are indices into the worker's
// array at ref_array. References are taken and given back in stack order by moving ref_count, and
// the queries save and restore that count too. Code that builds cells at the heap top w->h calls
// interface_room first and reads its argument terms from the references only afterwards, since
// making room can move terms. The finished word goes into the target reference last, so a refused
// call leaves that reference as it was. Refusals go through interface_fail, whose 0 is also the
// usual failure result.
int interface_last_error = 0;

namespace {

constexpr uint32_t TERM_REF_LIMIT = 1u << 24;

bool refs_live(std::initializer_list<QV_term_ref> rs) {
    for (QV_term_ref r : rs)
        if (!ref_live(r)) return false;
    return true;
}

// Make room in the array for n more references.
bool grow_refs(uint32_t n) {
    worker* w = engine_worker;
    // Testing n by itself first keeps the sum from wrapping round in 32 bits.
    if (n > TERM_REF_LIMIT || w->ref_count + n > TERM_REF_LIMIT) return false;
    uint32_t capacity = w->ref_capacity;
    while (w->ref_count + n >= capacity) capacity *= 2;
    // The array may move when it grows, so a pointer into it taken earlier must be fetched again.
    // fli_stack_start holds the same start address as a plain pointer and has to change together
    // with ref_array.
    if (capacity != w->ref_capacity) {
        void* grown = block_realloc(space_ptr(w->ref_array), 4 * size_t(w->ref_capacity), 4 * size_t(capacity));
        w->ref_array = space_addr(grown);
        w->ref_capacity = capacity;
        w->fli_data->fli_stack_start = static_cast<term*>(grown);
    }
    return true;
}

// A term to be stored in a structure: an unbound local variable is moved to
// a new global cell first (the binding rule's globalising).
term globalised(term t) {
    t = deref(t);
    // The new cell is taken at w->h without a room check, so the caller must have reserved a word
    // for it and must already have moved w->h past any cells it is still filling.
    if (is_local_ref(t) && is_unbound_ref(t)) {
        worker* w = engine_worker;
        eaddr cell = w->h;
        w->h += 4;
        move_local_to_heap(w, t, cell);
        return global_ref(cell);
    }
    return t;
}

// Boxed numbers carry the structure tag too, and only the header in the functor's place tells them
// apart. Code that takes a structure for a compound term has to rule them out with this test.
bool is_number_box(term t) { return is_struct(t) && is_box_header(struct_functor(t)); }

}  // namespace

// --- Shared helpers -----------------------------------------------------------

term atom_of_ulong(unsigned long atom) {
    // The range is tested before the value is narrowed to a term; otherwise 0x100000000 plus an
    // atom's word would be cut down to that atom and accepted.
    if (atom > 0xffffffffUL) return 0;
    term t = term(atom);
    // A word with the atom tag is still refused when its index is beyond the atom table, so a
    // number made up by C code cannot lead to a read past the table's end.
    if (!is_atom(t) || atom_index(t) >= atom_count()) return 0;
    return t;
}

// The caller must have made room, as up to four words are pushed here. A value too wide for a
// small integer becomes a box: header, one or two 32-bit digits with the low one first, and the
// header again. For example 3000000000 exceeds INT32_MAX, so it takes two digits, 0xB2D05E00 and
// 0, and w->h rises by 16 bytes.
term push_int64(int64_t value) {
    if (small_fits(value)) return make_small(int32_t(value));
    worker* w = engine_worker;
    uint32_t digits = value >= INT32_MIN && value <= INT32_MAX ? 1 : 2;
    eaddr at = w->h;
    cell_at(at) = bignum_header(digits);
    cell_at(at + 4) = uint32_t(uint64_t(value));
    if (digits == 2) cell_at(at + 8) = uint32_t(uint64_t(value) >> 32);
    cell_at(at + 4 + 4 * digits) = bignum_header(digits);
    w->h += 4 * (digits + 2);
    return box_term(at);
}

bool integer_term_value(term t, int64_t* out) {
    if (is_small(t)) {
        *out = small_value(t);
        return true;
    }
    if (is_number_box(t) && is_bignum_header(struct_functor(t))) return bignum_to_int64(compound_addr(t), out);
    return false;
}

// The result 0 means that the pointer has no address word: it lies outside the engine's space or
// is not on a 4-byte boundary. A null pointer is different and gives the small integer 0, which is
// a proper term.
term pointer_address_word(const void* p) {
    if (!p) return make_small(0);
    if (!space_contains(p)) return 0;
    uintptr_t off = static_cast<const unsigned char*>(p) - space_base;
    if (off % 4) return 0;
    return address_word(eaddr(off));
}

void* address_word_pointer(term t) {
    eaddr a = address_of_word(t);
    return a ? space_ptr(a) : nullptr;
}

// The count can only go down here. A saved value below the engine's own references, or not below
// the present count, changes nothing, but the glue texts are still released against the count then
// in force.
void restore_ref_count(uint32_t saved) {
    worker* w = engine_worker;
    if (saved >= ENGINE_TERM_REFS && saved < w->ref_count) w->ref_count = saved;
    release_glue_texts(w->ref_count);
}

// --- Term references ----------------------------------------------------------

QV_term_ref QV_new_term_ref() { return QV_new_term_refs(1); }

QV_term_ref QV_new_term_refs(int n) {
    worker* w = engine_worker;
    // Room in the array as it is (the common case) needs no growing.
    bool room = n >= 0 && w->ref_count + uint32_t(n) < w->ref_capacity &&
                w->ref_count + uint32_t(n) <= TERM_REF_LIMIT;
    if (!room && (n < 0 || !grow_refs(uint32_t(n)))) {
        interface_fail(QV_ERR_DOMAIN);
        return -1;
    }
    QV_term_ref first = QV_term_ref(w->ref_count);
    // The array's address is read only now because grow_refs may have moved it.
    term* refs = space_ptr<term>(w->ref_array);
    // Each new reference starts as the empty list, so it holds a valid term even if C code reads
    // it before storing anything.
    for (int i = 0; i < n; i++) refs[first + i] = ATOM_NIL;
    w->ref_count += uint32_t(n);
    return first;
}

// The mark itself is released as well: with 40 references in use, a valid mark of 37 drops 37, 38
// and 39, and 37 is the next one handed out. A mark equal to the count drops nothing. A mark out
// of range sets the error and leaves the count alone, and the returned count shows which of these
// happened.
QV_term_ref QV_reset_term_refs(QV_term_ref mark) {
    worker* w = engine_worker;
    if (mark < QV_term_ref(ENGINE_TERM_REFS) || uint32_t(mark) > w->ref_count) interface_fail(QV_ERR_DOMAIN);
    else w->ref_count = uint32_t(mark);
    release_glue_texts(w->ref_count);
    return QV_term_ref(w->ref_count);
}

// The word is returned as stored, without dereferencing, so it may be a reference to a bound
// variable. The 0 for a dead reference cannot be mistaken for a term, as no term is 0.
QV_term QV_ref_value(QV_term_ref ref) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    return ref_word(ref);
}

// --- Storing a term -------------------------------------------------------------

int QV_set_fresh_var(QV_term_ref ref) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    interface_room(129);
    worker* w = engine_worker;
    // A cell that refers to itself is an unbound variable.
    cell_at(w->h) = global_ref(w->h);
    ref_word(ref) = global_ref(w->h);
    w->h += 4;
    return 1;
}

int QV_set_term(QV_term_ref to, QV_term_ref from) {
    if (!refs_live({to, from})) return interface_fail(QV_ERR_TYPE);
    ref_word(to) = ref_word(from);
    return 1;
}

int QV_set_integer(QV_term_ref ref, long value) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    interface_room(131);
    ref_word(ref) = push_int64(value);
    return 1;
}

int QV_set_float(QV_term_ref ref, double value) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    interface_room(132);
    ref_word(ref) = push_boxed_float(value);
    return 1;
}

int QV_set_atom(QV_term_ref ref, unsigned long atom) {
    term a = atom_of_ulong(atom);
    if (!ref_live(ref) || !a) return interface_fail(QV_ERR_TYPE);
    ref_word(ref) = a;
    return 1;
}

int QV_set_text_atom(QV_term_ref ref, const char* text) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    if (!text) return interface_fail(QV_ERR_NULL_TEXT);
    term a = try_intern_atom(text);
    if (!a) return interface_fail(QV_ERR_TEXT);
    ref_word(ref) = a;
    return 1;
}

int QV_set_address(QV_term_ref ref, void* pointer) {
    term word = pointer_address_word(pointer);
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    // Only an unusable pointer ends here; null has passed as the small integer 0.
    if (!word) return interface_fail(QV_ERR_DOMAIN);
    ref_word(ref) = word;
    return 1;
}

namespace {

// Codes of n bytes in front of the tail reference's term; the tail is read
// after the room is made, so a collection moves it.
int set_codes(QV_term_ref ref, QV_term_ref tail, size_t n, const char* bytes) {
    // The limit also keeps the room computed below, 2n + 128 words, well within 32 bits.
    if (n > (size_t(1) << 24)) return interface_fail(QV_ERR_DOMAIN);
    interface_room(uint32_t(2 * n + 128));
    worker* w = engine_worker;
    term list = ref_word(tail);
    // The list is built from its last byte to its first, so each new cell can point at the part
    // already made. With no bytes the result is the tail's own term.
    for (size_t i = n; i-- > 0;) {
        eaddr cell = w->h;
        // The cast keeps bytes from 128 up positive: 0xE9 becomes code 233, not -23, where char is
        // signed.
        cell_at(cell) = make_small(static_cast<unsigned char>(bytes[i]));
        cell_at(cell + 4) = globalised(list);
        w->h += 8;
        list = make_list(cell);
    }
    ref_word(ref) = list;
    return 1;
}

}  // namespace

int QV_set_code_list(QV_term_ref ref, QV_term_ref tail, const char* text) {
    if (!refs_live({ref, tail})) return interface_fail(QV_ERR_TYPE);
    if (!text) return interface_fail(QV_ERR_NULL_TEXT);
    return set_codes(ref, tail, strlen(text), text);
}

// The length comes from the caller, so zero bytes are stored as code 0 instead of ending the text
// as they do in QV_set_code_list.
int QV_set_code_list_n(QV_term_ref ref, QV_term_ref tail, long n, const char* bytes) {
    if (!refs_live({ref, tail})) return interface_fail(QV_ERR_TYPE);
    if (!bytes) return interface_fail(QV_ERR_NULL_TEXT);
    if (n < 0) return interface_fail(QV_ERR_DOMAIN);
    return set_codes(ref, tail, size_t(n), bytes);
}

int QV_set_number_text(QV_term_ref ref, const char* text) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    if (!text) return interface_fail(QV_ERR_NULL_TEXT);
    term t = text_to_number(text, 10, 0);
    if (!t) return interface_fail(QV_ERR_NUMBER);
    ref_word(ref) = t;
    return 1;
}

namespace {

// name(T1, ..., Tn) with the arguments from refs, or new variables when
// refs is null; '.'/2 gives a list cell, arity 0 the atom.
int build_compound(QV_term_ref ref, unsigned long name, int arity, const QV_term_ref* args) {
    term a = atom_of_ulong(name);
    if (!a) return interface_fail(QV_ERR_TYPE);
    if (arity < 0 || arity > QV_MAX_ARITY) return interface_fail(QV_ERR_DOMAIN);
    if (arity == 0) {
        ref_word(ref) = a;
        return 1;
    }
    // Each argument may need a cell of its own when it is globalised.
    interface_room(uint32_t(2 * arity + 129));
    worker* w = engine_worker;
    bool list = a == atom_const(A_DOT) && arity == 2;
    eaddr at = w->h;
    eaddr cells = list ? at : at + 4;
    // The top moves past the whole term before any argument is stored, because globalised takes
    // its cells from w->h and would otherwise overwrite the term. For f/3 the functor is at at,
    // the arguments are at at + 4, 8 and 12, and the top becomes at + 16. A list cell has no
    // functor word and takes 8 bytes.
    w->h = cells + 4 * uint32_t(arity);
    if (!list) cell_at(at) = functor_word(a, unsigned(arity));
    for (int i = 0; i < arity; i++) {
        eaddr cell = cells + 4 * uint32_t(i);
        // Without argument references each cell refers to itself and so is a new variable.
        cell_at(cell) = args ? globalised(ref_word(args[i])) : global_ref(cell);
    }
    // The target is written after all arguments have been read, so it may also be one of them;
    // QV_build_list can extend a list in place with the same reference as ref and tail.
    ref_word(ref) = list ? make_list(at) : make_struct(at);
    return 1;
}

}  // namespace

int QV_set_skeleton(QV_term_ref ref, unsigned long name, int arity) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    return build_compound(ref, name, arity, nullptr);
}

int QV_set_list_skeleton(QV_term_ref ref) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    return build_compound(ref, atom_const(A_DOT), 2, nullptr);
}

int QV_build_compound(QV_term_ref ref, unsigned long name, int arity, ...) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    // The arity has to be checked before the variable arguments are read, as args has room for
    // only QV_MAX_ARITY of them.
    if (arity < 0 || arity > QV_MAX_ARITY) return interface_fail(QV_ERR_DOMAIN);
    QV_term_ref args[QV_MAX_ARITY];
    va_list ap;
    va_start(ap, arity);
    for (int i = 0; i < arity; i++) args[i] = va_arg(ap, QV_term_ref);
    va_end(ap);
    for (int i = 0; i < arity; i++)
        if (!ref_live(args[i])) return interface_fail(QV_ERR_TYPE);
    return build_compound(ref, name, arity, args);
}

int QV_build_list(QV_term_ref ref, QV_term_ref head, QV_term_ref tail) {
    if (!refs_live({ref, head, tail})) return interface_fail(QV_ERR_TYPE);
    const QV_term_ref args[2] = {head, tail};
    return build_compound(ref, atom_const(A_DOT), 2, args);
}

// --- Reading a term --------------------------------------------------------------

namespace {

// The dereferenced term of a live reference, or 0 with error 11.
bool read_ref(QV_term_ref ref, term* t) {
    if (!ref_live(ref)) return interface_fail(QV_ERR_TYPE);
    *t = deref(ref_word(ref));
    return true;
}

}  // namespace

int QV_read_integer(QV_term_ref ref, long* out) {
    term t;
    if (!out || !read_ref(ref, &t)) return interface_fail(QV_ERR_TYPE);
    int64_t v;
    if (integer_term_value(t, &v)) {
        *out = long(v);
        return 1;
    }
    // A float is accepted as well and cut towards zero, so 3.9 gives 3 and -3.9 gives -3. The open
    // bounds let through exactly the values whose whole part lies between -4294967296 and
    // 4294967295. A bignum that integer_term_value could not convert fails the header test and
    // ends as a type error.
    if (is_number_box(t) && is_float_header(struct_functor(t))) {
        double d = number_to_double(t);
        if (d > -4294967297.0 && d < 4294967296.0) {  // false for NaN
            *out = long(std::trunc(d));
            return 1;
        }
    }
    return interface_fail(QV_ERR_TYPE);
}

int QV_read_float(QV_term_ref ref, double* out) {
    term t;
    if (!out || !read_ref(ref, &t)) return interface_fail(QV_ERR_TYPE);
    // Integers are accepted too and converted to double.
    if (!is_small(t) && !is_number_box(t)) return interface_fail(QV_ERR_TYPE);
    *out = number_to_double(t);
    return 1;
}

int QV_read_atom(QV_term_ref ref, unsigned long* out) {
    term t;
    if (!out || !read_ref(ref, &t) || !is_atom(t)) return interface_fail(QV_ERR_TYPE);
    *out = t;
    return 1;
}

int QV_read_atom_text(QV_term_ref ref, const char** out) {
    term t;
    if (!out || !read_ref(ref, &t) || !is_atom(t)) return interface_fail(QV_ERR_TYPE);
    *out = atom_text(t);
    return 1;
}

int QV_read_address(QV_term_ref ref, void** out) {
    term t;
    if (!out || !read_ref(ref, &t) || !is_small(t)) return interface_fail(QV_ERR_TYPE);
    *out = address_word_pointer(t);
    return 1;
}

int QV_read_code_list(QV_term_ref ref, const char** out) {
    term t;
    if (!out || !read_ref(ref, &t)) return interface_fail(QV_ERR_TYPE);
    const char* text = code_list_to_string(t);
    if (!text) return interface_fail(QV_ERR_TYPE);
    *out = text;
    return 1;
}

// Reads a code list in pieces: up to n codes go to the buffer and rest receives what follows them,
// so C code can pass rest as ref in the next call. The list is fetched before rest is written, so
// both may be the same reference. On failure count and rest keep their values.
int QV_read_code_list_n(QV_term_ref ref, QV_term_ref rest, long n, int* count, char* buffer) {
    term t;
    if (!count || !buffer || !read_ref(ref, &t) || !ref_live(rest)) return interface_fail(QV_ERR_TYPE);
    if (n < 0 || n > INT32_MAX) return interface_fail(QV_ERR_DOMAIN);
    size_t copied = 0;
    term tail = code_list_to_buffer(t, size_t(n), &copied, buffer);
    if (!tail) return interface_fail(QV_ERR_TYPE);
    *count = int(copied);
    ref_word(rest) = tail;
    return 1;
}

int QV_read_number_text(QV_term_ref ref, const char** out) {
    term t;
    if (!out || !read_ref(ref, &t) || (!is_small(t) && !is_number_box(t))) return interface_fail(QV_ERR_TYPE);
    const char* text = number_to_text(t, 10);
    if (!text) return interface_fail(QV_ERR_TYPE);
    *out = text;
    return 1;
}

int QV_read_name_arity(QV_term_ref ref, unsigned long* name, int* arity) {
    term t;
    if (!name || !arity || !read_ref(ref, &t)) return interface_fail(QV_ERR_TYPE);
    if (is_atom(t)) {
        *name = t;
        *arity = 0;
    } else if (is_list(t)) {
        *name = atom_const(A_DOT);
        *arity = 2;
    } else if (is_struct(t) && !is_number_box(t)) {
        term f = struct_functor(t);
        *name = functor_name(f);
        *arity = int(functor_arity(f));
    } else {
        return interface_fail(QV_ERR_TYPE);
    }
    return 1;
}

// Both parts are taken from t, which was read beforehand, so tail may be the same reference as
// ref; a loop can walk a list that way with one reference.
int QV_read_list_cell(QV_term_ref ref, QV_term_ref head, QV_term_ref tail) {
    term t;
    if (!read_ref(ref, &t) || !is_list(t) || !refs_live({head, tail})) return interface_fail(QV_ERR_TYPE);
    ref_word(head) = list_head(t);
    ref_word(tail) = list_tail(t);
    return 1;
}

int QV_read_arg(int n, QV_term_ref ref, QV_term_ref arg) {
    term t;
    if (!read_ref(ref, &t) || !ref_live(arg)) return interface_fail(QV_ERR_TYPE);
    if (is_list(t)) {
        if (n < 1 || n > 2) return interface_fail(QV_ERR_DOMAIN);
        // A list cell has no functor word, so argument 1 is at offset 0 and argument 2 at offset
        // 4.
        ref_word(arg) = cell_at(compound_addr(t) + 4 * uint32_t(n - 1));
        return 1;
    }
    if (!is_struct(t) || is_number_box(t)) return interface_fail(QV_ERR_TYPE);
    if (n < 1 || unsigned(n) > functor_arity(struct_functor(t))) return interface_fail(QV_ERR_DOMAIN);
    ref_word(arg) = struct_arg(t, unsigned(n));
    return 1;
}

// --- Type tests ------------------------------------------------------------------

namespace {

// The dereferenced term of a reference, or 0 (no term is 0) for a dead one.
term test_term(QV_term_ref ref) { return ref_live(ref) ? deref(ref_word(ref)) : 0; }
bool is_integer_term(term t) { return is_small(t) || (is_number_box(t) && is_bignum_header(struct_functor(t))); }
bool is_float_term(term t) { return is_number_box(t) && is_float_header(struct_functor(t)); }
bool is_compound_term(term t) { return is_list(t) || (is_struct(t) && !is_number_box(t)); }

}  // namespace

// The codes are 1 for a variable, 2 for an integer of either form, 3 for an atom, 4 for a float
// and 5 for what remains, lists and structures; 0 stands for a dead reference.
int QV_type_of(QV_term_ref ref) {
    if (!ref_live(ref)) return 0;
    term t = test_term(ref);
    if (is_ref(t)) return 1;
    if (is_integer_term(t)) return 2;
    if (is_atom(t)) return 3;
    if (is_float_term(t)) return 4;
    return 5;
}

// These tests check ref_live before looking at any tag, so the 0 that test_term gives for a dead
// reference is never classified. A dead reference thus gets the same answer as a failed test.
int QV_test_var(QV_term_ref ref) { return ref_live(ref) && is_ref(test_term(ref)); }
int QV_test_integer(QV_term_ref ref) { return ref_live(ref) && is_integer_term(test_term(ref)); }
int QV_test_float(QV_term_ref ref) { return ref_live(ref) && is_float_term(test_term(ref)); }
int QV_test_atom(QV_term_ref ref) { return ref_live(ref) && is_atom(test_term(ref)); }
int QV_test_compound(QV_term_ref ref) { return ref_live(ref) && is_compound_term(test_term(ref)); }
int QV_test_list_cell(QV_term_ref ref) { return ref_live(ref) && is_list(test_term(ref)); }
int QV_test_atomic(QV_term_ref ref) {
    if (!ref_live(ref)) return 0;
    term t = test_term(ref);
    return is_atom(t) || is_small(t) || is_number_box(t);
}
int QV_test_number(QV_term_ref ref) {
    if (!ref_live(ref)) return 0;
    term t = test_term(ref);
    return is_small(t) || is_number_box(t);
}

// --- Atoms, unification and order --------------------------------------------------

unsigned long QV_intern_text(const char* text) {
    if (!text) return interface_fail(QV_ERR_NULL_TEXT);
    return try_intern_atom(text);
}

const char* QV_atom_text(unsigned long atom) {
    term a = atom_of_ulong(atom);
    if (!a) {
        interface_fail(QV_ERR_TYPE);
        return nullptr;
    }
    return atom_text(a);
}

int QV_atom_text_length(unsigned long atom) {
    term a = atom_of_ulong(atom);
    // Turns interface_fail's 0 into -1, because 0 is the valid length of an empty atom.
    if (!a) return -interface_fail(QV_ERR_TYPE) - 1;
    return int(strlen(atom_text(a)));
}

// A result of 0 means either that the terms do not unify or that a reference is dead; only the
// second case sets an error.
int QV_unify(QV_term_ref a, QV_term_ref b) {
    if (!refs_live({a, b})) return interface_fail(QV_ERR_TYPE);
    return unify_terms(ref_word(a), ref_word(b));
}

int QV_order_terms(QV_term_ref a, QV_term_ref b) {
    if (!refs_live({a, b})) return interface_fail(QV_ERR_TYPE);
    term x = deref(ref_word(a)), y = deref(ref_word(b));
    if (x == y) return 0;
    bool xv = is_ref(x), yv = is_ref(y);
    // Variables come before all other terms and are ordered among themselves by address. They are
    // settled here, so compare_terms gets no variable at the top level of either term.
    if (xv && yv) return ref_addr(x) < ref_addr(y) ? -1 : 1;
    if (xv) return -1;
    if (yv) return 1;
    int c = compare_terms(x, y);
    // Reduces the comparison to its sign, so -7 gives -1 and 5 gives 1.
    return c < 0 ? -1 : c > 0;
}
