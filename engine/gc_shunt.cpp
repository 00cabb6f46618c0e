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

inline term& C(eaddr a) { return cell_at(a); }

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
        term u = C(a);
        if (u == t || (u & GC_BITS)) return t;
        t = u;
    }
    return t;
}

inline void shunt(eaddr p) {
    term t = C(p);
    term bits = t & GC_BITS;
    t &= ~GC_BITS;
    if (!is_global_ref(t)) return;
    term end = chain_end(t);
    if (end != t) C(p) = end | bits;
}

// Entries between floor and top: only plain variable entries matter.
template <class F>
void for_each_variable_entry(eaddr floor, eaddr top, F visit) {
    gc_for_each_entry(floor, top, [&visit](eaddr, term t) {
        if (is_global_ref(t)) visit(ref_addr(t));
    });
}

// Eight plain cells none of which is a reference of any kind or a box
// header: the cheapest test, which most blocks without attributed
// variables pass.
inline bool no_references(const term* c) {
    term all = 0x80000000u, box = 0;
    for (int i = 0; i < 8; i++) {
        all &= c[i];
        box |= gc_box_header_bit(c[i]);
    }
    return all && !(box >> 31);
}

// Eight plain cells at `at` none of which is a global reference, a box
// header or an unbound attributed variable: nothing to shunt or link. (An
// attributed reference to another cell ends every chain as it is.)
inline bool nothing_to_shunt(const term* c, eaddr at) {
    term odd = 0;
    for (int i = 0; i < 8; i++) {
        term t = c[i];
        odd |= term((t >> 29) == 0) | gc_box_header_bit(t) | term((t & ~GC_BITS) == attr_ref(at + 4 * i));
    }
    return !odd;
}

void shunt_heap(eaddr from, eaddr to) {
    unsigned char* const base = space_base;
    for (eaddr p = from; p < to;) {
        if (to - p >= GC_BLOCK_BYTES &&
            (no_references(&gc_cell(base, p)) || nothing_to_shunt(&gc_cell(base, p), p))) {
            p += GC_BLOCK_BYTES;
            continue;
        }
        for (const eaddr end = p + GC_BLOCK_BYTES; p < to && p < end;) {
            term t = gc_cell(base, p) & ~GC_BITS;
            if (is_box_header(t)) {
                p += box_bytes(t) + 4;
            } else if (t == attr_ref(p)) {
                gc_cell(base, p) = TAG_ATTR | attributed_list | GC_FIRST | (gc_cell(base, p) & GC_MARK);
                attributed_list = p;
                p += 12;
            } else {
                if (is_global_ref(t)) shunt(p);
                p += 4;
            }
        }
    }
}

inline bool in_local(const worker* w, term a) { return a < ADDRESS_LIMIT && a >= w->local_start && a < w->local_end; }

void shunt_local(const worker* w, eaddr from, eaddr to) {
    for (eaddr p = from; p < to;) {
        term cp = p + 4 < to ? C(p + 4) : 0;
        if (p + 4 < to && in_local(w, C(p) & ~GC_BITS) && cp < ADDRESS_LIMIT && !in_local(w, cp)) {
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
        for_each_variable_entry(trail_from, trail_to, [](eaddr a) { C(a) |= GC_MARK; });
        if (c == gc_area.bound || c >= w->choice_end) break;
        newer = c;
    }
    for_each_variable_entry(gc_area.trail, w->tr, [](eaddr a) { C(a) &= ~GC_MARK; });
}

eaddr gc_take_attributed_list() {
    eaddr first = attributed_list;
    attributed_list = 0;
    return first;
}
