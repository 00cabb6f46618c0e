// Walks that mark compound terms in place (acyclicity, groundness,
// collecting variables, freezing them, unmarking), and the term operations
// built on them: term variables, the variables of a unifier, term hashes.
//
// A walk keeps its open compounds on an explicit stack, so neither depth
// nor list length costs machine stack. Marks live in bits 0-1 of a
// compound's first cell (the head cell of a list pair, the functor cell of a
// structure): 0 unvisited, 1 being visited (acyclicity only), 2 visited.
// Every cell a walk reads is read with those bits masked off.
//
// A frame is {first cell, next argument cell, arguments left}. Acyclicity
// must keep a compound "being visited" until its last argument is done, so
// its frames carry a fourth word: the chain of compounds, each the last
// argument of the one before, that end in the frame's own compound. A
// compound met as the last argument of the frame below takes that frame's
// place, and a list's spine costs one frame however long it is.
#include "engine/term_walks.h"

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/unify.h"

int walk_mode = WALK_UNMARK;
term frozen_next = FROZEN_FIRST;
eaddr collected_first = 0, collected_tail = 0;
bool walk_out_of_room = false;

namespace {

constexpr uint32_t WORK_KEEP_WORDS = 4096;
constexpr uint32_t MARK_BITS = 3;
// A collect walk stops while fewer than this many bytes are free below the
// heap end.
constexpr int64_t COLLECT_ROOM_BYTES = 520;

work_stack walk_stack;
work_stack hash_stack;
// Where the innermost running walk's frames begin on walk_stack.
uint32_t walk_base = 0;

inline term masked(eaddr cell) { return cell_at(cell) & ~MARK_BITS; }

// Follow global and attributed references; an unbound variable gives its
// reference word. A local reference ends the branch like a constant.
term walk_follow(term t) {
    while (is_ref(t) && !is_local_ref(t)) {
        term c = masked(ref_addr(t));
        if (c == t) break;
        t = c;
    }
    return t;
}

// Mark visited each compound of a chain, from its first (`chain`, bit 0
// set for a list) along last arguments to the compound at `last`. The
// walk only changed mark bits, so the last arguments lead where they led
// when the chain was made.
void finish_chain(uint32_t chain, eaddr last) {
    eaddr a = chain & ~eaddr(1);
    bool list = chain & 1;
    for (;;) {
        cell_at(a) = (cell_at(a) & ~MARK_BITS) | 2;
        if (a == last) return;
        term t = walk_follow(masked(list ? a + 4 : a + 4 * functor_arity(masked(a))));
        a = compound_addr(t);
        list = is_list(t);
    }
}

int visit_variable(worker* w, term v) {
    eaddr cell = ref_addr(v);
    switch (walk_mode) {
    case WALK_GROUND:
        return 0;
    case WALK_COLLECT: {
        if (int64_t(w->heap_end) - int64_t(w->h) < COLLECT_ROOM_BYTES) return 0;
        eaddr pair = w->h;
        cell_at(pair) = v;
        cell_at(pair + 4) = ATOM_NIL;
        if (collected_tail) cell_at(collected_tail) = make_list(pair);
        else collected_first = pair;
        collected_tail = pair + 4;
        w->h = pair + 8;
        // The variable's cell may be a marked list head: its mark stays.
        cell_at(cell) = FROZEN_FIRST | (cell_at(cell) & MARK_BITS);
        return 1;
    }
    case WALK_FREEZE: {
        term c = frozen_next;
        frozen_next += 4;
        bool room;
        if (is_attr_ref(v)) {
            cell_at(cell) = c;
            room = trail_push(v);
        } else {
            cell_at(cell) = c | (cell_at(cell) & MARK_BITS);
            room = trail_cell(v);
        }
        // A trail with no room left ends the walk; the failure of its
        // caller undoes the bindings made so far.
        return room;
    }
    default:
        return 1;
    }
}

// Visit one term: act on a variable, or mark a compound and open a frame
// {first cell, next argument cell, arguments left} for it.
int visit(worker* w, term t) {
    t = walk_follow(t);
    if (is_ref(t)) return is_local_ref(t) ? 1 : visit_variable(w, t);
    if (!is_compound(t)) return 1;
    eaddr first = compound_addr(t);
    term fc = cell_at(first);
    unsigned n;
    eaddr args;
    if (is_list(t)) {
        n = 2;
        args = first;
    } else {
        term f = fc & ~MARK_BITS;
        if (is_box_header(f)) return 1;
        n = functor_arity(f);
        args = first + 4;
    }
    unsigned mark = fc & MARK_BITS;
    switch (walk_mode) {
    case WALK_ACYCLIC:
        if (mark == 1) return 0;
        if (mark == 2) return 1;
        cell_at(first) = fc | 1;
        break;
    case WALK_UNMARK:
        if (mark == 0) return 1;
        cell_at(first) = fc & ~MARK_BITS;
        break;
    default:
        if (mark) return 1;
        cell_at(first) = fc | 2;
        break;
    }
    work_stack* s = &walk_stack;
    if (walk_mode == WALK_ACYCLIC) {
        // The compound that began the chain, with bit 0 set for a list.
        uint32_t chain = first | (is_list(t) ? 1 : 0);
        if (s->top > walk_base && s->words[s->top - 1] == 0) {
            chain = s->words[s->top - 4];
            s->top -= 4;
        } else if (!work_try_reserve(s, 4)) {
            cell_at(first) = fc;
            walk_out_of_room = true;
            return 0;
        }
        s->words[s->top++] = chain;
    } else if (walk_mode == WALK_UNMARK) {
        work_reserve(s, 3);
    } else if (!work_try_reserve(s, 3)) {
        cell_at(first) = fc;
        walk_out_of_room = true;
        return 0;
    }
    s->words[s->top++] = first;
    s->words[s->top++] = args;
    s->words[s->top++] = n;
    return 1;
}

}  // namespace

