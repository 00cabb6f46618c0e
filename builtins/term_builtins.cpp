// Built-ins over unification and the term walks: $eq/2, $mgu_variables/3,
// $large_data/3, $acyclic/1, $unify_with_occurs_check/2, $term_variables/2,
// $subsumes/2, $term_hash/4 and the inline ground/1.
#include "builtins/term_builtins.h"

#include <cstdint>

#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/errors.h"
#include "engine/unify.h"
#include "engine/term_walks.h"

namespace {

constexpr int32_t ERR_INSTANTIATION = 0;
constexpr int32_t ERR_NOT_INTEGER = 0x401;
constexpr int32_t ERR_ZERO_DIVISOR = 0x302;

// An integer as a term word: small, else a box of one or two digits at h.
term integer_word(int64_t v) {
    if (small_fits(v)) return make_small(int32_t(v));
    worker* w = engine_worker;
    eaddr box = w->h;
    bool one = v >= INT32_MIN && v <= INT32_MAX;
    term header = one ? INTEGER_BOX_HEADER : INTEGER_BOX2_HEADER;
    cell_at(box) = header;
    cell_at(box + 4) = uint32_t(uint64_t(v));
    if (!one) cell_at(box + 8) = uint32_t(uint64_t(v) >> 32);
    cell_at(box + box_bytes(header)) = header;
    w->h = box + box_bytes(header) + 4;
    return make_struct(box);
}

// A dereferenced integer argument: its value clamped to the int64 range and
// its low 32 bits. False when it is not an integer.
bool integer_arg(term t, int64_t* value, uint32_t* low) {
    if (is_small(t)) {
        *value = small_value(t);
        *low = uint32_t(*value);
        return true;
    }
    if (!is_struct(t) || !is_bignum_header(struct_functor(t))) return false;
    eaddr digits = compound_addr(t) + 4;
    uint32_t n = box_bytes(struct_functor(t)) / 4 - 1;
    uint32_t top = cell_at(digits + 4 * (n - 1));
    *low = cell_at(digits);
    if (n == 1) *value = int32_t(top);
    else if (n == 2) *value = int64_t((uint64_t(top) << 32) | *low);
    else *value = int32_t(top) < 0 ? INT64_MIN : INT64_MAX;
    return true;
}

int raise_term_hash_error(int32_t code, term culprit, unsigned argno) {
    set_error_state(code, "", culprit);
    return raise_error("$term_hash", 4, argno);
}

// Bind an unbound local variable to a new global variable at h, so that it
// can be marked and listed like the others.
term globalise(worker* w, term local) {
    eaddr cell = w->h;
    cell_at(cell) = global_ref(cell);
    w->h = cell + 4;
    bind_variable(local, global_ref(cell));
    return global_ref(cell);
}

}  // namespace

int bip_eq(worker* w) { return deref(w->x[0]) == deref(w->x[1]); }

int bip_acyclic(worker* w) {
    term t = deref(w->x[0]);
    return is_ref(t) || term_is_acyclic(t);
}

int bip_unify_with_occurs_check(worker* w) {
    if (!unify_terms(w->x[0], w->x[1])) return 0;
    return bip_acyclic(w);
}

int inline_ground(term t, term, term) {
    t = deref(t);
    return !is_ref(t) && term_is_ground(t);
}

int bip_term_variables(worker* w) {
    term t = deref(w->x[0]);
    if (is_local_ref(t)) {
        eaddr pair = w->h;
        w->h = pair + 8;
        cell_at(pair) = global_ref(pair);
        cell_at(pair + 4) = ATOM_NIL;
        bind_variable(t, global_ref(pair));
        return unify_terms(w->x[1], make_list(pair));
    }
    term list = term_variables_list(w);
    return unify_terms(w->x[1], list);
}

int bip_subsumes(worker* w) {
    term specific = deref(w->x[1]);
    // A local variable would not be frozen by the walk and could then be
    // bound by the unification below.
    if (is_local_ref(specific)) specific = globalise(w, specific);
    return freeze_term(specific) && unify_terms(w->x[0], specific);
}

int bip_large_data(worker* w) {
    term n = deref(w->x[0]), box = deref(w->x[1]);
    if (!is_struct(box) || !is_box_header(struct_functor(box)) || !is_small(n)) return 0;
    int32_t k = small_value(n);
    // Words 0 .. size/4: the header, the payload and the trailer.
    if (k < 0 || uint32_t(k) > box_bytes(struct_functor(box)) / 4) return 0;
    int32_t word = int32_t(cell_at(compound_addr(box) + 4 * uint32_t(k)));
    return unify_terms(w->x[2], integer_word(word));
}

int bip_term_hash(worker* w) {
    term depth_t = deref(w->x[1]), range_t = deref(w->x[2]);
    int64_t depth, range_value;
    uint32_t depth_low, range;
    if (is_ref(depth_t)) return raise_term_hash_error(ERR_INSTANTIATION, make_small(0), 2);
    if (!integer_arg(depth_t, &depth, &depth_low)) return raise_term_hash_error(ERR_NOT_INTEGER, depth_t, 2);
    if (is_ref(range_t)) return raise_term_hash_error(ERR_INSTANTIATION, make_small(0), 3);
    if (!integer_arg(range_t, &range_value, &range)) return raise_term_hash_error(ERR_NOT_INTEGER, range_t, 3);
    if (range == 0) return raise_term_hash_error(ERR_ZERO_DIVISOR, range_t, 3);
    int32_t d = depth < 0 ? -1 : depth > INT32_MAX ? INT32_MAX : int32_t(depth);
    term t = deref(w->x[0]);
    // Without a depth limit a cyclic term has no hash; like a term with a
    // variable it leaves Hash unbound.
    if (d < 0 && !term_is_acyclic(t)) return 1;
    uint32_t h;
    if (!term_hash_value(t, d, &h)) return 1;
    return unify_terms(w->x[3], integer_word(int64_t(h % range)));
}

int bip_mgu_variables(worker* w) {
    term list;
    if (!mgu_variables_list(w, &list)) return 0;
    term vars = deref(w->x[2]);
    // Vars is a fresh variable: the list goes straight into its cell.
    if (is_ref(vars) && !is_attr_ref(vars)) cell_at(ref_addr(vars)) = list;
    else if (!unify_terms(vars, list)) return 0;
    for (term l = list; is_list(l); l = list_tail(l)) {
        eaddr cell = compound_addr(l);
        term v = cell_at(cell);
        if (!is_local_ref(v)) continue;
        cell_at(cell) = global_ref(cell);
        bind_variable(v, global_ref(cell));
    }
    return 1;
}
