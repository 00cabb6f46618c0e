// The BDD built-ins over the kernel's tables.
#include "builtins/bdd_builtins.h"

#include <utility>

#include "engine/bdd.h"
#include "engine/block_alloc.h"
#include "engine/errors.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

constexpr int32_t ERR_INSTANTIATION = 0;
constexpr int32_t ERR_TYPE_INTEGER = 0x301;
constexpr int32_t ERR_TYPE_BDD = 0x801;
constexpr int32_t ERR_TYPE_LIST = 0x901;
constexpr int32_t ERR_TYPE_PAIR = 0xa01;

// Room for the nodes one step may build: complements of operands and
// children, and the node itself.
constexpr uint32_t STEP_WORDS = 64;
// Free heap words the substitution step keeps while it descends.
constexpr uint32_t SUBST_DESCENT_WORDS = 136;

int argument_error(int32_t code, term culprit, const char* name, unsigned arity, unsigned argno) {
    set_error_state(is_ref(culprit) ? ERR_INSTANTIATION : code, "", culprit);
    return raise_error(name, arity, argno);
}

// An output: a fresh plain variable newer than the current choicepoint is
// given the value in place; anything else is unified with it (so bound
// outputs are compared and attributed variables wake).
bool give(worker* w, term out, term value) {
    term v = deref(out);
    if (is_global_ref(v) && is_unbound_ref(v) && ref_addr(v) >= w->hb && !is_ref(value)) {
        cell_at(v) = value;
        return true;
    }
    return unify_terms(v, value);
}

inline term node_var(term n) { return struct_arg(n, 1); }
inline term node_then(term n) { return struct_arg(n, 2); }
inline term node_else(term n) { return struct_arg(n, 3); }
inline bool is_literal(term n) { return node_then(n) == BDD_ONE && node_else(n) == BDD_ZERO; }

// 0, 1, 2 for a '$bdd_pos' node, 3 for a '$bdd_neg' node, -1 for no BDD.
int bdd_class(term t) {
    if (t == BDD_ZERO) return 0;
    if (t == BDD_ONE) return 1;
    if (is_struct(t)) {
        term f = struct_functor(t);
        if (f == BDD_POS) return 2;
        if (f == BDD_NEG) return 3;
    }
    return -1;
}

// x = not y, comparing words only (no node is built).
bool complements(term x, term y) {
    if (is_bdd_terminal(x) || is_bdd_terminal(y)) return is_bdd_terminal(x) && is_bdd_terminal(y) && x != y;
    if (!is_bdd_node(x) || !is_bdd_node(y)) return false;
    return (struct_functor(x) ^ struct_functor(y)) == BDD_SIGN && node_var(x) == node_var(y) &&
           node_then(x) == node_then(y) && node_else(x) == node_else(y);
}

// 1: g is f with their common top variable complemented; -1: g is the
// complement of that; else 0.
int transv(term f, term g) {
    if (!is_bdd_node(f) || !is_bdd_node(g) || node_var(f) != node_var(g)) return 0;
    term tf = node_then(f), ef = node_else(f), tg = node_then(g), eg = node_else(g);
    bool exchanged = tg == ef && eg == tf;
    bool exchanged_complemented = complements(tg, ef) && complements(eg, tf);
    if (struct_functor(f) == struct_functor(g)) return exchanged ? 1 : exchanged_complemented ? -1 : 0;
    return exchanged_complemented ? 1 : exchanged ? -1 : 0;
}

// The Case code naming the positions (bit 0 R1, bit 1 R2, bit 2 R3) that
// hold the top variable.
int position_case(unsigned positions) {
    static const int codes[8] = {0, 11, 12, 14, 13, 15, 16, 17};
    return codes[positions];
}

inline term min_word(term a, term b) { return a < b ? a : b; }

// One if-then-else step: either an answer (code 1, r1) or a normalized
// triple with its case, or a restart on new operands.
struct ite_step {
    int code;  // 1 answer, 11..17 triple, 0 restart on (r1, r2, r3), -1 r1 is no BDD
    term r1, r2, r3;
};

ite_step answer(term r) { return {1, r, 0, 0}; }
ite_step restart(term f, term g, term h) { return {0, f, g, h}; }