void work_reserve(work_stack* s, uint32_t n) {
    if (s->capacity - s->top >= n) return;
    uint32_t cap = s->capacity ? s->capacity : 1024;
    while (cap - s->top < n) cap *= 2;
    s->words = static_cast<uint32_t*>(s->words ? block_realloc(s->words, 4 * size_t(s->capacity), 4 * size_t(cap))
                                               : block_alloc(4 * size_t(cap)));
    s->capacity = cap;
}

bool work_try_grow(work_stack* s, uint32_t n) {
    if (s->capacity - s->top >= n) return true;
    uint64_t need = uint64_t(s->top) + n;
    uint64_t cap = s->capacity ? s->capacity : 1024;
    while (cap < need) cap *= 2;
    // Near the end of the space, an eighth more than needed.
    uint64_t least = need + need / 8;
    const uint64_t tries[2] = {cap, least < cap ? least : cap};
    for (uint64_t c : tries) {
        if (c > UINT32_MAX / 4) continue;
        void* p = s->words ? block_try_realloc(s->words, 4 * size_t(s->capacity), 4 * size_t(c))
                           : block_try_alloc(4 * size_t(c));
        if (!p) continue;
        s->words = static_cast<uint32_t*>(p);
        s->capacity = uint32_t(c);
        return true;
    }
    return false;
}

