// Compaction of the collected heap: every reference into the part that
// moves is threaded onto its target, then two passes slide the marked
// cells down in order. The live cells below the first garbage cell stay
// where they are, so references to them need no threading and the
// backward pass stops there.
// The backward pass gives each marked cell its new address, settles the
// referrers threaded so far (those outside the heap and those above the
// cell) and threads the cell onto what it points to below; the forward
// pass settles the references that point upwards and moves the cells.
// Boxes move whole; runs of garbage get a skip header (the shape of a box
// header) so that the forward pass jumps them.
#include "engine/gc.h"
#include "engine/gc_region.h"

#include "engine/atoms.h"
#include "engine/errors.h"

#include <cstring>

namespace {

inline term& C(eaddr a) { return cell_at(a); }

inline void thread_if_heap(eaddr cell) {
    if (gc_moving_target(C(cell))) gc_thread(cell);
}

// A root that kept its mark (several entries or views reach it) is
// threaded once, when its mark is taken off.
inline void thread_kept(eaddr cell) {
    if (!(C(cell) & GC_MARK)) return;
    C(cell) &= ~GC_MARK;
    thread_if_heap(cell);
}

void thread_trail(const worker* w) {
    gc_for_each_entry(gc_area.trail, w->tr, [](eaddr p, term t) {
        if (trail_is_value(t)) {
            eaddr m = compound_addr(C(p));
            if (gc_in_heap(m)) thread_if_heap(p);
            else thread_kept(m + 4);
            thread_if_heap(p + 4);
            return;
        }
        if (trail_is_undo(t)) {
            thread_if_heap(p);
            return;
        }
        eaddr a = ref_addr(t);
        if (!is_local_ref(t) && gc_in_heap(a)) thread_if_heap(p);
        else if (is_local_ref(t) ? a < gc_area.local : a < gc_area.heap) thread_kept(a);
    });
}

// The same walks as marking's: the first visit of a frame turns its mark
// into GC_FIRST, so that a later view stops there too; a last walk clears it.
void thread_environments(const worker* w, eaddr e, eaddr cp) {
    gc_walk_environments(w, e, cp, thread_kept, [](eaddr frame) {
        if (C(frame) & GC_FIRST) return false;
        C(frame) = (C(frame) & ~GC_MARK) | GC_FIRST;
        return true;
    });
}

void clear_environment_flags(const worker* w, eaddr e, eaddr cp) {
    gc_walk_environments(w, e, cp, [](eaddr) {}, [](eaddr frame) {
        if (!(C(frame) & GC_FIRST)) return false;
        C(frame) &= ~GC_FIRST;
        return true;
    });
}

template <class F>
void for_each_view(const worker* w, F visit) {
    for (eaddr c = gc_area.pseudo; c != gc_area.bound && c < w->choice_end; c = gc_older(c)) visit(c);
}

// The functor words of the BDD nodes, which the slide counts.
struct bdd_functors {
    term pos, neg;
    bdd_functors() : pos(functor_word(atom_const(A_BDD_POS), 3)), neg(functor_word(atom_const(A_BDD_NEG), 3)) {}
    bool has(term f) const { return f == pos || f == neg; }
};

// Eight cells none of which is marked or could end a box (a box header's
// shape: tag 0x9 or 0xb, the box bit set).
inline bool plain_garbage(eaddr a) {
    const term* c = space_ptr<term>(a);
    term any = 0;
    for (int i = 0; i < 8; i++) any |= (c[i] & GC_MARK) | ((c[i] & 0xd0000000u) == 0x90000000u);
    return any == 0;
}

// Eight plain cells, all marked.
inline bool all_marked(const term* c) {
    term all = GC_MARK, box = 0;
    for (int i = 0; i < 8; i++) {
        all &= c[i];
        box |= gc_box_header_bit(c[i]);
    }
    return all && !(box >> 31);
}

// A garbage run of the given bytes read as a box: header, payload, trailer.
inline term skip_header(uint32_t bytes) { return 0xb0000000u + (bytes - 4); }

}  // namespace

