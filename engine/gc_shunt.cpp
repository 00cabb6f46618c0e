// Variable shunting: a reference that reaches its value through bound
// variables is replaced by the end of that chain, so that variable cells
// nothing else needs become garbage. A binding that backtracking may undo
// while the reference survives must stay on the way: one trailed after a
// newer choicepoint than the one the reference's cell was made after. Such
// bindings carry the mark bit while the segments older than their own are
// shunted.
//
// The same walk over the collected heap finds the unbound attributed
// variables, which all survive: they are linked through their first cells
// (their own reference, with GC_FIRST) for marking to start from.
#include "engine/gc.h"
#include "engine/gc_region.h"

namespace {

constexpr eaddr ADDRESS_LIMIT = 0x10000000;

eaddr attributed_list;  // the first cell of the newest one found, or 0

// The end of the chain from a word: through global references to bound
// cells that carry neither bit (a marked binding may be undone; GC_FIRST is
// a listed attributed variable). An attributed reference ends it. A word
// that names no cell of the heap in use (a stale slot) is left alone.
inline term chain_end(term t) {
    const eaddr lo = engine_worker->heap_start, hi = gc_area.top;
    while (is_global_ref(t)) {
        eaddr a = ref_addr(t);
        if (a < lo || a >= hi) return t;
        term u = cell_at(a);
        if (u == t || (u & GC_BITS)) return t;
        t = u;
    }
    return t;
}

inline void shunt(eaddr p) {
    term t = cell_at(p);
    term bits = t & GC_BITS;
    t &= ~GC_BITS;
    if (!is_global_ref(t)) return;
    term end = chain_end(t);
    if (end != t) cell_at(p) = end | bits;
}

// Entries between floor and top: only plain variable entries matter.
template <class F>
void for_each_variable_entry(eaddr floor, eaddr top, F visit) {
    gc_for_each_entry(floor, top, [&visit](eaddr, term t) {
        if (is_global_ref(t)) visit(ref_addr(t));
    });
}

// The cells among eight at `at` that need a look: global references (to
// shunt), box headers (to skip) and unbound attributed variables (to link).
inline unsigned cells_to_look_at(const term* c, eaddr at) {
    gc_eight e = gc_load_eight(c), self = gc_addresses(at + TAG_ATTR);
    const term bits = ~GC_BITS;
    unsigned refs = gc_lane_bits((e.lo >> 29) == 0, (e.hi >> 29) == 0);
    return refs | gc_box_shaped(e) | gc_lane_bits((e.lo & bits) == self.lo, (e.hi & bits) == self.hi);
}

// Eight cells none of which is a reference of any kind or a box header:
// the cheapest test, which most blocks of a heap without variables pass.
inline bool no_references(const term* c) {
    term all = 0x80000000u, box = 0;
    for (int i = 0; i < 8; i++) {
        all &= c[i];
        box |= gc_box_header_bit(c[i]);
    }
    return all && !(box >> 31);
}

// After a block that fails the cheapest test, it is left out for this many
// blocks: where references are common it would fail almost everywhere.
constexpr unsigned GC_CHEAP_TEST_GAP = 16;

// Looks at a cell at a boundary that may need it; gives the next boundary.
inline eaddr shunt_cell(unsigned char* base, eaddr p) {
    term t = gc_cell(base, p) & ~GC_BITS;
    if (is_box_header(t)) return p + box_bytes(t) + 4;
    if (t == attr_ref(p)) {
        gc_cell(base, p) = TAG_ATTR | attributed_list | GC_FIRST | (gc_cell(base, p) & GC_MARK);
        attributed_list = p;
        return p + 12;
    }
    if (is_global_ref(t)) shunt(p);
    return p + 4;
}

// Eight cells at a time, looking only at those that need it. A box or an
// attributed variable that ends inside the block clears the bits of its
// cells; one that reaches past it moves the walk to its end.
void shunt_heap(eaddr from, eaddr to) {
    unsigned char* const base = space_base;
    eaddr p = from;
    unsigned cheap_test_in = 0;
    while (to - p >= GC_BLOCK_BYTES) {
        if (cheap_test_in) {
            cheap_test_in--;
        } else if (no_references(&gc_cell(base, p))) {
            p += GC_BLOCK_BYTES;
            continue;
        } else {
            cheap_test_in = GC_CHEAP_TEST_GAP;
        }
        unsigned look = cells_to_look_at(&gc_cell(base, p), p);
        eaddr next = p + GC_BLOCK_BYTES;
        while (look) {
            eaddr q = p + 4 * gc_low_bit(look);
            eaddr after = shunt_cell(base, q);
            if (after == q + 4) {
                look &= look - 1;
                continue;
            }
            if (after >= next) {
                next = after;
                break;
            }
            look &= ~0u << ((after - p) / 4);
        }
        p = next;
    }
    while (p < to) p = shunt_cell(base, p);
}

inline bool in_local(const worker* w, term a) { return a < ADDRESS_LIMIT && a >= w->local_start && a < w->local_end; }

void shunt_local(const worker* w, eaddr from, eaddr to) {
    for (eaddr p = from; p < to;) {
        term cp = p + 4 < to ? cell_at(p + 4) : 0;
        if (p + 4 < to && in_local(w, cell_at(p) & ~GC_BITS) && cp < ADDRESS_LIMIT && !in_local(w, cp)) {
            p += 8;
            continue;
        }
        shunt(p);
        p += 4;
    }
}

}  // namespace

void gc_shunt() {
    worker* w = engine_worker;
    attributed_list = 0;
    // Newest segment first: the bindings trailed in the newer segments are
    // marked when a segment is shunted, and those of each segment join them
    // once it is done.
    eaddr newer = gc_area.pseudo;
    for (eaddr c = gc_older(newer);; c = gc_older(c)) {
        const choicepoint* older = choice_ptr(c);
        const choicepoint* young = choice_ptr(newer);
        eaddr heap_from = older->h < gc_area.heap ? gc_area.heap : older->h;
        eaddr local_from = older->local_top < gc_area.local ? gc_area.local : older->local_top;
        eaddr trail_from = gc_trail_top(c) < gc_area.trail ? gc_area.trail : gc_trail_top(c);
        eaddr trail_to = gc_trail_top(newer);
        for_each_variable_entry(trail_from, trail_to, shunt);
        shunt_heap(heap_from, young->h);
        shunt_local(w, local_from, young->local_top);
        term* regs = choice_regs(choice_ptr(newer));
        for (unsigned i = 0, n = gc_saved_registers(newer); i < n; i++)
            shunt(space_addr(&regs[i]));
        for_each_variable_entry(trail_from, trail_to, [](eaddr a) { cell_at(a) |= GC_MARK; });
        if (c == gc_area.bound || c >= w->choice_end) break;
        newer = c;
    }
    for_each_variable_entry(gc_area.trail, w->tr, [](eaddr a) { cell_at(a) &= ~GC_MARK; });
}

eaddr gc_take_attributed_list() {
    eaddr first = attributed_list;
    attributed_list = 0;
    return first;
}