// ite(lit, ...) for a literal of variable v and another operand o not
// depending on a variable below v: the node for v built from o's
// cofactors, `op` saying which form: 'a' and, 'o' or, 'e' equivalence.
term with_literal(char op, term lit, term o) {
    term v = node_var(lit);
    bool positive = !is_bdd_neg(lit);
    term o1 = bdd_cofactor(o, v, true), o0 = bdd_cofactor(o, v, false);
    switch (op) {
    case 'a': return positive ? bdd_build(v, o1, BDD_ZERO) : bdd_build(v, BDD_ZERO, o0);
    case 'o': return positive ? bdd_build(v, BDD_ONE, o0) : bdd_build(v, o1, BDD_ONE);
    default: return positive ? bdd_build(v, o1, bdd_negate(o0)) : bdd_build(v, bdd_negate(o1), o0);
    }
}

// The literal shortcut shared by the two-operand forms: when one operand
// is a literal whose variable is not below the other's top variable.
bool literal_shortcut(char op, term a, term b, term* result) {
    term va = node_var(a), vb = node_var(b);
    if (va >= vb && is_literal(b)) {
        *result = with_literal(op, b, a);
        return true;
    }
    if (vb >= va && is_literal(a)) {
        *result = with_literal(op, a, b);
        return true;
    }
    return false;
}

// AND form ite(x, y, 0) and OR form ite(x, 1, y) of two nodes.
ite_step and_or(bool is_or, term x, term y) {
    term a = min_word(x, y), b = x < y ? y : x;
    term r;
    if (literal_shortcut(is_or ? 'o' : 'a', a, b, &r)) return answer(r);
    term va = node_var(a), vb = node_var(b);
    if (va == vb && transv(a, b) == 1) {
        term t = bdd_cofactor(a, va, true), e = bdd_cofactor(a, va, false);
        return is_or ? restart(t, BDD_ONE, e) : restart(t, e, BDD_ZERO);
    }
    term top = min_word(va, vb);
    unsigned first = va == top, second = vb == top;
    if (is_or) return {position_case(first | second << 2), a, BDD_ONE, b};
    return {position_case(first | second << 1), a, b, BDD_ZERO};
}

// The equivalence form ite(f, g, not g) of two nodes.
ite_step equivalence(term f, term g) {
    term a = min_word(f, g), b = f < g ? g : f;
    term r;
    if (literal_shortcut('e', a, b, &r)) return answer(r);
    term va = node_var(a), vb = node_var(b);
    if (va == vb && transv(a, b) != 0) {
        term t1 = bdd_cofactor(a, va, true), t2 = bdd_cofactor(b, vb, true);
        return restart(t1, t2, bdd_negate(t2));
    }
    term top = min_word(va, vb);
    unsigned first = va == top, rest = vb == top;
    return {position_case(first | rest << 1 | rest << 2), a, b, bdd_negate(b)};
}

// The general form ite(f, g, h) of three nodes.
ite_step general(term f, term g, term h) {
    if (h < g) {
        f = bdd_negate(f);
        std::swap(g, h);
    }
    term vf = node_var(f), vg = node_var(g), vh = node_var(h);
    term top = min_word(vf, min_word(vg, vh));
    if (vf == top && is_literal(f)) {
        if (is_bdd_neg(f)) std::swap(g, h);
        return answer(bdd_build(top, bdd_cofactor(g, top, true), bdd_cofactor(h, top, false)));
    }
    return {position_case(unsigned(vf == top) | unsigned(vg == top) << 1 | unsigned(vh == top) << 2), f, g, h};
}

