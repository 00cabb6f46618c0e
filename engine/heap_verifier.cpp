// The heap verifier. It allocates nothing from the engine and keeps its two
// bitmaps in static buffers (no object with a destructor may live in a frame
// that fatal_error jumps over).
#include "engine/heap_verifier.h"

#include "engine/atoms.h"
#include "engine/bdd.h"
#include "engine/errors.h"
#include "engine/gc.h"
#include "engine/run_clocks.h"
#include "engine/stack_areas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef NDEBUG
bool verify_after_growth = false;
#else
bool verify_after_growth = true;
#endif

namespace {

// One bit per word of an address range.
struct word_bits {
    uint8_t* bits = nullptr;
    size_t capacity = 0;  // bytes
    eaddr base = 0;

    void reset(eaddr lo, eaddr hi) {
        size_t need = (hi - lo) / 32 + 1;
        if (need > capacity) {
            void* grown = realloc(bits, need);
            if (!grown) {
                fprintf(stderr, "heap verifier: out of memory\n");
                abort();
            }
            bits = static_cast<uint8_t*>(grown);
            capacity = need;
        }
        memset(bits, 0, need);
        base = lo;
    }
    bool test(eaddr a) const {
        size_t i = (a - base) / 4;
        return bits[i / 8] & (1u << (i % 8));
    }
    void set(eaddr a) {
        size_t i = (a - base) / 4;
        bits[i / 8] |= uint8_t(1u << (i % 8));
    }
};

word_bits box_words;     // heap words inside a box: its payload and trailer
word_bits local_checked; // local-stack words already checked as live slots

worker* w;
heap_fault* found;

bool fail(const char* area, eaddr at, uint32_t word, const char* what) {
    *found = {area, at, word, what};
    return false;
}

inline bool in_range(eaddr a, eaddr lo, eaddr hi) { return a >= lo && a < hi; }
inline bool in_used_heap(eaddr a) { return in_range(a, w->heap_start, w->h); }

// A cell a term may name: inside the used heap, not part of a box.
inline bool term_cell_at(eaddr a) { return in_used_heap(a) && !box_words.test(a); }

bool valid_atom(term t) { return atom_index(t) < atom_count(); }

// A box outside the stacks (a constant of compiled code, a stored number):
// a box header whose trailer repeats it.
bool box_outside_stacks(eaddr a) {
    if (a < SPACE_PAGE || a >= SPACE_SIZE - 8 || (a & 3)) return false;
    if (in_range(a, w->heap_start, w->heap_end) || in_range(a, w->local_start, w->local_end) ||
        in_range(a, w->block_start, w->block_end))
        return false;
    term header = cell_at(a);
    if (!is_box_header(header) || (header & 3)) return false;
    uint32_t bytes = box_bytes(header);
    return bytes >= 8 && a + bytes < SPACE_SIZE && cell_at(a + bytes) == header;
}

// A term word stored at `at` in `area`. In the heap a local-stack reference
// is a fault; elsewhere it must name a word of the local stack at or below
// `local_bound`.
bool check_term(const char* area, eaddr at, term t, eaddr local_bound) {
    if (t & 3) return fail(area, at, t, "mark bits set");
    eaddr a = t & ADDR_MASK;
    switch (tag_of(t)) {
    case TAG4_GLOBAL_REF:
        if (!term_cell_at(a)) return fail(area, at, t, "reference outside the used heap");
        if (is_functor(cell_at(a)) || is_box_header(cell_at(a)))
            return fail(area, at, t, "reference to a functor or box header");
        return true;
    case TAG4_ATTR_REF:
        if (!term_cell_at(a) || a + 12 > w->h || box_words.test(a + 8))
            return fail(area, at, t, "attributed reference outside the used heap");
        return true;
    case TAG4_LOCAL_REF:
        if (local_bound == 0) return fail(area, at, t, "local-stack reference in the heap");
        if (!in_range(a, w->local_start, w->local_end) || a > local_bound)
            return fail(area, at, t, "local-stack reference outside its frames");
        return true;
    case TAG4_SMALL_INT:
        return true;
    case TAG4_ATOMIC:
        if (is_functor(t)) return fail(area, at, t, "functor word as a term");
        if (!valid_atom(t)) return fail(area, at, t, "atom word of no atom");
        return true;
    case TAG4_LIST_PAIR:
        if (!term_cell_at(a) || !term_cell_at(a + 4)) return fail(area, at, t, "list outside the used heap");
        if (is_functor(cell_at(a)) || is_box_header(cell_at(a)))
            return fail(area, at, t, "list on a functor or box header");
        return true;
    case TAG4_STRUCTURE:
        if (in_used_heap(a)) {
            if (box_words.test(a)) return fail(area, at, t, "structure inside a box");
            term f = cell_at(a);
            if (is_box_header(f)) return true;
            if (!is_functor(f)) return fail(area, at, t, "structure not on a functor word");
            if (a + 4 * functor_arity(f) >= w->h) return fail(area, at, t, "structure past the heap top");
            return true;
        }
        if (box_outside_stacks(a)) return true;
        return fail(area, at, t, "structure outside the heap and not a box");
    default:
        return fail(area, at, t, "invalid tag");
    }
}

// Boxes first, so that the cell pass knows which words are payload.
bool check_heap() {
    if (w->heap_start > w->h || w->h > w->heap_end) return fail("heap", w->h, w->h, "heap top outside the heap");
    box_words.reset(w->heap_start, w->h);
    for (eaddr p = w->heap_start; p < w->h;) {
        term t = cell_at(p);
        if (!(t & BOX_BIT)) {
            p += 4;
            continue;
        }
        if (!is_box_header(t) || (t & 3)) return fail("heap", p, t, "invalid tag");
        uint32_t bytes = box_bytes(t);
        if ((tag_of(t) == TAG4_FLOAT_BOX && !is_float_header(t)) || bytes < 8)
            return fail("heap", p, t, "malformed box header");
        if (uint64_t(p) + bytes + 4 > w->h) return fail("heap", p, t, "box past the heap top");
        if (cell_at(p + bytes) != t) return fail("heap", p + bytes, cell_at(p + bytes), "box trailer differs from its header");
        for (eaddr q = p + 4; q <= p + bytes; q += 4) box_words.set(q);
        p += bytes + 4;
    }
    for (eaddr p = w->heap_start; p < w->h;) {
        term t = cell_at(p);
        if (t & BOX_BIT) {
            p += box_bytes(t) + 4;
            continue;
        }
        if (is_functor(t)) {
            if (!valid_atom(t)) return fail("heap", p, t, "functor of no atom");
            if (p + 4 * functor_arity(t) >= w->h) return fail("heap", p, t, "structure past the heap top");
        } else if (!check_term("heap", p, t, 0)) {
            return false;
        }
        p += 4;
    }
    return true;
}

bool check_term_refs() {
    if (!w->ref_array) return true;
    for (uint32_t i = 0; i < w->ref_count; i++) {
        eaddr at = w->ref_array + 4 * i;
        if (!check_term("term reference", at, cell_at(at), w->local_top)) return false;
    }
    return true;
}

bool check_trail() {
    if (w->tr < w->trail_start + 4 || w->tr > w->b || (w->tr & 3))
        return fail("trail", w->tr, w->tr, "trail top outside the trail");
    if (cell_at(w->trail_start) != 0) return fail("trail", w->trail_start, cell_at(w->trail_start), "no sentinel");
    for (eaddr p = w->tr; p > w->trail_start + 4;) {
        term top = cell_at(p - 4);
        if (trail_is_value(top)) {
            if (p - 12 < w->trail_start + 4) return fail("trail", p - 4, top, "value entry cut short");
            term mutable_word = cell_at(p - 12);
            if (!is_struct(mutable_word) || !in_used_heap(compound_addr(mutable_word)))
                return fail("trail", p - 12, mutable_word, "value entry of no mutable");
            if (!check_term("trail", p - 12, mutable_word, 0) || !check_term("trail", p - 8, cell_at(p - 8), 0))
                return false;
            p -= 12;
            continue;
        }
        if (trail_is_undo(top)) {
            if (!check_term("trail", p - 4, top, 0)) return false;
        } else if (is_ref(top)) {
            if (top == 0) return fail("trail", p - 4, top, "cleared entry");
            if (top & 3) return fail("trail", p - 4, top, "mark bits set");
            eaddr a = ref_addr(top);
            bool ok = is_local_ref(top) ? in_range(a, w->local_start, w->local_end) : term_cell_at(a);
            if (!ok) return fail("trail", p - 4, top, "trailed cell outside its stack");
        } else {
            return fail("trail", p - 4, top, "invalid trail word");
        }
        p -= 4;
    }
    return true;
}

// A slot the frame size counts may not have been written yet in this
// frame's life: it can still hold a word of an older frame or of a state
// backtracking undid, naming heap cells at or above the heap top. The
// collector never follows a pointer outside the cells it collects, so such
// a word is harmless; it is accepted here. A pointer into the used heap is
// checked in full, since the collector would follow it.
bool stale_slot_word(term t) {
    if ((t & 3) || !points_to_global(t)) return false;
    eaddr a = t & ADDR_MASK;
    return a >= w->h && a < w->heap_end;
}

// The environments from e along the continuation links; the frame size of
// each is the halfword before the continuation that runs in it. A frame
// already checked with at least as many slots ends the walk: the rest of its
// chain was checked with it.
bool check_environments(eaddr e, eaddr cont, eaddr top) {
    while (e && e != w->local_start) {
        if (!in_range(e, w->local_start, w->local_end) || (e & 3))
            return fail("environment", e, e, "environment outside the local stack");
        if (cont < SPACE_PAGE || cont >= SPACE_SIZE || (cont & 1))
            return fail("environment", e, cont, "continuation outside the space");
        uint16_t size = *space_ptr<uint16_t>(cont - 2);
        if (size < 8 || (size & 3)) return fail("environment", e, size, "bad frame size before the continuation");
        if (e + size > top) return fail("environment", e, size, "frame past the local top");
        eaddr last = e + size - 4;
        if (local_checked.test(e) && local_checked.test(last)) return true;
        local_checked.set(e);
        for (eaddr slot = e + 8; slot < e + size; slot += 4) {
            if (local_checked.test(slot)) continue;
            if (!stale_slot_word(cell_at(slot)) && !check_term("environment", slot, cell_at(slot), slot))
                return false;
            local_checked.set(slot);
        }
        eaddr ce = cell_at(e);
        if (ce >= e) return fail("environment", e, ce, "link to a newer frame");
        top = e;
        cont = cell_at(e + 4);
        e = ce;
    }
    return true;
}

bool check_choicepoints() {
    if (w->b < w->tr || w->b > w->choice_end - BOTTOM_CHOICE_BYTES || (w->b & 3))
        return fail("choicepoint", w->b, w->b, "current choicepoint outside the block");
    choicepoint* newest = choice_ptr(w->b);
    if (w->hb != newest->h || w->hb_local != newest->local_top)
        return fail("choicepoint", w->b, w->hb, "hb or hb_local differs from the choicepoint");
    eaddr newer_h = w->h, newer_local = w->local_top, newer_tr = w->tr;
    for (eaddr c = w->b;;) {
        choicepoint* cp = choice_ptr(c);
        eaddr alt = cp->alternative;
        if (alt < SPACE_PAGE || alt >= SPACE_SIZE - 16 || (alt & 1))
            return fail("choicepoint", c, alt, "alternative outside the space");
        int16_t size = space_ptr<try_node>(alt)->frame_size;
        if (size < int16_t(sizeof(choicepoint)) || (size & 3) || uint64_t(c) + uint64_t(size) > w->choice_end)
            return fail("choicepoint", c, uint32_t(size), "bad frame size");
        if (cp->h < w->heap_start || cp->h > newer_h) return fail("choicepoint", c + 8, cp->h, "saved heap top out of order");
        if (cp->local_top < w->local_start || cp->local_top > newer_local)
            return fail("choicepoint", c + 4, cp->local_top, "saved local top out of order");
        eaddr saved_tr = cp->tr & ~3u;
        if (saved_tr < w->trail_start || saved_tr > newer_tr)
            return fail("choicepoint", c + 12, cp->tr, "saved trail top out of order");
        term* regs = choice_regs(cp);
        for (unsigned i = 0; i < unsigned(size - sizeof(choicepoint)) / 4; i++)
            if (!check_term("choicepoint", c + 24 + 4 * i, regs[i], cp->local_top)) return false;
        if (!check_environments(cp->e, cp->cp, cp->local_top)) return false;
        newer_h = cp->h;
        newer_local = cp->local_top;
        newer_tr = saved_tr;
        if (c + eaddr(size) == w->choice_end) {
            if (c != w->choice_end - BOTTOM_CHOICE_BYTES) return fail("choicepoint", c, c, "oldest frame is not the bottom frame");
            return true;
        }
        c += eaddr(size);
    }
}

bool check_registers() {
    if (w->local_top < w->local_start || w->local_top > w->local_end)
        return fail("registers", w->local_top, w->local_top, "local top outside the local stack");
    if (w->heap_limit > w->heap_end - HEAP_MARGIN_BYTES)
        return fail("registers", w->heap_limit, w->heap_limit, "heap limit above its margin");
    if (w->choice_end_tagged != w->choice_end - CHOICE_TAG_OFFSET)
        return fail("registers", w->choice_end_tagged, w->choice_end_tagged, "tagged choice end differs");
    return true;
}

// The BDD tables: every entry the next use keeps names a node or key on
// the used heap, outside any box, where its hash and probe find it.
bool check_bdd_tables() {
    for (int t = BDD_NODES; t <= BDD_SUBST; t++) {
        if (const char* what = bdd_check_table(bdd_table_id(t), w->heap_start, w->h))
            return fail("bdd tables", bdd_table_block(bdd_table_id(t)), uint32_t(t), what);
        for (eaddr s = w->bdd_lists[t]; s; s = space_ptr<bdd_slot>(s)->next) {
            eaddr a = compound_addr(space_ptr<bdd_slot>(s)->term_word);
            if (in_used_heap(a) && box_words.test(a)) return fail("bdd tables", s, a, "an entry inside a number box");
        }
    }
    return true;
}

}  // namespace