bool work_try_reserve(work_stack* s, uint32_t n) {
    if (work_try_grow(s, n)) return true;
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

void work_trim(work_stack* s) {
    if (s->top == 0 && s->capacity > WORK_KEEP_WORDS) {
        block_free(s->words, 4 * size_t(s->capacity));
        s->words = nullptr;
        s->capacity = 0;
    }
}

int walk_term(term t) {
    worker* w = engine_worker;
    work_stack* s = &walk_stack;
    uint32_t base = s->top;
    if (walk_mode != WALK_UNMARK) walk_out_of_room = false;
    uint32_t outer_base = walk_base;
    walk_base = base;
    int r = visit(w, t);
    while (r && s->top > base) {
        uint32_t* f = &s->words[s->top - 3];
        if (f[2] == 0) {
            // Acyclicity keeps a frame until its last argument is done.
            finish_chain(s->words[s->top - 4], f[0]);
            s->top -= 4;
            continue;
        }
        eaddr arg = f[1];
        f[1] += 4;
        if (--f[2] == 0 && walk_mode != WALK_ACYCLIC) s->top -= 3;
        r = visit(w, masked(arg));
    }
    s->top = base;
    walk_base = outer_base;
    // The unmark walk that follows reuses the room.
    if (base == 0 && walk_mode == WALK_UNMARK) work_trim(s);
    return r;
}

void unmark_term(term t) {
    walk_mode = WALK_UNMARK;
    walk_term(t);
}

bool term_is_acyclic(term t) {
    walk_mode = WALK_ACYCLIC;
    int r = walk_term(t);
    unmark_term(t);
    return r != 0;
}

bool term_is_ground(term t) {
    walk_mode = WALK_GROUND;
    int r = walk_term(t);
    unmark_term(t);
    return r != 0;
}

void release_collected() {
    for (eaddr pair = collected_first; pair;) {
        term v = cell_at(pair);
        eaddr cell = ref_addr(v);
        cell_at(cell) = v | (cell_at(cell) & MARK_BITS);
        term next = cell_at(pair + 4);
        pair = is_list(next) ? compound_addr(next) : 0;
    }
}

term term_variables_list(worker* w) {
    for (;;) {
        term t = deref(w->x[0]);
        eaddr h0 = w->h;
        collected_first = collected_tail = 0;
        walk_mode = WALK_COLLECT;
        int ok = walk_term(t);
        release_collected();
        unmark_term(t);
        if (ok) break;
        w->h = h0;
        uint32_t used = (w->h - w->heap_start) / 4;
        if (walk_out_of_room || !try_ensure_heap_space(used > 512 ? 2 * used : 1024, 2)) {
            collected_first = 0;
            break;
        }
    }
    term list = collected_first ? make_list(collected_first) : ATOM_NIL;
    collected_first = collected_tail = 0;
    return list;
}

bool freeze_term(term t) {
    frozen_next = FROZEN_FIRST;
    walk_mode = WALK_FREEZE;
    int r = walk_term(t);
    unmark_term(t);
    return r != 0;
}

namespace {

inline uint32_t rol3(uint32_t h) { return (h << 3) | (h >> 29); }

uint32_t hash_name(term atom, uint32_t h) {
    const atom_record* rec = atom_rec(atom);
    const unsigned char* text = reinterpret_cast<const unsigned char*>(rec->text);
    for (unsigned i = 0; i < rec->length; i++) h = text[i] + rol3(h);
    return h;
}

}  // namespace

int term_hash_value(term t, int32_t depth, uint32_t* hash) {
    work_stack* s = &hash_stack;
    uint32_t base = s->top;
    uint32_t h = 0;
    int ok = 1;
    if (!work_try_reserve(s, 2)) return 0;
    s->words[s->top++] = t;
    s->words[s->top++] = uint32_t(depth);
    // Pending subterms wait on the stack in the order they are hashed, so
    // the hash threads through them left to right, depth first.
    while (s->top > base) {
        int32_t d = int32_t(s->words[--s->top]);
        term x = s->words[--s->top];
        if (d == 0) continue;
        int32_t next = d < 0 ? d : d - 1;
        x = deref(x);
        if (is_ref(x)) {
            ok = 0;
            break;
        }
        if (is_atom(x)) {
            h = hash_name(x, h);
        } else if (is_small(x)) {
            h = rol3(h) + uint32_t(small_value(x));
        } else if (is_list(x)) {
            h = rol3(h) + 46;
            if (!work_try_reserve(s, 4)) {
                ok = 0;
                break;
            }
            s->words[s->top++] = list_tail(x);
            s->words[s->top++] = uint32_t(next);
            s->words[s->top++] = list_head(x);
            s->words[s->top++] = uint32_t(next);
        } else if (is_struct(x)) {
            term f = struct_functor(x);
            if (is_box_header(f)) {
                h = f + rol3(h);
                for (uint32_t i = 1, n = box_bytes(f) / 4; i < n; i++) h = rol3(h) + cell_at(compound_addr(x) + 4 * i);
            } else {
                h = hash_name(functor_name(f), h);
                unsigned n = functor_arity(f);
                if (!work_try_reserve(s, 2 * n)) {
                    ok = 0;
                    break;
                }
                for (unsigned i = n; i >= 1; i--) {
                    s->words[s->top++] = struct_arg(x, i);
                    s->words[s->top++] = uint32_t(next);
                }
            }
        } else {
            h = rol3(h) + x;
        }
    }
    s->top = base;
    if (base == 0) work_trim(s);
    *hash = h;
    return ok;
}

namespace {

void append_element(worker* w, eaddr* first, eaddr* tail, term v) {
    eaddr pair = w->h;
    cell_at(pair) = v;
    cell_at(pair + 4) = ATOM_NIL;
    if (*tail) cell_at(*tail) = make_list(pair);
    else *first = pair;
    *tail = pair + 4;
    w->h = pair + 8;
}

}  // namespace

int mgu_variables_list(worker* w, term* out) {
    term t1 = deref(w->x[0]), t2 = deref(w->x[1]);
    *out = ATOM_NIL;
    if (t1 == t2) return 1;
    if (!unify_terms(t1, t2)) return 0;
    uint32_t n = (w->tr - (choice_ptr(w->b)->tr & ~3u)) / 4;
    reserve_heap_words(4 * n + 128, 3);
    eaddr tr0 = choice_ptr(w->b)->tr & ~3u;
    for (eaddr p = w->tr; p > tr0;) {
        p -= 4;
        term e = cell_at(p);
        if (!is_ref(e)) continue;
        term v = cell_at(ref_addr(e));
        if (is_ref(v)) cell_at(ref_addr(e)) = deref(v);
    }
    w->heap_limit_active = w->heap_limit_restore;
    eaddr first = 0, tail = 0;
    for (eaddr p = w->tr; p > tr0;) {
        p -= 4;
        term e = cell_at(p);
        if (!is_ref(e)) continue;
        append_element(w, &first, &tail, e);
        term v = cell_at(ref_addr(e));
        cell_at(ref_addr(e)) = e;
        if (!is_ref(v)) continue;
        // A variable-to-variable binding lists its target once, with the
        // oldest binding that reaches it.
        bool older = false;
        for (eaddr q = p; q > tr0 && !older;) {
            q -= 4;
            term e2 = cell_at(q);
            older = is_ref(e2) && cell_at(ref_addr(e2)) == v;
        }
        if (!older) append_element(w, &first, &tail, v);
    }
    w->tr = tr0;
    w->wake_count = 0;
    if (!first) return 1;
    *out = make_list(first);
    return 1;
}