// One step of ite(f, g, h) by the classes of the operands.
ite_step ite_case(term f, term g, term h) {
    int cf = bdd_class(f), cg = bdd_class(g), ch = bdd_class(h);
    if (cf < 0) return {-1, f, 0, 0};
    if (cg < 0) return {-1, g, 0, 0};
    if (ch < 0) return {-1, h, 0, 0};
    if (cf == 0) return answer(h);
    if (cf == 1) return answer(g);
    if (cg < 2 && ch < 2) {
        if (cg == ch) return answer(g);
        return answer(cg == 1 ? f : bdd_negate(f));
    }
    if (cg == 0) {
        if (ch == cf ? h == f : complements(h, f)) return answer(ch == cf ? BDD_ZERO : h);
        return and_or(false, bdd_negate(f), h);
    }
    if (cg == 1) {
        if (ch == cf ? h == f : complements(h, f)) return answer(ch == cf ? f : BDD_ONE);
        return and_or(true, f, h);
    }
    if (ch == 0) {
        if (cg == cf ? g == f : complements(g, f)) return answer(cg == cf ? f : BDD_ZERO);
        return and_or(false, f, g);
    }
    if (ch == 1) {
        if (cg == cf ? g == f : complements(g, f)) return answer(cg == cf ? BDD_ONE : g);
        return and_or(true, bdd_negate(f), g);
    }
    if (cg == cf && ch == cf) {
        if (g == f) return h == f ? answer(f) : and_or(true, f, h);
        if (h == f) return and_or(false, f, g);
        if (g == h) return answer(g);
        return general(f, g, h);
    }
    if (cg == cf) {
        if (g == f) return complements(h, f) ? answer(BDD_ONE) : and_or(true, f, h);
        if (complements(h, f)) return and_or(true, g, h);
        if (complements(h, g)) return equivalence(f, g);
        return general(f, g, h);
    }
    if (ch == cf) {
        if (h == f) return complements(g, f) ? answer(BDD_ZERO) : and_or(false, f, g);
        if (complements(h, g)) return equivalence(f, g);
        if (complements(g, f)) return and_or(false, h, g);
        return general(f, g, h);
    }
    if (h == g) return answer(g);
    if (complements(g, f)) return and_or(false, h, g);
    if (complements(h, f)) return and_or(true, g, h);
    return general(f, g, h);
}

// Registers past $bdd_univ_case/7's arguments, where a step keeps its
// operands while the heap is made room for.
constexpr unsigned KEEP_REG = 7;

// --- Lists -----------------------------------------------------------------

// The shape of a list: PROPER_LIST, else the error code, with *culprit the
// term to name (the unbound tail, or the whole list).
constexpr int32_t PROPER_LIST = -1;
int32_t list_shape(term list, term* culprit) {
    // Brent's cycle finding: no marks are set.
    term slow = deref(list), fast = slow;
    for (uint64_t power = 1, steps = 0;;) {
        if (fast == ATOM_NIL) return PROPER_LIST;
        if (is_ref(fast)) {
            *culprit = fast;
            return ERR_INSTANTIATION;
        }
        if (!is_list(fast)) break;
        fast = deref(list_tail(fast));
        if (fast == slow) break;
        if (++steps == power) {
            slow = fast;
            power *= 2;
            steps = 0;
        }
    }
    *culprit = deref(list);
    return ERR_TYPE_LIST;
}

// --- The node walk of $bdd_vector_size/2 -----------------------------------

// The walk's stack, kept between calls.
eaddr walk_stack = 0;
uint32_t walk_capacity = 0;  // entries

bool walk_push(uint32_t* depth, term node) {
    if (*depth == walk_capacity) {
        uint32_t capacity = walk_capacity ? 2 * walk_capacity : 1024;
        void* p = walk_stack ? block_try_realloc(space_ptr(walk_stack), 4 * size_t(walk_capacity), 4 * size_t(capacity))
                             : block_try_alloc(4 * size_t(capacity));
        if (!p) return false;
        walk_stack = space_addr(p);
        walk_capacity = capacity;
    }
    cell_at(walk_stack + 4 * (*depth)++) = node;
    return true;
}

// Whether t is a node whose mark bit (bit 0 of the functor cell) equals
// `marked`.
inline bool node_marked_as(term t, bool marked) {
    if (!is_struct(t)) return false;
    term f = struct_functor(t);
    return is_bdd_functor(f & ~term(1)) && bool(f & 1) == marked;
}
inline void toggle_mark(term t) { cell_at(compound_addr(t)) ^= 1; }

// Toggle the mark of every node reachable from the list's BDDs whose mark
// is `marked`; gives their number, or -1 when the stack found no room (the
// nodes toggled so far are those whose children may be left).
int64_t toggle_walk(term list, bool marked) {
    uint32_t depth = 0;
    int64_t count = 0;
    for (term l = deref(list); is_list(l); l = deref(list_tail(l))) {
        term root = deref(list_head(l));
        if (!node_marked_as(root, marked)) continue;
        if (!walk_push(&depth, root)) return -1;
        toggle_mark(root);
        count++;
        while (depth) {
            term n = cell_at(walk_stack + 4 * --depth);
            for (unsigned i = 2; i <= 3; i++) {
                term c = struct_arg(n, i);
                if (!node_marked_as(c, marked)) continue;
                if (!walk_push(&depth, c)) return -1;
                toggle_mark(c);
                count++;
            }
        }
    }
    return count;
}

