// Natives behind the common modes of the text built-ins: one pass over an
// atom's text or a code or character list, failing for anything unusual so
// that the Prolog clauses behind them decide (see text_builtins.h).
#include "builtins/text_builtins.h"

#include <cstring>

#include "builtins/arith.h"
#include "builtins/list_builtins.h"
#include "engine/atoms.h"
#include "engine/choicepoints.h"
#include "engine/memory_error.h"
#include "engine/number_text.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

enum list_kind { CODES, CHARS };

// The list kind named by an atom, codes or chars; false for anything else.
bool kind_of(term t, list_kind* kind) {
    static term codes, chars;
    if (!codes) {
        codes = intern_atom("codes");
        chars = intern_atom("chars");
    }
    t = deref(t);
    if (t == codes) *kind = CODES;
    else if (t == chars) *kind = CHARS;
    else return false;
    return true;
}

bool is_var(term t) { return is_ref(t); }
bool is_natural(term t) { return is_small(t) && small_value(t) >= 0; }
bool var_or_natural(term t) { return is_var(t) || is_natural(t); }
bool var_or_atom(term t) { return is_var(t) || is_atom(t); }

term truth(bool b) {
    static term false_atom;
    if (!false_atom) false_atom = intern_atom("false");
    return b ? atom_const(A_TRUE) : false_atom;
}

// The atom of one byte. Atoms live as long as the process, so their words
// can be kept. 0, with the heap's resource error noted, when the space has
// no room for the atom.
term char_atom(unsigned char c) {
    static term atoms[256];
    if (!atoms[c]) {
        char text = char(c);
        atoms[c] = try_intern_atom_n(&text, 1);
    }
    return atoms[c];
}

