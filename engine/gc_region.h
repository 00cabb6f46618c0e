// What the phases of a collection share: the bound and the collected
// region, the two bits each cell lends to the collector, the walk over the
// choicepoints, and threading (a target cell heads the chain of the cells
// that point to it until its new address is known).
#ifndef TOLVANE_ENGINE_GC_REGION_H
#define TOLVANE_ENGINE_GC_REGION_H

#include <cstring>

#include "engine/records.h"
#include "engine/terms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit 1 marks a live cell (or a root already visited). Bit 0 is, while
// marking, the first cell of a list pair or attributed variable being
// scanned, and while sliding, a cell that heads a chain of referrers.
constexpr term GC_MARK = 2;
constexpr term GC_FIRST = 1;
constexpr term GC_THREAD = 1;
constexpr term GC_BITS = 3;
constexpr term GC_TAG_MASK = 0xf0000000;
constexpr term GC_ADDRESS = ADDR_MASK & ~GC_BITS;

struct gc_region {
    eaddr bound;   // the bound choicepoint: not collected itself
    eaddr pseudo;  // the current state as a choicepoint, six words below b
    eaddr heap;    // the bound's saved heap top: the collected heap begins here
    eaddr top;     // h when the collection began
    eaddr local;   // the bound's saved local top
    eaddr trail;   // the bound's saved trail top, low bits cleared
    eaddr moving;  // the first cell that may move: all below it stay
    uint32_t dead_wood;  // the garbage cells below `moving`, left in place
    // `moving` is the collected heap's start for now: the backward pass
    // finds the lowest garbage cell, which becomes `moving`.
    bool moving_found_by_slide;
};
extern gc_region gc_area;

// Builds the pseudo choicepoint and records the bound's tops.
void gc_enter_region(worker* w);

// The passes over the heap read and write its cells through a local copy of
// space_base, held in a register: a cell write may alias any global (the
// build does not assume strict aliasing), so the global would be loaded
// again after each.
inline term& gc_cell(unsigned char* base, eaddr a) { return *reinterpret_cast<term*>(base + a); }

// Those passes take the common case eight cells at a time: a block of
// eight cells that begins outside a box and holds no box header holds
// plain cells only.
constexpr eaddr GC_BLOCK_BYTES = 32;

// All bits set when the cell is a box header: bit 31 and bit 28 set, bit 30
// clear (tags 0x9 and 0xb). A mask and a compare, so that the block tests
// below compile to vector code of two steps a lane.
inline term gc_box_header_bit(term c) { return 0 - term((c & 0xd0000000u) == 0x90000000u); }

inline bool gc_block_has_box_header(const term* c) {
    term any = 0;
    for (int i = 0; i < 8; i++) any |= gc_box_header_bit(c[i]);
    return any >> 31;
}

// Eight cells as two vectors of four lanes, tested with the same operation
// on every lane, and the results as the bits of a byte (bit i for the cell
// i words after the first): the mask-driven passes look only at the cells
// whose bits say they need it.
typedef term gc_lanes __attribute__((vector_size(16)));
struct gc_eight {
    gc_lanes lo, hi;
};

inline gc_eight gc_load_eight(const term* c) {
    gc_eight e;
    memcpy(&e.lo, c, sizeof e.lo);
    memcpy(&e.hi, c + 4, sizeof e.hi);
    return e;
}

// The addresses of the eight cells from `at`.
inline gc_eight gc_addresses(eaddr at) {
    const gc_lanes steps = {0, 4, 8, 12};
    gc_lanes lo = at + steps;
    return {lo, lo + 16};
}

// Bit i set when the top bit of lane i is.
inline unsigned gc_top_bits(gc_lanes lo, gc_lanes hi) {
#if defined(__SSE2__)
    return unsigned(_mm_movemask_ps(__m128(lo))) | unsigned(_mm_movemask_ps(__m128(hi))) << 4;
#else
    unsigned m = 0;
    for (int i = 0; i < 4; i++) m |= (lo[i] >> 31) << i | (hi[i] >> 31) << (i + 4);
    return m;
#endif
}

// A comparison's lanes (all ones or zero) as bits.
template <class V>
inline unsigned gc_lane_bits(V lo, V hi) {
    return gc_top_bits(gc_lanes(lo), gc_lanes(hi));
}

// The cells with a box header's shape.
inline unsigned gc_box_shaped(gc_eight e) {
    const term shape = 0xd0000000u, header = 0x90000000u;
    return gc_lane_bits((e.lo & shape) == header, (e.hi & shape) == header);
}

inline unsigned gc_low_bit(unsigned m) { return unsigned(__builtin_ctz(m)); }

