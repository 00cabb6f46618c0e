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

#include "engine/errors.h"


namespace {

inline void thread_if_heap(eaddr cell) {
    if (gc_moving_target(cell_at(cell))) gc_thread(cell);
}

// A root that kept its mark (several entries or views reach it) is
// threaded once, when its mark is taken off.
inline void thread_kept(eaddr cell) {
    if (!(cell_at(cell) & GC_MARK)) return;
    cell_at(cell) &= ~GC_MARK;
    thread_if_heap(cell);
}

void thread_trail(const worker* w) {
    gc_for_each_entry(gc_area.trail, w->tr, [](eaddr p, term t) {
        if (trail_is_value(t)) {
            eaddr m = compound_addr(cell_at(p));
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
        if (cell_at(frame) & GC_FIRST) return false;
        cell_at(frame) = (cell_at(frame) & ~GC_MARK) | GC_FIRST;
        return true;
    });
}

void clear_environment_flags(const worker* w, eaddr e, eaddr cp) {
    gc_walk_environments(w, e, cp, [](eaddr) {}, [](eaddr frame) {
        if (!(cell_at(frame) & GC_FIRST)) return false;
        cell_at(frame) &= ~GC_FIRST;
        return true;
    });
}

template <class F>
void for_each_view(const worker* w, F visit) {
    for (eaddr c = gc_area.pseudo; c != gc_area.bound && c < w->choice_end; c = gc_older(c)) visit(c);
}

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

// The garbage a collection may leave in the part that stays: a sixteenth
// of that part. Sliding costs what lies above the first cell that moves,
// so a few dead cells low in a large heap would otherwise move nearly all
// of it; left in place, they are filled (see settle_dead_wood) and found
// again by the next collection of their segment, which moves them once
// enough garbage has joined them.
constexpr uint32_t DEAD_WOOD_SHIFT = 4;

// A collected heap smaller than this slides in little time whatever moves:
// all its garbage is taken back.
constexpr eaddr DEAD_WOOD_MIN_BYTES = 1 << 20;

// The part that moves is at least a 64th of the collected heap, and
// reaches down further while it is at least a quarter garbage, even where
// the dead wood allowed would let it stay: the garbage of the newest terms,
// near the top, is taken back at little cost.
constexpr uint32_t MOVING_PART_SHIFT = 6;
constexpr uint32_t DENSE_GARBAGE_SHIFT = 2;

void gc_find_moving() {
    const eaddr heap = gc_area.heap, top = gc_area.top;
    const uint32_t cells = (top - heap) / 4, garbage = cells - gc_stats.marked;
    gc_area.moving = top;
    gc_area.dead_wood = garbage;
    gc_area.moving_found_by_slide = false;
    if (garbage == 0) return;
    // Garbage of a quarter of the heap or more leaves no place where the
    // part above is sparse (less than a quarter garbage) and the part below
    // thin (a sixteenth): all of it is taken back, and the backward pass,
    // which crosses it anyway, finds where it ends below.
    if (4 * garbage >= cells) {
        gc_area.moving = heap;
        gc_area.dead_wood = 0;
        gc_area.moving_found_by_slide = true;
        return;
    }
    // From the top down, counting the garbage above `down` (seen), to the
    // first place where the part above is large enough and not dense with
    // garbage and the garbage below is dead wood allowed; at the latest,
    // where all the garbage lies above.
    unsigned char* const base = space_base;
    eaddr down = top;
    uint32_t seen = 0;
    const eaddr least = ((top - heap) >> MOVING_PART_SHIFT) & ~3u;
    auto stays = [&](eaddr p) {
        bool sparse = top - p >= least && seen < (((top - p) / 4) >> DENSE_GARBAGE_SHIFT);
        return sparse && garbage - seen <= (((p - heap) / 4) >> DEAD_WOOD_SHIFT);
    };
    const bool dead_wood_allowed = top - heap >= DEAD_WOOD_MIN_BYTES;
    while (down > heap && !(dead_wood_allowed && stays(down))) {
        if (down - heap >= GC_BLOCK_BYTES) {
            // Eight plain cells: their garbage counted at once.
            const term* c = &gc_cell(base, down - GC_BLOCK_BYTES);
            if (!gc_block_has_box_header(c)) {
                uint32_t dead = 0;
                for (int i = 0; i < 8; i++) dead += ((c[i] >> 1) & 1) ^ 1;
                seen += dead;
                down -= GC_BLOCK_BYTES;
                // All the garbage above: what is left below is live.
                if (seen >= garbage) break;
                continue;
            }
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
            if (seen >= garbage) break;
        }
        // Below the lowest garbage cell everything is live: nothing to look at.
        if (seen >= garbage) break;
    }
    gc_area.moving = down;
    gc_area.dead_wood = garbage - seen;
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

namespace {

// The walk over the choicepoints newer than the bound, newest first, whose
// heap tops the backward pass replaces by new addresses: `h` is the top of
// the next one to settle, or 0 when none is left.
struct choice_walk {
    eaddr c, bound, end, h;
    choice_walk(const worker* w) : c(gc_area.pseudo), bound(gc_area.bound), end(w->choice_end) { load(); }
    void load() { h = c != bound && c < end ? choice_ptr(c)->h : 0; }
    // Every choicepoint whose heap top is at p or above gets next.
    void settle(eaddr p, eaddr next) {
        while (h && h >= p) {
            choice_ptr(c)->h = next;
            c = gc_older(c);
            load();
        }
    }
};

// After a block that fails its test the slide passes walk cell by cell
// over as many cells again as the last time, up to this: where the test
// keeps failing (a list built top down going forward, boxes and garbage
// mixed with live cells), it is made seldom.
constexpr eaddr GC_WALK_LIMIT = 16 * GC_BLOCK_BYTES;

// Bit operations alone, so that the block tests compile to vector code:
// whether a word points into [lo, lo + bytes) of the heap.
inline term points_into(term t, eaddr lo, eaddr bytes) {
    // Adding 2^30 leaves the sign bit clear for exactly the tags that point
    // into the global stack (0x0-0x3, 0xc-0xf) and keeps the address bits;
    // a word of any other tag becomes too large to fall in range.
    return term(((t + 0x40000000u) & (0x80000000u | GC_ADDRESS)) - lo < bytes);
}

// A box's last word: its header's shape, without the mark a header of a
// live box carries.
inline bool gc_is_trailer(term t) { return (t & (0xd0000000u | GC_BITS)) == 0x90000000u; }

// Eight cells at `at` that the backward pass only counts: all marked (so
// none is a box trailer, which never carries a mark, and none lies inside a
// box, whose trailer would be among them), none heading a chain of
// referrers, none pointing into the moving part at or below itself.
inline bool counted_only(const term* c, eaddr at, eaddr base, eaddr moving_bytes) {
    term all = GC_MARK, odd = 0;
    for (int i = 0; i < 8; i++) {
        term t = c[i];
        all &= t;
        odd |= (t & GC_THREAD) | (points_into(t, base, moving_bytes) & term((t & GC_ADDRESS) <= at + 4 * i));
    }
    return all && !odd;
}

// Eight cells none of which has a box header's shape or heads a chain of
// referrers.
inline bool nothing_threaded(const term* c) {
    term any = 0;
    for (int i = 0; i < 8; i++) any |= (gc_box_header_bit(c[i]) >> 31) | (c[i] & GC_THREAD);
    return !any;
}

// Where the backward pass found the lowest garbage cell, the cells below it
// were threaded on (by roots and by references from above) as if they
// moved: from `lowest` down, each learns that it stays. They do so before
// any of them is threaded onto a cell that moves: a cell above `lowest`
// that refers to one of them is part of that one's chain until then.
void settle_threads_below(eaddr lowest) {
    unsigned char* const cells = space_base;
    const eaddr heap = gc_area.heap;
    for (eaddr p = lowest; p > heap;) {
        if (p - heap >= GC_BLOCK_BYTES && nothing_threaded(&gc_cell(cells, p - GC_BLOCK_BYTES))) {
            p -= GC_BLOCK_BYTES;
            continue;
        }
        for (const eaddr end = p - heap > GC_BLOCK_BYTES ? p - GC_BLOCK_BYTES : heap; p > end;) {
            term t = gc_cell(cells, p - 4);
            if (gc_is_trailer(t)) p -= box_bytes(t) + 4;
            else p -= 4;
            if (gc_cell(cells, p) & GC_THREAD) gc_unthread(cells, p, p);
        }
    }
}

// Gives each marked cell of the moving part its new address, from the top
// down; see the file's opening. Returns the new address of the lowest.
eaddr slide_backward(const worker* w, eaddr next) {
    unsigned char* const cells = space_base;
    const eaddr base = gc_area.moving, top = gc_area.top, moving_bytes = top - base;
    auto cell = [cells](eaddr a) -> term& { return gc_cell(cells, a); };
    choice_walk choices(w);
    eaddr run_top = 0;  // the upper end of the garbage run being crossed, or 0
    eaddr walk = GC_BLOCK_BYTES;
    // The lowest cell of a garbage run that ends at a live cell or box.
    auto end_run = [&](eaddr low) {
        if (run_top) cell(low) = skip_header(run_top - low), run_top = 0;
    };
    // When the pass is to find the lowest garbage cell, the garbage cells
    // still to cross; the pass stops where the last run ends.
    uint32_t uncrossed = gc_area.moving_found_by_slide ? (top - base) / 4 - gc_stats.marked : 0;
    eaddr lowest = base;
    auto cross = [&](eaddr from, eaddr to) {
        if (!gc_area.moving_found_by_slide) return false;
        uncrossed -= (from - to) / 4;
        if (uncrossed) return false;
        lowest = to;
        return true;
    };
    for (eaddr p = top; p > base;) {
        choices.settle(p, next);
        // A choicepoint's top inside the block must be met cell by cell.
        if (p - base >= GC_BLOCK_BYTES && choices.h <= p - GC_BLOCK_BYTES &&
            counted_only(&cell(p - GC_BLOCK_BYTES), p - GC_BLOCK_BYTES, base, moving_bytes)) {
            end_run(p);
            next -= GC_BLOCK_BYTES;
            p -= GC_BLOCK_BYTES;
            walk = GC_BLOCK_BYTES;
            continue;
        }
        // Cell by cell down to the end of the walk, the base or the next
        // choicepoint's top, whichever comes first; jumps over garbage and
        // boxes may land below it.
        eaddr stop = p - base > walk ? p - walk : base;
        if (choices.h > stop && choices.h < p) stop = choices.h;
        if (walk < GC_WALK_LIMIT) walk *= 2;
        while (p > stop) {
            term t = cell(p - 4);
            if (gc_is_trailer(t)) {
                // A box trailer: the whole box is live when its header is marked.
                eaddr start = p - (box_bytes(t) + 4);
                if (cell(start) & GC_MARK) {
                    end_run(p);
                    next -= p - start;
                    gc_unthread(cells, start, next);
                } else {
                    if (!run_top) run_top = p;
                    if (cross(p, start)) goto crossed;
                }
                p = start;
                continue;
            }
            eaddr q = p - 4;
            if (!(t & GC_MARK)) {
                if (!run_top) run_top = p;
                eaddr from = p;
                p = q;
                // Garbage comes in long runs: cross it eight cells at a time.
                // Crossing a choicepoint's heap top this way is harmless, since
                // the new address (next) only changes at a marked cell.
                while (p >= base + GC_BLOCK_BYTES && plain_garbage(p - GC_BLOCK_BYTES)) p -= GC_BLOCK_BYTES;
                if (cross(from, p)) goto crossed;
                continue;
            }
            end_run(p);
            p = q;
            next -= 4;
            if (t & GC_THREAD) gc_unthread(cells, q, next), t = cell(q);
            // A reference into the moving part at or below the cell (any
            // other word becomes too large).
            eaddr target = (t + 0x40000000u) & (0x80000000u | GC_ADDRESS);
            if (target - base > q - base) continue;
            if (target < q) gc_thread(cells, q);
            else cell(q) = (t & (GC_TAG_MASK | GC_BITS)) | next;
        }
    }
    lowest = base;
crossed:
    // A last jump over garbage or a dead box may land on the lowest cell
    // that moves itself: the choicepoints whose heap tops it crossed get
    // the top of what stays.
    gc_area.moving = lowest;
    choices.settle(lowest + 1, next);
    if (run_top) cell(lowest) = skip_header(run_top - lowest);
    if (gc_area.moving_found_by_slide) settle_threads_below(lowest);
    return next;
}

// A dead cell that can stay as it is among the cells that stay: a small
// integer or an atom, which no pass reads as a reference or as the start
// of a structure.
inline bool gc_inert(term t) { return (t >> 28) == 0x8 || (t & 0xfff00000u) == TAG_ATOM; }

// What eight cells that stay hold, in one test: GC_BOX_SHAPE when one of
// them has a box header's shape, GC_MARK when one is dead.
constexpr term GC_BOX_SHAPE = 0x80000000u;
inline term block_kind(const term* c) {
    term any = 0;
    for (int i = 0; i < 8; i++) any |= (gc_box_header_bit(c[i]) & GC_BOX_SHAPE) | (~c[i] & GC_MARK);
    return any;
}

// Whether any of eight plain cells is dead and not inert: bit operations
// alone, so that the test compiles to vector code.
inline bool gc_block_needs_filler(const term* c) {
    term mend = 0;
    for (int i = 0; i < 8; i++) {
        term t = c[i];
        term inert = term((t >> 28) == 0x8) | term((t & 0xfff00000u) == TAG_ATOM);
        mend |= ~t & GC_MARK & (inert - 1);
    }
    return mend != 0;
}

// The cells that stay: their marks go, and those pointing into the moving
// part are threaded, to learn the new address below. Garbage left among
// them (dead wood) that is not inert already becomes a small integer, so
// that no pass reads it as a reference, and no filler needs care at a
// choicepoint's heap top; dead boxes stay as they are. Blocks of plain
// cells are settled at once and looked at one by one only when one of
// them must be threaded. When nothing moves (the common case of a heap
// that is all live) there is nothing to look for.
template <bool Threading>
void settle_staying_cells() {
    unsigned char* const cells = space_base;
    const eaddr base = gc_area.moving, moving_bytes = gc_area.top - base;
    auto threaded = [base, moving_bytes](term t) { return Threading ? points_into(t, base, moving_bytes) : 0; };
    auto settled = [](term t) { return t & GC_MARK ? t & ~GC_MARK : gc_inert(t) ? t : make_small(0); };
    for (eaddr p = gc_area.heap; p < base;) {
        term* block = &gc_cell(cells, p);
        term kind = base - p >= GC_BLOCK_BYTES ? block_kind(block) : GC_BOX_SHAPE;
        if (!(kind & GC_BOX_SHAPE)) {
            term any = 0;
            if ((kind & GC_MARK) && gc_block_needs_filler(block)) {
                for (int i = 0; i < 8; i++) block[i] = settled(block[i]), any |= threaded(block[i]);
            } else {
                for (int i = 0; i < 8; i++) {
                    term t = block[i] & ~GC_MARK;
                    block[i] = t;
                    any |= threaded(t);
                }
            }
            for (int i = 0; any && i < 8; i++)
                if (threaded(block[i])) gc_thread(cells, p + 4 * i);
            p += GC_BLOCK_BYTES;
            continue;
        }
        for (const eaddr end = p + GC_BLOCK_BYTES; p < base && p < end;) {
            term t = gc_cell(cells, p);
            if (is_box_header(t)) {
                gc_cell(cells, p) = t & ~GC_MARK;
                p += box_bytes(t) + 4;
                continue;
            }
            t = settled(t);
            gc_cell(cells, p) = t;
            if (threaded(t)) gc_thread(cells, p);
            p += 4;
        }
    }
}

// A reference upwards reaches at most this far past its cell for the
// forward pass to settle it at once: when every cell from the referrer up
// to its target is marked and plain, the target moves down by the same
// distance as the referrer. A list built top down (each tail pointing to
// the next pair) and the first argument of a tree built top down take this
// way instead of threading.
constexpr eaddr GC_NEAR_BYTES = 32;

// Whether the cells strictly between `from` and `to` are all marked and
// none has a box header's shape: cells that move with `from`.
inline bool moves_along(unsigned char* cells, eaddr from, eaddr to) {
    for (eaddr a = from + 4; a < to; a += 4) {
        term t = gc_cell(cells, a);
        if (!(t & GC_MARK) || (gc_box_header_bit(t) >> 31)) return false;
    }
    return true;
}

// Eight cells at `at` that the forward pass copies at once: all marked,
// none a box header or the head of a chain of referrers, none pointing into
// the moving part above the first cell after the block. Sets near[i] to all
// ones where the cell points upwards no further than that: those move with
// their targets (the first cell after the block is marked, being a target).
inline bool copied_whole(const term* c, eaddr at, eaddr top, term near[8]) {
    term all = GC_MARK, odd = 0;
    for (int i = 0; i < 8; i++) {
        term t = c[i];
        eaddr above = at + 4 * i + 4;
        term up = points_into(t, above, top - above);
        term close = up & points_into(t, above, at + GC_BLOCK_BYTES + 4 - above);
        near[i] = 0 - close;
        all &= t;
        odd |= (t & GC_THREAD) | (gc_box_header_bit(t) >> 31) | (up & ~close);
    }
    return all && !odd;
}

// Settles the references that point upwards and moves the marked cells of
// the moving part down. Gives the new heap top.
eaddr slide_forward() {
    unsigned char* const cells = space_base;
    const eaddr top = gc_area.top;
    auto cell = [cells](eaddr a) -> term& { return gc_cell(cells, a); };
    eaddr to = gc_area.moving;
    eaddr walk = GC_BLOCK_BYTES;
    for (eaddr p = to; p < top;) {
        term near[8];
        if (top - p >= GC_BLOCK_BYTES && copied_whole(&cell(p), p, top, near)) {
            // to is below p: read the block before writing it.
            const term distance = p - to;
            term block[8];
            for (int i = 0; i < 8; i++) block[i] = (cell(p + 4 * i) & ~GC_MARK) - (near[i] & distance);
            for (int i = 0; i < 8; i++) cell(to + 4 * i) = block[i];
            to += GC_BLOCK_BYTES;
            p += GC_BLOCK_BYTES;
            walk = GC_BLOCK_BYTES;
            continue;
        }
        const eaddr stop = top - p > walk ? p + walk : top;
        if (walk < GC_WALK_LIMIT) walk *= 2;
        while (p < stop) {
            term t = cell(p);
            if (!(t & GC_MARK)) {
                // A skip header over a run of garbage.
                p += box_bytes(t) + 4;
                continue;
            }
            if (t & GC_THREAD) gc_unthread(cells, p, to), t = cell(p);
            t &= ~GC_MARK;
            if ((t & 0xd0000000u) == 0x90000000u) {
                // Word by word upwards (to is below p): most boxes are floats
                // of four words, too short for a call to memmove.
                const eaddr end_box = p + box_bytes(t) + 4;
                cell(to) = t;
                for (p += 4, to += 4; p < end_box; p += 4, to += 4) cell(to) = cell(p);
                continue;
            }
            cell(to) = t;
            if (points_into(t, p + 4, top - (p + 4))) {
                eaddr target = t & GC_ADDRESS;
                if (target - p <= GC_NEAR_BYTES && moves_along(cells, p, target)) cell(to) = t - (p - to);
                else gc_thread(cells, to);
            }
            to += 4;
            p += 4;
        }
    }
    return to;
}

}  // namespace

void gc_slide() {
    worker* w = engine_worker;
    const uint32_t garbage = (gc_area.top - gc_area.heap) / 4 - gc_stats.marked;
    eaddr next = slide_backward(w, gc_area.top - 4 * (garbage - gc_area.dead_wood));
    if (next != gc_area.moving) fatal_error("GC: marked cells miscounted");
    const bool moves = gc_area.moving < gc_area.top;
    if (moves) settle_staying_cells<true>();
    else settle_staying_cells<false>();
    w->h = moves ? slide_forward() : gc_area.moving;
}