// The atoms of the bytes of a text made beforehand, so that a list of its
// characters can be built without a failure half-way; false, with the
// heap's resource error noted, when the space has no room for one.
bool char_atoms_made(const char* text, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (!char_atom(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The byte of a one-character atom, or -1.
int atom_char(term t) {
    if (!is_atom(t)) return -1;
    const atom_record* rec = atom_rec(t);
    return rec->length == 1 ? static_cast<unsigned char>(rec->text[0]) : -1;
}

// The byte of one list element of a kind: a code 1..255 or a character;
// -1 for anything else.
int element_byte(term e, list_kind kind) {
    e = deref(e);
    if (kind == CHARS) return atom_char(e);
    if (!is_small(e)) return -1;
    int32_t c = small_value(e);
    return c >= 1 && c <= 255 ? c : -1;
}

// The text of a proper list of codes or characters in the scratch text
// buffer, or null; null with the heap's resource error noted when the
// space cannot hold the text.
char* list_text(term list, list_kind kind, size_t* length) {
    char* buffer = scratch_reserve(64);
    size_t n = 0;
    list_walk walk(list);
    term e;
    while (walk.next(&e)) {
        int c = element_byte(e, kind);
        if (c < 0) return nullptr;
        if (n + 1 >= scratch_capacity && !(buffer = scratch_try_reserve(2 * scratch_capacity))) {
            give_up_with_error(ERR_NO_MEMORY);
            return nullptr;
        }
        buffer[n++] = char(c);
    }
    if (walk.rest != ATOM_NIL) return nullptr;
    buffer[n] = 0;
    *length = n;
    return buffer;
}

// The list of a text's bytes as codes or characters, built at the heap top;
// room must have been made, and the atoms of characters (char_atoms_made).
term text_list(const char* text, size_t n, list_kind kind) {
    worker* w = engine_worker;
    eaddr cells = w->h;
    w->h = cells + eaddr(8 * n);
    term next = ATOM_NIL;
    for (size_t i = n; i-- > 0;) {
        eaddr cell = cells + eaddr(8 * i);
        auto c = static_cast<unsigned char>(text[i]);
        cell_at(cell) = kind == CODES ? make_small(c) : char_atom(c);
        cell_at(cell + 4) = next;
        next = make_list(cell);
    }
    return next;
}

// Room for a list of n cells, keeping `live` argument registers. A request
// beyond any heap is capped, not wrapped, so that it fails as too large.
void reserve_list(size_t n, unsigned live) {
    uint64_t need = 2 * uint64_t(n) + 128;
    reserve_heap_words(need > UINT32_MAX ? UINT32_MAX : uint32_t(need), live);
}

// reserve_list for a list that the space may be unable to hold: false,
// with the heap's resource error noted, when it cannot.
bool reserve_list_room(size_t n, unsigned live) {
    uint64_t need = 2 * uint64_t(n) + 128;
    return !heap_words_short(engine_worker, need) ||
           try_ensure_heap_space(need > UINT32_MAX ? UINT32_MAX : uint32_t(need), live);
}

// The number a text spells in the decimal forms a number token takes:
// layout, an optional minus sign and digits, with a fraction and an
// exponent or without; 0 for any other text (0'c, radix prefixes, the
// special floats, syntax errors), which the general path reads. The value
// comes from the engine's own reading of number text.
term decimal_number(const char* text, unsigned live) {
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= ' ') p++;
    const char* q = p;
    auto digits = [&q]() {
        if (*q < '0' || *q > '9') return false;
        while (*q >= '0' && *q <= '9') q++;
        return true;
    };
    if (*q == '-') q++;
    if (!digits()) return 0;
    if (*q == '.') {
        q++;
        if (!digits()) return 0;
        if (*q == 'e' || *q == 'E') {
            q++;
            if (*q == '+' || *q == '-') q++;
            if (!digits()) return 0;
        }
    }
    if (*q) return 0;
    return text_to_number(p, 10, live);
}

// The text of an atomic term that joins: an atom, a small integer or a
// float (a bignum is left to the general path). A number's text goes to
// `buffer` (NUMBER_TEXT_BYTES).
const char* atomic_text(term t, char* buffer, size_t* n) {
    t = deref(t);
    if (is_atom(t)) {
        const atom_record* rec = atom_rec(t);
        *n = rec->length;
        return rec->text;
    }
    if (is_small(t)) {
        int_to_text(small_value(t), 10, buffer);
    } else if (is_number_box(t) && is_float_header(struct_functor(t))) {
        float_to_text(number_to_double(t), buffer);
    } else {
        return nullptr;
    }
    *n = strlen(buffer);
    return buffer;
}

// Whether a term is a proper list of atomic terms (the lists that
// atomic_list_concat/3 joins rather than splits).
bool joinable(term list) {
    list_walk walk(list);
    term e;
    while (walk.next(&e)) {
        e = deref(e);
        if (!is_atom(e) && !is_number_term(e)) return false;
    }
    return walk.rest == ATOM_NIL;
}

// Bytes appended to the scratch text buffer. Past the atom table's limit
// they are only counted: such a text makes no atom. Where the space cannot
// hold the larger buffer, the text is lost and only counted too.
struct text_builder {
    char* text = scratch_reserve(256);
    size_t n = 0;
    bool out_of_room = false;

    void add(const char* bytes, size_t k) {
        size_t end = n + k;
        if (end <= ATOM_MAX_LENGTH && !out_of_room && (end + 1 <= scratch_capacity || grow(end + 1)))
            memcpy(text + n, bytes, k);
        n = end;
    }
    bool grow(size_t need) {
        size_t want = 2 * scratch_capacity;
        while (want < need) want *= 2;
        char* bigger = scratch_try_reserve(want);
        if (!bigger) {
            out_of_room = true;
            return false;
        }
        text = bigger;
        return true;
    }
    // The atom of the text, or 0 when it is too long; 0 with the heap's
    // resource error noted when its text was lost or the space has no room
    // for the atom.
    term atom() const {
        if (n > ATOM_MAX_LENGTH) return 0;
        if (out_of_room) {
            give_up_with_error(ERR_NO_MEMORY);
            return 0;
        }
        return try_intern_atom_n(text, n);
    }
};

const atom_record* rec_of(term t) { return atom_rec(deref(t)); }

// Case conversion of ASCII letters; other bytes keep their case.
char to_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
bool is_letter(int c) { return is_upper(c) || is_lower(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_graph(int c) { return c > 32 && c < 127; }

// The character types that take no argument, and the test of each.
struct char_type_row {
    const char* name;
    bool (*test)(int c);
};
const char_type_row plain_types[] = {
    {"alpha", is_letter},
    {"alnum", [](int c) { return is_letter(c) || is_digit(c); }},
    {"digit", is_digit},
    {"space", [](int c) { return (c >= 9 && c <= 13) || c == 32; }},
    {"white", [](int c) { return c == 32 || c == 9; }},
    {"upper", is_upper},
    {"lower", is_lower},
    {"punct", [](int c) { return is_graph(c) && !is_letter(c) && !is_digit(c); }},
    {"csym", [](int c) { return is_letter(c) || is_digit(c) || c == '_'; }},
    {"csymf", [](int c) { return is_letter(c) || c == '_'; }},
    {"graph", is_graph},
    {"end_of_line", [](int c) { return c >= 10 && c <= 13; }},
};
constexpr unsigned PLAIN_TYPE_COUNT = sizeof plain_types / sizeof plain_types[0];

// The types of one argument: the other character (or code, or weight) of c
// for digit(W), upper(L), lower(U), to_lower(L) and to_upper(U); -1 when c
// is not of the type.
enum arg_type { DIGIT_WEIGHT, UPPER_OF, LOWER_OF, TO_LOWER, TO_UPPER, ARG_TYPE_COUNT };
const char* const arg_type_names[ARG_TYPE_COUNT] = {"digit", "upper", "lower", "to_lower", "to_upper"};

int arg_type_value(arg_type type, int c) {
    switch (type) {
    case DIGIT_WEIGHT: return is_digit(c) ? c - '0' : -1;
    case UPPER_OF: return is_upper(c) ? c + 32 : -1;
    case LOWER_OF: return is_lower(c) ? c - 32 : -1;
    case TO_LOWER: return to_lower(char(c)) & 0xff;
    case TO_UPPER: return to_upper(char(c)) & 0xff;
    default: return -1;
    }
}

term plain_type_atoms[PLAIN_TYPE_COUNT];
term arg_type_functors[ARG_TYPE_COUNT];

void intern_type_names() {
    if (plain_type_atoms[0]) return;
    for (unsigned i = 0; i < PLAIN_TYPE_COUNT; i++) plain_type_atoms[i] = intern_atom(plain_types[i].name);
    for (unsigned i = 0; i < ARG_TYPE_COUNT; i++) arg_type_functors[i] = functor_word(intern_atom(arg_type_names[i]), 1);
}

}  // namespace

// '$text_atom_length'(Atom, N, Length): Atom an atom, N unbound or a
// natural number.
int bip_text_atom_length(worker* w) {
    term a = deref(w->x[0]);
    if (!is_atom(a) || !var_or_natural(deref(w->x[1]))) return 0;
    return unify_terms(w->x[2], make_small(atom_rec(a)->length));
}

// '$text_atom_list'(Atom, List, Kind): an atom and the list of its codes
// or characters by Kind, from the atom, or to an unbound Atom from a proper
// list.
int bip_text_atom_list(worker* w) {
    list_kind kind;
    if (!kind_of(w->x[2], &kind)) return 0;
    term a = deref(w->x[0]);
    if (is_atom(a)) {
        size_t n = atom_rec(a)->length;
        if (kind == CHARS && !char_atoms_made(atom_rec(a)->text, n)) return 0;
        reserve_list(n, 3);
        const atom_record* rec = rec_of(w->x[0]);
        return unify_terms(w->x[1], text_list(rec->text, n, kind));
    }
    if (!is_var(a)) return 0;
    size_t n = 0;
    const char* text = list_text(w->x[1], kind, &n);
    if (!text) return 0;
    term atom = try_intern_atom_n(text, n);
    return atom && unify_terms(w->x[0], atom);
}

// '$text_char_code'(Char, Code): a one-character Char gives its code; an
// unbound Char and a Code 1..255 give the character.
int bip_text_char_code(worker* w) {
    term c = deref(w->x[0]);
    int byte = atom_char(c);
    if (byte >= 0) return unify_terms(w->x[1], make_small(byte));
    if (!is_var(c)) return 0;
    term code = deref(w->x[1]);
    if (!is_small(code) || small_value(code) < 1 || small_value(code) > 255) return 0;
    term ch = char_atom(static_cast<unsigned char>(small_value(code)));
    return ch && unify_terms(c, ch);
}

term text_bytes_list(const char* text, size_t n, bool chars, unsigned live) {
    if (chars && !char_atoms_made(text, n)) return 0;
    if (!reserve_list_room(n, live)) return 0;
    return text_list(text, n, chars ? CHARS : CODES);
}

// '$text_number_list'(Number, List, Kind): a proper List of codes or
// characters spelling a decimal number gives the number (Number unbound or
// a number); a Number and an unbound List give the number's text.
int bip_text_number_list(worker* w) {
    list_kind kind;
    if (!kind_of(w->x[2], &kind)) return 0;
    term n = deref(w->x[0]);
    if (!is_var(n) && !is_number_term(n)) return 0;
    term l = deref(w->x[1]);
    if (is_var(l)) {
        if (is_var(n)) return 0;
        const char* text = number_to_text(n, 10);
        if (!text) return 0;
        size_t length = strlen(text);
        if (kind == CHARS && !char_atoms_made(text, length)) return 0;
        if (!reserve_list_room(length, 3)) return 0;
        // Making room may have moved the number and the buffer its text was in.
        text = number_to_text(deref(w->x[0]), 10);
        if (!text) return 0;
        return unify_terms(w->x[1], text_list(text, length, kind));
    }
    size_t length = 0;
    const char* text = list_text(l, kind, &length);
    if (!text) return 0;
    term value = decimal_number(text, 3);
    return value && unify_terms(w->x[0], value);
}

// '$text_atom_number'(Atom, Number): the decimal number an atom spells.
int bip_text_atom_number(worker* w) {
    term a = deref(w->x[0]);
    if (!is_atom(a)) return 0;
    term value = decimal_number(atom_rec(a)->text, 2);
    return value && unify_terms(w->x[1], value);
}

// '$text_concat'(A1, A2, A3): two atoms and their concatenation, or an
// atom and one of its parts giving the other part.
int bip_text_concat(worker* w) {
    term a1 = deref(w->x[0]), a2 = deref(w->x[1]), a3 = deref(w->x[2]);
    if (!var_or_atom(a3)) return 0;
    if (is_atom(a1) && is_atom(a2)) {
        const atom_record* r1 = atom_rec(a1);
        const atom_record* r2 = atom_rec(a2);
        text_builder b;
        b.add(r1->text, r1->length);
        b.add(r2->text, r2->length);
        term whole = b.atom();
        return whole && unify_terms(a3, whole);
    }
    if (!is_atom(a3)) return 0;
    const atom_record* r3 = atom_rec(a3);
    if (is_atom(a1) && is_var(a2)) {
        const atom_record* r1 = atom_rec(a1);
        if (r1->length > r3->length || memcmp(r1->text, r3->text, r1->length) != 0) return 0;
        term rest = try_intern_atom_n(r3->text + r1->length, r3->length - r1->length);
        return rest && unify_terms(a2, rest);
    }
    if (is_var(a1) && is_atom(a2)) {
        const atom_record* r2 = atom_rec(a2);
        if (r2->length > r3->length) return 0;
        size_t k = r3->length - r2->length;
        if (memcmp(r2->text, r3->text + k, r2->length) != 0) return 0;
        term front = try_intern_atom_n(r3->text, k);
        return front && unify_terms(a1, front);
    }
    return 0;
}

// '$text_join'(List, Separator, Atom): the texts of a proper list of atoms,
// small integers and floats with Separator between them, as a new Atom.
int bip_text_join(worker* w) {
    term sep = deref(w->x[1]);
    if (!is_atom(sep)) return 0;
    const atom_record* rsep = atom_rec(sep);
    text_builder b;
    char number[NUMBER_TEXT_BYTES];
    list_walk walk(w->x[0]);
    term e;
    for (bool first = true; walk.next(&e); first = false) {
        size_t k = 0;
        const char* text = atomic_text(e, number, &k);
        if (!text) return 0;
        if (!first) b.add(rsep->text, rsep->length);
        b.add(text, k);
    }
    if (walk.rest != ATOM_NIL) return 0;
    term atom = b.atom();
    return atom && unify_terms(w->x[2], atom);
}

// '$text_split'(List, Separator, Atom, Parts): Atom cut at each occurrence
// of a non-empty Separator, from the left, when List is not one that joins.
int bip_text_split(worker* w) {
    term sep = deref(w->x[1]), a = deref(w->x[2]);
    if (!is_atom(sep) || !is_atom(a) || atom_rec(sep)->length == 0 || joinable(w->x[0])) return 0;
    const atom_record* rsep = atom_rec(sep);
    const atom_record* ra = atom_rec(a);
    size_t k = rsep->length, n = ra->length, parts = 1;
    for (size_t i = 0; i + k <= n;) {
        if (memcmp(ra->text + i, rsep->text, k) == 0) {
            parts++;
            i += k;
        } else {
            i++;
        }
    }
    reserve_list(parts, 4);
    rsep = rec_of(w->x[1]);
    ra = rec_of(w->x[2]);
    eaddr cells = w->h;
    w->h = cells + eaddr(8 * parts);
    size_t start = 0, cell = 0;
    for (size_t i = 0; i <= n;) {
        bool cut = i + k <= n && memcmp(ra->text + i, rsep->text, k) == 0;
        if (!cut && i < n) {
            i++;
            continue;
        }
        eaddr at = cells + eaddr(8 * cell++);
        term part = try_intern_atom_n(ra->text + start, i - start);
        if (!part) {
            w->h = cells;
            return 0;
        }
        cell_at(at) = part;
        cell_at(at + 4) = cell == parts ? ATOM_NIL : make_list(at + 8);
        if (!cut) break;
        i += k;
        start = i;
    }
    return unify_terms(w->x[3], make_list(cells));
}

// '$text_sub_atom'(Atom, Before, Length, After, Sub, Answer): the modes of
// sub_atom/5 with one answer at most (Sub an atom with Before or After
// known, or two of Before, Length and After known): Answer is true or
// false. Answer is each when the arguments are of the right types but
// leave several answers.
int bip_text_sub_atom(worker* w) {
    term atom = deref(w->x[0]);
    term b = deref(w->x[1]), l = deref(w->x[2]), a = deref(w->x[3]), sub = deref(w->x[4]);
    if (!is_atom(atom) || !var_or_natural(b) || !var_or_natural(l) || !var_or_natural(a) || !var_or_atom(sub))
        return 0;
    const atom_record* rec = atom_rec(atom);
    int64_t n = rec->length;
    int known = !is_var(b) + !is_var(l) + !is_var(a);
    int64_t before, length;
    if (is_atom(sub)) {
        length = atom_rec(sub)->length;
        if (!is_var(l) && small_value(l) != length) return unify_terms(w->x[5], truth(false));
        if (is_var(b) && is_var(a)) return unify_terms(w->x[5], intern_atom("each"));
        before = is_var(b) ? n - length - small_value(a) : small_value(b);
    } else {
        if (known < 2) return unify_terms(w->x[5], intern_atom("each"));
        before = is_var(b) ? n - small_value(l) - small_value(a) : small_value(b);
        length = is_var(l) ? n - before - small_value(a) : small_value(l);
    }
    bool fits = before >= 0 && length >= 0 && before + length <= n &&
                (is_var(a) || small_value(a) == n - before - length);
    if (!fits) return unify_terms(w->x[5], truth(false));
    if (is_atom(sub)) {
        bool same = memcmp(rec->text + before, atom_rec(sub)->text, size_t(length)) == 0;
        if (!same) return unify_terms(w->x[5], truth(false));
    }
    term part = is_atom(sub) ? sub : try_intern_atom_n(rec->text + before, size_t(length));
    if (!part) return 0;
    bool ok = unify_terms(b, make_small(int32_t(before))) && unify_terms(l, make_small(int32_t(length))) &&
              unify_terms(a, make_small(int32_t(n - before - length))) && unify_terms(sub, part);
    return unify_terms(w->x[5], truth(ok));
}

namespace {

// The enumeration of '$text_sub_pairs'/5: the pairs (before, length) of
// sub-atoms of a text of n characters, before first and then length, each
// ascending, that agree with whichever of Before, Length and After is
// known (-1 for an unknown one).
struct sub_bounds {
    int64_t n, before, length, after;
};

// The first pair at or after (*b, *l) in that order, or false.
bool next_sub_pair(const sub_bounds& k, int64_t* b, int64_t* l) {
    for (; *b <= k.n; (*b)++, *l = 0) {
        if (k.before >= 0 && *b != k.before) {
            if (*b > k.before) return false;
            *b = k.before;
            *l = 0;
        }
        int64_t room = k.n - *b;
        int64_t lo = k.length >= 0 ? k.length : k.after >= 0 ? room - k.after : 0;
        int64_t hi = k.length >= 0 || k.after >= 0 ? lo : room;
        if (*l < lo) *l = lo;
        if (lo >= 0 && *l <= hi && *l <= room) return true;
    }
    return false;
}

int64_t known_natural(term t) { return is_var(t) ? -1 : small_value(t); }

// Saved: X0 Atom, X1 Before, X2 Length, X3 After, X4 Sub, X5 and X6 the
// next pair to answer.
constexpr unsigned SUB_PAIRS_SAVED = 7;

// Gives the pair (b, l) as the answer.
int answer_sub_pair(term atom, term b, term l, term a, term sub, int64_t before, int64_t length) {
    const atom_record* rec = atom_rec(atom);
    term part = try_intern_atom_n(rec->text + before, size_t(length));
    if (!part) return 0;
    return unify_terms(b, make_small(int32_t(before))) && unify_terms(l, make_small(int32_t(length))) &&
           unify_terms(a, make_small(int32_t(rec->length - before - length))) && unify_terms(sub, part);
}

int retry_text_sub_pairs(worker* w) {
    term* r = choice_regs(choice_ptr(w->b));
    term atom = r[0];
    int64_t before = small_value(r[5]), length = small_value(r[6]);
    sub_bounds k = {atom_rec(atom)->length, known_natural(deref(r[1])), known_natural(deref(r[2])),
                    known_natural(deref(r[3]))};
    int64_t nb = before, nl = length + 1;
    if (next_sub_pair(k, &nb, &nl)) {
        r[5] = make_small(int32_t(nb));
        r[6] = make_small(int32_t(nl));
    } else {
        pop_enum_choicepoint(w);
    }
    return answer_sub_pair(atom, r[1], r[2], r[3], r[4], before, length);
}

}  // namespace

// '$text_sub_pairs'(Atom, Before, Length, After, Sub): the answers of
// sub_atom/5 with Sub unbound and at most one of Before, Length and After
// known, all of the right types: each start and length, from the
// smallest, on backtracking.
int bip_text_sub_pairs(worker* w) {
    term atom = deref(w->x[0]);
    term b = deref(w->x[1]), l = deref(w->x[2]), a = deref(w->x[3]);
    if (!is_atom(atom) || !var_or_natural(b) || !var_or_natural(l) || !var_or_natural(a)) return 0;
    sub_bounds k = {atom_rec(atom)->length, known_natural(b), known_natural(l), known_natural(a)};
    int64_t before = 0, length = 0;
    if (!next_sub_pair(k, &before, &length)) return 0;
    int64_t nb = before, nl = length + 1;
    if (next_sub_pair(k, &nb, &nl)) {
        w->x[0] = atom;
        w->x[5] = make_small(int32_t(nb));
        w->x[6] = make_small(int32_t(nl));
        push_enum_choicepoint(w, retry_text_sub_pairs, SUB_PAIRS_SAVED);
    }
    return answer_sub_pair(atom, w->x[1], w->x[2], w->x[3], w->x[4], before, length);
}

// '$text_find'(Atom, Sub, From, Before): the first occurrence of the atom
// Sub in Atom at From or after; fails when there is none.
int bip_text_find(worker* w) {
    term atom = deref(w->x[0]), sub = deref(w->x[1]), from = deref(w->x[2]);
    if (!is_atom(atom) || !is_atom(sub) || !is_natural(from)) return 0;
    const atom_record* rec = atom_rec(atom);
    const atom_record* rsub = atom_rec(sub);
    size_t n = rec->length, k = rsub->length;
    for (size_t i = size_t(small_value(from)); i + k <= n; i++) {
        if (memcmp(rec->text + i, rsub->text, k) == 0) return unify_terms(w->x[3], make_small(int32_t(i)));
    }
    return 0;
}

// '$text_cased'(Atom, Case, Result, Converted): the atom with its ASCII
// letters in upper or lower case by Case, when Result is unbound or an atom.
int bip_text_cased(worker* w) {
    static term upper;
    if (!upper) upper = intern_atom("upper");
    term a = deref(w->x[0]);
    if (!is_atom(a) || !var_or_atom(deref(w->x[2]))) return 0;
    bool up = deref(w->x[1]) == upper;
    const atom_record* rec = atom_rec(a);
    text_builder b;
    b.add(rec->text, rec->length);
    if (!b.out_of_room)
        for (size_t i = 0; i < b.n; i++) b.text[i] = up ? to_upper(b.text[i]) : to_lower(b.text[i]);
    term result = b.atom();
    return result && unify_terms(w->x[3], result);
}

// '$text_char_type'(Char, Type, Kind, Answer): a bound character (Kind
// char) or code or character (Kind code) and a bound type; a type with an
// argument only while that argument is unbound. Answer is true or false.
int bip_text_char_type(worker* w) {
    static term code_kind;
    if (!code_kind) code_kind = intern_atom("code");
    intern_type_names();
    bool codes = deref(w->x[2]) == code_kind;
    term ch = deref(w->x[0]);
    int c = atom_char(ch);
    if (c < 0 && codes && is_small(ch) && small_value(ch) >= 0 && small_value(ch) <= 255) c = small_value(ch);
    if (c < 0) return 0;
    term type = deref(w->x[1]);
    if (is_atom(type)) {
        for (unsigned i = 0; i < PLAIN_TYPE_COUNT; i++) {
            if (type == plain_type_atoms[i]) return unify_terms(w->x[3], truth(plain_types[i].test(c)));
        }
        return 0;
    }
    if (!is_struct(type)) return 0;
    term f = struct_functor(type);
    for (unsigned i = 0; i < ARG_TYPE_COUNT; i++) {
        if (f != arg_type_functors[i]) continue;
        term arg = deref(struct_arg(type, 1));
        if (!is_var(arg)) return 0;
        int v = arg_type_value(arg_type(i), c);
        if (v < 0) return unify_terms(w->x[3], truth(false));
        // The other character of a character's type is a character too (a
        // character is never NUL, nor its case); a weight is a number.
        bool as_char = !codes && arg_type(i) != DIGIT_WEIGHT;
        term value = as_char ? char_atom(static_cast<unsigned char>(v)) : make_small(v);
        return value && unify_terms(w->x[3], truth(unify_terms(arg, value)));
    }
    return 0;
}