inline bool gc_in_heap(eaddr a) { return a >= gc_area.heap && a < gc_area.top; }

// The cell a word points to inside the collected heap, or 0.
inline eaddr gc_heap_target(term t) {
    if (!points_to_global(t)) return 0;
    eaddr a = t & GC_ADDRESS;
    return gc_in_heap(a) ? a : 0;
}

// The cell a word points to when that cell may move, or 0: only those
// referrers need threading.
inline eaddr gc_moving_target(term t) {
    if (!points_to_global(t)) return 0;
    eaddr a = t & GC_ADDRESS;
    return a >= gc_area.moving && a < gc_area.top ? a : 0;
}

inline eaddr gc_older(eaddr c) { return previous_choice(c); }

inline unsigned gc_saved_registers(eaddr c) {
    int16_t size = space_ptr<try_node>(choice_ptr(c)->alternative)->frame_size;
    return size > int16_t(sizeof(choicepoint)) ? unsigned(size - sizeof(choicepoint)) / 4 : 0;
}

inline eaddr gc_trail_top(eaddr c) { return choice_ptr(c)->tr & ~3u; }

// The bytes of the environment at a continuation, from the halfword the
// compiler (or the engine's own code cells) put before it.
inline uint32_t gc_frame_bytes(eaddr cp) { return cp ? *space_ptr<uint16_t>(cp - 2) : 0; }

// Each trail entry between floor and top, newest first, as visit(first
// word, top word); cleared words are skipped. Only the top word says what
// an entry is: a reference (a variable), a small integer (the stamp on top
// of a $mutable entry {structure, old value, old stamp}), or an atom or
// compound (an undo goal).
template <class Visit>
void gc_for_each_entry(eaddr floor, eaddr top, Visit visit) {
    for (eaddr p = top; p > floor;) {
        p -= 4;
        term t = cell_at(p);
        if (t == 0) continue;
        if (trail_is_value(t)) p -= 8;
        visit(p, t);
    }
}

// The environments of one choicepoint's view, from its e along the
// continuation links while inside the collected local region: `slot` is
// called on each live slot (those the size before the frame's
// continuation names), then `enter` on the frame, which says whether to go
// on to its caller.
template <class Slot, class Enter>
void gc_walk_environments(const worker* w, eaddr e, eaddr cp, Slot slot, Enter enter) {
    while (cp && e >= gc_area.local && e < w->local_top) {
        eaddr end = e + gc_frame_bytes(cp);
        if (end > w->local_top) end = w->local_top;
        for (eaddr s = e + 8; s < end; s += 4) slot(s);
        if (!enter(e)) return;
        cp = cell_at(e + 4);
        e = cell_at(e) & ~GC_BITS;
    }
}

// Thread the referrer onto the cell it points to: the referrer takes the
// target's content and the target the referrer's address under the
// referrer's tag. Each cell keeps its own mark bit. The forms that take
// the space's base are for the passes that hold it in a register.
inline void gc_thread(unsigned char* base, eaddr referrer) {
    term r = gc_cell(base, referrer);
    eaddr target = r & GC_ADDRESS;
    term t = gc_cell(base, target);
    gc_cell(base, referrer) = (t & ~GC_MARK) | (r & GC_MARK);
    gc_cell(base, target) = (r & GC_TAG_MASK) | referrer | GC_THREAD | (t & GC_MARK);
}

// Give every referrer threaded on the cell its new address and restore the
// cell's own content.
inline void gc_unthread(unsigned char* base, eaddr cell, eaddr new_address) {
    term t = gc_cell(base, cell);
    term mark = t & GC_MARK;
    t &= ~GC_MARK;
    while (t & GC_THREAD) {
        eaddr referrer = t & GC_ADDRESS;
        term r = gc_cell(base, referrer);
        gc_cell(base, referrer) = (t & GC_TAG_MASK) | new_address | (r & GC_MARK);
        t = r & ~GC_MARK;
    }
    gc_cell(base, cell) = t | mark;
}

inline void gc_thread(eaddr referrer) { gc_thread(space_base, referrer); }
inline void gc_unthread(eaddr cell, eaddr new_address) { gc_unthread(space_base, cell, new_address); }

// Phases (gc_shunt.cpp, gc_mark.cpp, gc_slide.cpp). gc_shunt also links
// the unbound attributed variables of the collected heap, which
// gc_mark_trail takes.
void gc_shunt();
eaddr gc_take_attributed_list();
void gc_mark_trail();
void gc_mark_roots();
void gc_find_moving();
void gc_thread_roots();
void gc_slide();

#endif