void gc_find_moving() {
    const eaddr heap = gc_area.heap, top = gc_area.top;
    const uint32_t garbage = (top - heap) / 4 - gc_stats.marked;
    // Everything marked: nothing moves, and there is no need to look.
    if (garbage == 0) {
        gc_area.moving = top;
        return;
    }
    // The first cell that moves is the first unmarked one from below, and
    // the last of the garbage cells met from above: look from both ends at
    // once, a block at a time, so that the cost is twice the shorter way
    // (garbage lies mostly near the top, where the newest terms are).
    unsigned char* const base = space_base;
    eaddr up = heap;     // every cell below is marked
    eaddr down = top;    // the cells from here up hold `seen` garbage cells
    uint32_t seen = 0;
    // Neither end passes the lowest garbage cell, so that the blocks read
    // stay inside the heap; the bounds only guard against a wrong count.
    while (up < top && down > heap) {
        if (top - up >= GC_BLOCK_BYTES && all_marked(&gc_cell(base, up))) {
            up += GC_BLOCK_BYTES;
        } else {
            for (const eaddr end = up + GC_BLOCK_BYTES; up < end && up < top;) {
                term t = gc_cell(base, up);
                if (!(t & GC_MARK)) {
                    gc_area.moving = up;
                    return;
                }
                up += is_box_header(t) ? box_bytes(t) + 4 : 4;
            }
        }
        if (down - heap >= GC_BLOCK_BYTES && all_marked(&gc_cell(base, down - GC_BLOCK_BYTES))) {
            down -= GC_BLOCK_BYTES;
            continue;
        }
        for (const eaddr end = down - GC_BLOCK_BYTES; down > end && down > heap;) {
            term t = gc_cell(base, down - 4);
            if (is_box_header(t) && !(t & GC_BITS)) {
                // A box trailer: the box is garbage when its header is unmarked.
                eaddr start = down - (box_bytes(t) + 4);
                if (!(gc_cell(base, start) & GC_MARK)) seen += (down - start) / 4;
                down = start;
            } else {
                seen += !(t & GC_MARK);
                down -= 4;
            }
            if (seen >= garbage) {
                gc_area.moving = down;
                return;
            }
        }
    }
    gc_area.moving = up < top ? up : top;
}

void gc_thread_roots() {
    worker* w = engine_worker;
    thread_trail(w);
    for_each_view(w, [w](eaddr c) { thread_environments(w, choice_ptr(c)->e, choice_ptr(c)->cp); });
    for_each_view(w, [w](eaddr c) { clear_environment_flags(w, choice_ptr(c)->e, choice_ptr(c)->cp); });
    term* refs = space_ptr_or_null<term>(w->ref_array);
    for (uint32_t i = 0; refs && i < w->ref_count; i++) thread_if_heap(space_addr(&refs[i]));
    for_each_view(w, [](eaddr c) {
        term* regs = choice_regs(choice_ptr(c));
        for (unsigned i = 0, n = gc_saved_registers(c); i < n; i++) thread_if_heap(space_addr(&regs[i]));
    });
}