// After a walk that found no room: clear the mark of every node on the
// heap.
void clear_node_marks(worker* w) {
    for (eaddr p = w->heap_start; p < w->h;) {
        term c = cell_at(p);
        if (c & BOX_BIT) {
            p += box_bytes(c) + 4;
        } else if (is_functor(c)) {
            if (is_bdd_functor(c & ~term(1))) cell_at(p) = c & ~term(1);
            p += 4 * (functor_arity(c) + 1);
        } else {
            p += 4;
        }
    }
}

}  // namespace

int bip_bdd_build(worker* w) {
    reserve_heap_words(STEP_WORDS, 4);
    term v = deref(w->x[0]), t = deref(w->x[1]), e = deref(w->x[2]);
    if (!is_small(v)) return argument_error(ERR_TYPE_INTEGER, v, "$bdd_build", 4, 1);
    if (!is_bdd(t)) return argument_error(ERR_TYPE_BDD, t, "$bdd_build", 4, 2);
    if (!is_bdd(e)) return argument_error(ERR_TYPE_BDD, e, "$bdd_build", 4, 3);
    return give(w, w->x[3], bdd_build(v, t, e));
}

int bip_bdd_parts(worker* w) {
    reserve_heap_words(STEP_WORDS, 4);
    term n = deref(w->x[0]);
    if (!is_bdd_node(n)) return 0;
    term t = node_then(n), e = node_else(n);
    if (is_bdd_neg(n)) {
        t = bdd_negate(t);
        e = bdd_negate(e);
    }
    return give(w, w->x[1], node_var(n)) && give(w, w->x[2], t) && give(w, w->x[3], e);
}

int bip_bdd_store(worker* w) {
    reserve_heap_words(STEP_WORDS, 4);
    term a[4];
    for (unsigned i = 0; i < 4; i++) {
        a[i] = deref(w->x[i]);
        if (is_ref(a[i])) return argument_error(ERR_INSTANTIATION, a[i], "$bdd_store", 4, i + 1);
    }
    bdd_memo_store(a[0], a[1], a[2], a[3]);
    return 1;
}

int bip_bdd_negate(worker* w) {
    reserve_heap_words(STEP_WORDS, 2);
    term f = deref(w->x[0]);
    if (!is_bdd(f)) return argument_error(ERR_TYPE_BDD, f, "$bdd_negate", 2, 1);
    return give(w, w->x[1], bdd_negate(f));
}

int bip_bdd_equiv(worker* w) { return deref(w->x[0]) == deref(w->x[1]); }

int bip_bdd_antiv(worker* w) { return complements(deref(w->x[0]), deref(w->x[1])); }

int bip_bdd_transv(worker* w) {
    return give(w, w->x[2], make_small(transv(deref(w->x[0]), deref(w->x[1]))));
}

int bip_bdd_type(worker* w) {
    term f = deref(w->x[0]), g = deref(w->x[1]);
    int32_t r;
    if (f == g) r = -1;
    else if (f == BDD_ZERO) r = g == BDD_ONE ? 1 : 3;
    else if (f == BDD_ONE) r = g == BDD_ZERO ? 0 : 2;
    else if (is_bdd_terminal(g)) r = 4 + small_value(g);
    else r = complements(f, g) ? 6 : 7;
    return give(w, w->x[2], make_small(r));
}

int bip_bdd_univ_case(worker* w) {
    reserve_heap_words(STEP_WORDS, 7);
    term f = deref(w->x[0]), g = deref(w->x[1]), h = deref(w->x[2]);
    for (unsigned k = 0; k < 3; k++) {
        term t = deref(w->x[k]);
        if (!is_bdd(t)) return argument_error(ERR_TYPE_BDD, t, "$bdd_univ_case", 7, k + 1);
    }
    ite_step s;
    for (;;) {
        if (heap_words_short(w, STEP_WORDS)) {
            w->x[KEEP_REG] = f, w->x[KEEP_REG + 1] = g, w->x[KEEP_REG + 2] = h;
            ensure_heap_space(4 * STEP_WORDS, KEEP_REG + 3);
            f = w->x[KEEP_REG], g = w->x[KEEP_REG + 1], h = w->x[KEEP_REG + 2];
        }
        s = ite_case(f, g, h);
        if (s.code < 0) return argument_error(ERR_TYPE_BDD, s.r1, "$bdd_univ_case", 7, 1);
        if (s.code) break;
        f = s.r1, g = s.r2, h = s.r3;
    }
    if (s.code != 1) {
        if (term r = bdd_memo_lookup(s.r1, s.r2, s.r3)) s = answer(r);
    }
    if (!give(w, w->x[3], make_small(s.code)) || !give(w, w->x[4], s.r1)) return 0;
    return s.code == 1 || (give(w, w->x[5], s.r2) && give(w, w->x[6], s.r3));
}