bool heap_verify(heap_fault* fault) {
    w = engine_worker;
    found = fault;
    if (!check_registers() || !check_heap() || !check_term_refs() || !check_trail()) return false;
    local_checked.reset(w->local_start, w->local_top);
    if (!check_choicepoints() || !check_bdd_tables()) return false;
    return check_environments(w->e, w->cp, w->local_top);
}

void verify_heap_or_die(const char* when) {
    heap_fault fault;
    if (heap_verify(&fault)) return;
    worker* w = engine_worker;
    fprintf(stderr, "heap verification failed %s: %s at %s word %#x: %#010x\n", when, fault.what, fault.area,
            unsigned(fault.address), unsigned(fault.word));
    fprintf(stderr, "heap %#x-%#x top %#x, local %#x-%#x top %#x, trail/choicepoints %#x-%#x\n",
            unsigned(w->heap_start), unsigned(w->heap_end), unsigned(w->h), unsigned(w->local_start),
            unsigned(w->local_end), unsigned(w->local_top), unsigned(w->block_start), unsigned(w->block_end));
    fatal_error("heap verification failed");
}

void verify_heap_if_enabled(const char* when) {
    if (!verify_after_growth || engine_worker->undo_index != -6) return;
    // The checks take at most as much time as the collections and growths
    // they follow: a program with much live data would otherwise spend
    // most of its run verifying. Small states, checked in no time, are
    // checked every time.
    static int64_t spent_ms = 0;
    if (spent_ms > int64_t(gc_stats.total_ms) + int64_t(shift_time)) return;
    int64_t started = engine_cpu_ms();
    verify_heap_or_die(when);
    spent_ms += engine_cpu_ms() - started;
}

int bip_verify_heap(worker*) {
    verify_heap_or_die("in $verify_heap/0");
    return 1;
}
