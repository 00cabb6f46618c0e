// Standard order of terms and structural identity.
//
// Order: variables (by reference word: global, then attributed, then local,
// each by address), then numbers (every float before every integer), atoms
// by order key, and compound terms by arity, name and arguments. Comparison
// is depth first over an explicit stack, with the argument cells of
// compounds that differ redirected through the undo stack so that cyclic
// terms compare finitely.
#include "engine/compare.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/stacks.h"
#include "engine/unify.h"
#include "engine/term_walks.h"

namespace {

constexpr term MUTABLE_FUNCTOR = atom_const(A_MUTABLE) | (2u << 20);
constexpr term DOT_ATOM = atom_const(A_DOT);

work_stack compare_stack;

enum order_class { CLASS_OTHER, CLASS_FLOAT, CLASS_INTEGER, CLASS_ATOM, CLASS_COMPOUND };

order_class class_of(term t) {
    if (is_small(t)) return CLASS_INTEGER;
    if (is_struct(t)) {
        term f = struct_functor(t);
        if (is_box_header(f)) return tag_of(f) == 0x9 ? CLASS_FLOAT : CLASS_INTEGER;
        return CLASS_COMPOUND;
    }
    if (is_list(t)) return CLASS_COMPOUND;
    if (is_atomic_word(t)) return CLASS_ATOM;
    return CLASS_OTHER;
}

inline int sign_of_unsigned(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

uint64_t float_bits(term box) {
    eaddr p = compound_addr(box);
    return uint64_t(cell_at(p + 4)) | (uint64_t(cell_at(p + 8)) << 32);
}

int compare_floats(term a, term b) {
    uint64_t ba = float_bits(a), bb = float_bits(b);
    double da, db;
    memcpy(&da, &ba, sizeof da);
    memcpy(&db, &bb, sizeof db);
    if (da < db) return -1;
    if (da > db) return 1;
    // Equal values and NaNs: by the bits of the negations, low word first,
    // which puts -0.0 before 0.0.
    uint64_t na = ba ^ (uint64_t(1) << 63), nb = bb ^ (uint64_t(1) << 63);
    int r = sign_of_unsigned(uint32_t(na), uint32_t(nb));
    return r ? r : sign_of_unsigned(uint32_t(na >> 32), uint32_t(nb >> 32));
}

// Integers as two's-complement digits, least significant first; a small
// integer is its own one digit.
const uint32_t* integer_digits(term t, uint32_t* small, unsigned* n) {
    if (is_small(t)) {
        *small = uint32_t(small_value(t));
        *n = 1;
        return small;
    }
    *n = box_bytes(struct_functor(t)) / 4 - 1;
    return space_ptr<uint32_t>(compound_addr(t) + 4);
}

int compare_integers(term a, term b) {
    uint32_t sa, sb;
    unsigned nx, ny;
    const uint32_t* dx = integer_digits(a, &sa, &nx);
    const uint32_t* dy = integer_digits(b, &sb, &ny);
    bool negx = int32_t(dx[nx - 1]) < 0, negy = int32_t(dy[ny - 1]) < 0;
    if (negx != negy) return negx ? -1 : 1;
    // Same sign: the sign-extended digits compare as unsigned numbers.
    uint32_t ext = negx ? 0xffffffffu : 0;
    for (unsigned i = nx > ny ? nx : ny; i-- > 0;) {
        uint32_t u = i < nx ? dx[i] : ext, v = i < ny ? dy[i] : ext;
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

// Compare two different non-variable words as far as their own cells go.
// A non-zero result decides; 0 with *n > 0 means the n argument pairs at
// *c1, *c2 decide.
int compare_step(term a, term b, unsigned* n, eaddr* c1, eaddr* c2) {
    *n = 0;
    order_class ca = class_of(a), cb = class_of(b);
    if (ca != cb) return int(ca) - int(cb);
    switch (ca) {
    case CLASS_FLOAT: return compare_floats(a, b);
    case CLASS_INTEGER: return compare_integers(a, b);
    case CLASS_ATOM: return sign_of_unsigned(atom_order_key(a), atom_order_key(b));
    case CLASS_OTHER: return sign_of_unsigned(a, b);
    case CLASS_COMPOUND: break;
    }
    term fa = is_list(a) ? functor_word(DOT_ATOM, 2) : struct_functor(a);
    term fb = is_list(b) ? functor_word(DOT_ATOM, 2) : struct_functor(b);
    unsigned na = functor_arity(fa), nb = functor_arity(fb);
    if (na != nb) return int(na) - int(nb);
    term name_a = functor_name(fa), name_b = functor_name(fb);
    if (name_a != name_b) return sign_of_unsigned(atom_order_key(name_a), atom_order_key(name_b));
    if (fa == MUTABLE_FUNCTOR && is_struct(a) && is_struct(b)) return sign_of_unsigned(a, b);
    *n = na;
    *c1 = is_list(a) ? compound_addr(a) : compound_addr(a) + 4;
    *c2 = is_list(b) ? compound_addr(b) : compound_addr(b) + 4;
    return 0;
}

int compare_variables(term a, term b) {
    if (is_ref(a) && is_ref(b)) return sign_of_unsigned(a, b);
    return is_ref(a) ? -1 : 1;
}

// Trailing argument pairs of identical words cannot decide, so the frame
// covers only the pairs up to the last one that differs: a term that nests
// in any argument but its last (f(T, a), [T]) then costs no frame per
// level, and comparing it needs no more memory than the walk of ==. False
// when the stack has no room (the heap's resource error is then queued).
bool push_frame(eaddr c1, eaddr c2, unsigned n) {
    while (n > 0 && cell_at(c1 + 4 * (n - 1)) == cell_at(c2 + 4 * (n - 1))) n--;
    if (n == 0) return true;
    work_stack* s = &compare_stack;
    if (!work_try_reserve(s, 3)) return false;
    s->words[s->top++] = c1;
    s->words[s->top++] = c2;
    s->words[s->top++] = n;
    return true;
}

// Both dereferenced, non-variable and different.
int compare_nonvar(worker* w, term a, term b) {
    work_stack* s = &compare_stack;
    uint32_t stack_base = s->top;
    int32_t undo_base = w->undo_index;
    unsigned n;
    eaddr c1, c2;
    int r = compare_step(a, b, &n, &c1, &c2);
    // A walk that finds no room gives up as if the terms were equal; the
    // error reaches the program before it can act on the answer.
    bool room = r != 0 || !n || push_frame(c1, c2, n);
    while (room && r == 0 && s->top > stack_base) {
        uint32_t* f = &s->words[s->top - 3];
        eaddr x1 = f[0], x2 = f[1];
        // The last argument pair replaces its frame, so a list costs one
        // frame however long it is.
        if (--f[2] == 0) s->top -= 3;
        else f[0] += 4, f[1] += 4;
        term t1 = cell_at(x1), t2 = cell_at(x2);
        if (t1 == t2) continue;
        term d1 = deref(t1), d2 = deref(t2);
        if (d1 == d2) continue;
        if (is_ref(d1) || is_ref(d2)) {
            r = compare_variables(d1, d2);
            break;
        }
        if (is_compound(d1) && tag_of(d1) == tag_of(d2)) {
            if (int64_t(w->b) + 4 * int64_t(w->undo_index) - 4096 < int64_t(w->tr) && !try_grow_choice_area(1024)) {
                room = false;
                break;
            }
            w->undo_index -= 2;
            eaddr slot = eaddr(int64_t(w->b) + 4 * int64_t(w->undo_index));
            if (compound_addr(d1) > compound_addr(d2)) {
                cell_at(slot) = t1;
                cell_at(slot + 4) = x1;
                cell_at(x1) = d2;
            } else {
                cell_at(slot) = t2;
                cell_at(slot + 4) = x2;
                cell_at(x2) = d1;
            }
        }
        r = compare_step(d1, d2, &n, &c1, &c2);
        if (r == 0 && n) room = push_frame(c1, c2, n);
    }
    s->top = stack_base;
    for (int32_t i = w->undo_index; i < undo_base; i += 2) {
        eaddr slot = eaddr(int64_t(w->b) + 4 * int64_t(i));
        cell_at(cell_at(slot + 4)) = cell_at(slot);
    }
    w->undo_index = undo_base;
    if (stack_base == 0) work_trim(s);
    return r;
}

constexpr int UNDECIDED = 2;

// Two different dereferenced words that are small integers or atoms, in
// line; UNDECIDED for any other pair.
inline int compare_simple(term a, term b) {
    if (is_small(a)) {
        if (is_small(b)) return small_value(a) < small_value(b) ? -1 : 1;
        return is_atomic_word(b) ? -1 : UNDECIDED;
    }
    if (!is_atomic_word(a)) return UNDECIDED;
    if (is_atomic_word(b)) return sign_of_unsigned(atom_order_key(a), atom_order_key(b));
    return is_small(b) ? 1 : UNDECIDED;
}

// Two structures of one functor whose first differing arguments are simple
// (f(1) against f(2), g(a, X) against g(a, Y)) are decided here, without
// the general walk; UNDECIDED otherwise.
int compare_shallow(term a, term b) {
    term f = struct_functor(a);
    if (f != struct_functor(b) || is_box_header(f) || f == MUTABLE_FUNCTOR) return UNDECIDED;
    eaddr pa = compound_addr(a) + 4, pb = compound_addr(b) + 4;
    for (unsigned i = 0, n = functor_arity(f); i < n; i++) {
        term x = cell_at(pa + 4 * i), y = cell_at(pb + 4 * i);
        if (x == y) continue;
        x = deref(x);
        y = deref(y);
        if (x == y) continue;
        if (is_ref(x) || is_ref(y)) return compare_variables(x, y);
        return compare_simple(x, y);
    }
    return 0;
}

}  // namespace

int compare_terms(term a, term b) {
    a = deref(a);
    b = deref(b);
    if (a == b) return 0;
    if (is_ref(a) || is_ref(b)) return compare_variables(a, b);
    int r = compare_simple(a, b);
    if (r != UNDECIDED) return r;
    // A number box against anything decides by its own cells: sorting
    // floats and large integers needs no walk.
    if ((is_struct(a) && is_box_header(struct_functor(a))) || (is_struct(b) && is_box_header(struct_functor(b)))) {
        unsigned n;
        eaddr c1, c2;
        return compare_step(a, b, &n, &c1, &c2);
    }
    if (is_struct(a) && is_struct(b)) r = compare_shallow(a, b);
    return r == UNDECIDED ? compare_nonvar(engine_worker, a, b) : r;
}

bool identical_terms(term a, term b) {
    a = deref(a);
    b = deref(b);
    if (a == b) return true;
    if (!is_compound(a) || tag_of(a) != tag_of(b)) return false;
    worker* w = engine_worker;
    if (is_list(a)) return identical_args(w, 2, compound_addr(a), compound_addr(b));
    term f = struct_functor(a);
    if (f != struct_functor(b) || f == MUTABLE_FUNCTOR) return false;
    if (is_box_header(f)) {
        eaddr pa = compound_addr(a) + 4, pb = compound_addr(b) + 4;
        for (uint32_t i = 0, n = box_bytes(f) / 4 - 1; i < n; i++)
            if (cell_at(pa + 4 * i) != cell_at(pb + 4 * i)) return false;
        return true;
    }
    return identical_args(w, functor_arity(f), compound_addr(a) + 4, compound_addr(b) + 4);
}