int bip_bdd_subst_case(worker* w) {
    reserve_heap_words(4 * STEP_WORDS, 8);
    term culprit;
    int32_t shape = list_shape(w->x[0], &culprit);
    if (shape != PROPER_LIST) return argument_error(shape, culprit, "$bdd_subst_case", 8, 1);
    for (term l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) {
        term p = deref(list_head(l));
        if (is_ref(p)) return argument_error(ERR_INSTANTIATION, p, "$bdd_subst_case", 8, 1);
        if (!is_struct(p) || functor_arity(struct_functor(p)) != 2) return argument_error(ERR_TYPE_PAIR, p, "$bdd_subst_case", 8, 1);
        term n = deref(struct_arg(p, 1)), b = deref(struct_arg(p, 2));
        if (!is_small(n)) return argument_error(ERR_TYPE_INTEGER, n, "$bdd_subst_case", 8, 1);
        if (!is_bdd(b)) return argument_error(ERR_TYPE_BDD, b, "$bdd_subst_case", 8, 1);
    }
    term f = deref(w->x[1]);
    if (!is_bdd(f)) return argument_error(ERR_TYPE_BDD, f, "$bdd_subst_case", 8, 2);

    term s = deref(w->x[0]), v = 0, result = 0;
    bool negated = false;
    auto pair_var = [](term list) { return deref(struct_arg(deref(list_head(list)), 1)); };
    for (;;) {
        if (!is_bdd_node(f) || !is_small(node_var(f))) {
            result = f;
            break;
        }
        term fv = node_var(f);
        while (is_list(s) && pair_var(s) < fv) s = deref(list_tail(s));
        if (is_bdd_neg(f)) {
            f = bdd_negate(f);
            negated = !negated;
        }
        if (!is_list(s) || pair_var(s) != fv) {
            if (is_literal(f)) {
                result = f;
                break;
            }
            v = bdd_make_node(BDD_POS, fv, BDD_ONE, BDD_ZERO);
        } else {
            term value = deref(struct_arg(deref(list_head(s)), 2));
            s = deref(list_tail(s));
            if (is_literal(f)) {
                result = value;
                break;
            }
            if (is_bdd_terminal(value) && w->heap_end - w->h >= 4 * SUBST_DESCENT_WORDS) {
                f = value == BDD_ONE ? node_then(f) : node_else(f);
                continue;
            }
            v = value;
        }
        result = bdd_subst_lookup(f);
        break;
    }
    int32_t code = negated;
    if (v && !result) {
        code += complements(node_then(f), node_else(f)) && is_bdd_node(node_then(f)) ? 20 : 10;
        if (!give(w, w->x[3], s) || !give(w, w->x[5], v) || !give(w, w->x[6], node_then(f)) ||
            !give(w, w->x[7], node_else(f)))
            return 0;
        result = f;
    }
    return give(w, w->x[2], make_small(code)) && give(w, w->x[4], result);
}

int bip_bdd_subst_reset(worker* w) {
    bdd_prune_subst(w->heap_start);
    return 1;
}

int bip_bdd_subst_store(worker* w) {
    term n = deref(w->x[0]), r = deref(w->x[1]);
    if (!is_bdd_node(n)) return argument_error(ERR_TYPE_BDD, n, "$bdd_subst_store", 2, 1);
    if (!is_bdd(r)) return argument_error(ERR_TYPE_BDD, r, "$bdd_subst_store", 2, 2);
    bdd_subst_store(n, r);
    return 1;
}

int bip_bdd_vector_size(worker* w) {
    term culprit;
    int32_t shape = list_shape(w->x[0], &culprit);
    if (shape != PROPER_LIST) return argument_error(shape, culprit, "$bdd_vector_size", 2, 1);
    for (term l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) {
        term b = deref(list_head(l));
        if (!is_bdd(b)) return argument_error(ERR_TYPE_BDD, b, "$bdd_vector_size", 2, 1);
    }
    int64_t count = toggle_walk(w->x[0], false);
    if (count < 0) {
        clear_node_marks(w);
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    // The unmarking walk takes the same steps as the marking walk did, so
    // the stack that held that one holds it.
    toggle_walk(w->x[0], true);
    return give(w, w->x[1], make_small(int32_t(count)));
}
