// Trail tidying and compaction: the trail phases of a collection, which the
// growth of the trail/choicepoint block and of the local stack also run
// before they grow.
//
// The trail is read from its top down, since only an entry's top word says
// what it is; a cleared word is 0.
#include "engine/gc.h"
#include "engine/gc_region.h"

#include "engine/stacks.h"

gc_region gc_area;

void gc_enter_region(worker* w) {
    choicepoint* pseudo = build_pseudo_choicepoint(w);
    pseudo->tr = w->tr;
    choicepoint* bound = choice_ptr(w->gc_choicepoint);
    gc_area.bound = w->gc_choicepoint;
    gc_area.pseudo = space_addr(pseudo);
    gc_area.heap = bound->h;
    gc_area.top = w->h;
    gc_area.local = bound->local_top;
    gc_area.trail = bound->tr & ~3u;
}

namespace {

// A choicepoint's time: its saved trail top as a word offset from the
// trail's start, the form a $mutable stamp takes.
inline term choice_time(const worker* w, eaddr c) {
    return make_small(int32_t((gc_trail_top(c) - w->trail_start) / 4));
}

void clear_words(eaddr p, unsigned n) {
    for (unsigned i = 0; i < n; i++) cell_at(p + 4 * i) = 0;
}

// The entries pushed after choicepoint c, from top down to floor, judged
// against c's saved tops. *wakes counts the pending wake-ups still to skip.
void tidy_segment(worker* w, eaddr c, eaddr floor, eaddr top, uint32_t* wakes) {
    const choicepoint* cp = choice_ptr(c);
    term time = choice_time(w, c);
    gc_for_each_entry(floor, top, [cp, time, wakes](eaddr p, term t) {
        if (trail_is_undo(t)) return;
        if (trail_is_value(t)) {
            eaddr m = compound_addr(cell_at(p));
            cell_at(m + 8) = t;
            // An older entry of the same choicepoint restores an earlier
            // value; a mutable newer than c needs no entry at all.
            if (!(t < time && m < cp->h)) clear_words(p, 3);
            return;
        }
        if (is_attr_ref(t) && *wakes > 0) {
            --*wakes;
            return;
        }
        eaddr a = ref_addr(t);
        if (is_local_ref(t) ? a >= cp->local_top : a >= cp->h) cell_at(p) = 0;
    });
}

}  // namespace

void gc_tidy_trail() {
    worker* w = engine_worker;
    gc_enter_region(w);
    uint32_t wakes = w->wake_count;
    eaddr top = w->tr;
    for (eaddr c = w->b; c < w->choice_end; c = gc_older(c)) {
        eaddr floor = gc_trail_top(c);
        if (floor < gc_area.trail) floor = gc_area.trail;
        tidy_segment(w, c, floor, top, &wakes);
        if (c == gc_area.bound) break;
        top = floor;
    }
    w->hb = choice_ptr(w->b)->h;
    w->hb_local = choice_ptr(w->b)->local_top;
}

void gc_compact_trail(bool marker) {
    worker* w = engine_worker;
    eaddr floor = gc_area.trail;
    // Down the trail: count the cleared words and flag the first word of
    // every $mutable entry (bit 0 of its structure pointer), so that the
    // slide, which goes upwards, knows where the entries begin.
    uint32_t cleared = 0;
    for (eaddr p = w->tr; p > floor;) {
        p -= 4;
        term t = cell_at(p);
        if (t == 0) {
            cleared++;
        } else if (trail_is_value(t)) {
            p -= 8;
            cell_at(p) |= GC_FIRST;
        }
    }
    // Each choicepoint above the bound learns its new trail top: its old one
    // less the cleared words below it.
    uint32_t above = 0;
    eaddr scan = w->tr;
    for (eaddr c = w->b; c < w->choice_end && c != gc_area.bound; c = gc_older(c)) {
        choicepoint* cp = choice_ptr(c);
        eaddr t = cp->tr & ~3u;
        for (; scan > t && scan > floor; scan -= 4)
            if (cell_at(scan - 4) == 0) above++;
        if (t >= floor) t -= 4 * (cleared - above);
        cp->tr = t | (cp->tr & 3u) | (marker ? 1u : 0u);
    }
    // Up the trail: slide the kept words down. A $mutable entry, met oldest
    // first, takes the mutable's current stamp as its old stamp, and the
    // mutable its new position, so the stamp chains follow the new places.
    eaddr to = floor;
    for (eaddr p = floor; p < w->tr; p += 4) {
        term t = cell_at(p);
        if (t == 0) continue;
        if (is_struct(t) && (t & GC_FIRST)) {
            term md = t & ~GC_FIRST;
            eaddr stamp = compound_addr(md) + 8;
            term old_value = cell_at(p + 4);
            term current = cell_at(stamp);
            cell_at(to) = md;
            cell_at(to + 4) = old_value;
            cell_at(to + 8) = current & ~GC_BITS;
            cell_at(stamp) = make_small(int32_t((to - w->trail_start) / 4)) | (current & GC_MARK);
            to += 12;
            p += 8;
            continue;
        }
        cell_at(to) = t;
        to += 4;
    }
    w->tr = to;
}