void gc_slide() {
    worker* w = engine_worker;
    const eaddr base = gc_area.moving, top = gc_area.top;
    eaddr next = gc_area.heap + 4 * gc_stats.marked;
    eaddr c = gc_area.pseudo;
    eaddr run_top = 0;  // the upper end of the garbage run being crossed, or 0
    for (eaddr p = top; p > base;) {
        for (; c != gc_area.bound && c < w->choice_end && choice_ptr(c)->h >= p; c = gc_older(c))
            choice_ptr(c)->h = next;
        term t = C(p - 4);
        if (is_box_header(t) && !(t & GC_BITS)) {
            // A box trailer: the whole box is live when its header is marked.
            uint32_t bytes = box_bytes(t) + 4;
            eaddr start = p - bytes;
            if (C(start) & GC_MARK) {
                if (run_top) C(p) = skip_header(run_top - p), run_top = 0;
                next -= bytes;
                gc_unthread(start, next);
            } else if (!run_top) {
                run_top = p;
            }
            p = start;
            continue;
        }
        eaddr q = p - 4;
        p = q;
        if (!(t & GC_MARK)) {
            if (!run_top) run_top = q + 4;
            // Garbage comes in long runs: cross it eight cells at a time.
            // Crossing a choicepoint's heap top this way is harmless, since
            // the new address (next) only changes at a marked cell.
            while (p >= base + 32 && plain_garbage(p - 32)) p -= 32;
            continue;
        }
        if (run_top) C(q + 4) = skip_header(run_top - (q + 4)), run_top = 0;
        next -= 4;
        if (t & GC_THREAD) gc_unthread(q, next);
        t = C(q);
        eaddr target = gc_moving_target(t);
        if (!target) continue;
        if (target < q) gc_thread(q);
        else if (target == q) C(q) = (t & (GC_TAG_MASK | GC_BITS)) | next;
    }
    // A last jump over garbage or a dead box may land on base itself: the
    // choicepoints whose heap tops it crossed get the top of what stays.
    for (; c != gc_area.bound && c < w->choice_end && choice_ptr(c)->h > base; c = gc_older(c))
        choice_ptr(c)->h = next;
    if (run_top) C(base) = skip_header(run_top - base);
    if (next != base) fatal_error("GC: marked cells miscounted");

    // The cells that stay: their marks go, and those pointing into the
    // moving part are threaded, to learn the new address below. Blocks of
    // plain cells are cleared at once and looked at one by one only when
    // one of them is a BDD node or must be threaded.
    unsigned char* const cells = space_base;
    const bdd_functors bdd;
    const eaddr moving_bytes = top - base;
    // Bit operations alone, so that the block loop below compiles to vector
    // code.
    auto moving = [base, moving_bytes](term t) {
        return term(points_to_global(t)) & term((t & GC_ADDRESS) - base < moving_bytes);
    };
    uint32_t bdd_nodes = 0;
    for (eaddr p = gc_area.heap; p < base;) {
        term* block = &gc_cell(cells, p);
        if (base - p >= GC_BLOCK_BYTES && !gc_block_has_box_header(block)) {
            term special = 0;
            for (int i = 0; i < 8; i++) {
                term t = block[i] & ~GC_MARK;
                block[i] = t;
                special |= term(t == bdd.pos) | term(t == bdd.neg) | moving(t);
            }
            for (int i = 0; special && i < 8; i++) {
                bdd_nodes += bdd.has(block[i]);
                if (moving(block[i])) gc_thread(p + 4 * i);
            }
            p += GC_BLOCK_BYTES;
            continue;
        }
        for (const eaddr end = p + GC_BLOCK_BYTES; p < base && p < end;) {
            term t = gc_cell(cells, p) & ~GC_MARK;
            gc_cell(cells, p) = t;
            if (is_box_header(t)) {
                p += box_bytes(t) + 4;
                continue;
            }
            bdd_nodes += bdd.has(t);
            if (moving(t)) gc_thread(p);
            p += 4;
        }
    }
    gc_stats.bdd_nodes += bdd_nodes;
    eaddr to = base;
    for (eaddr p = base; p < top;) {
        term t = C(p);
        if (!(t & GC_MARK)) {
            p += box_bytes(t) + 4;
            continue;
        }
        if (t & GC_THREAD) gc_unthread(p, to);
        t = C(p) & ~GC_MARK;
        if (is_box_header(t)) {
            uint32_t bytes = box_bytes(t) + 4;
            C(to) = t;
            if (to != p) memmove(space_ptr(to + 4), space_ptr(p + 4), bytes - 4);
            to += bytes;
            p += bytes;
            continue;
        }
        C(to) = t;
        if (bdd.has(t)) gc_stats.bdd_nodes++;
        eaddr target = gc_moving_target(t);
        if (target > p) gc_thread(to);
        to += 4;
        p += 4;
    }
    w->h = to;
}
