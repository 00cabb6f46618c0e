// The environment sweep: the part of the local stack above the bound keeps
// only the environments some computation can still return to, and those
// slide down in order with their layout unchanged.
//
// An environment is live when it lies on the continuation chain of the
// current state or of a choicepoint above the bound. Its words run from
// its header {continuation environment, continuation code} to the next
// header, since the slots past a view's live size may be live in another
// view. Everything else is dead: the frames a cut or a deallocation below a
// choicepoint left behind.
#include "engine/gc.h"
#include "engine/gc_region.h"

namespace {

// A dead word while the sweep runs. No live word has both low bits set:
// terms have neither, a continuation address (halfword aligned) at most
// bit 1, and a word threaded on by its referrers only bit 0.
constexpr term DEAD = GC_BITS;

constexpr eaddr ADDRESS_LIMIT = 0x10000000;

inline bool in_local_area(const worker* w, term a) { return a < ADDRESS_LIMIT && a >= w->local_start && a < w->local_end; }

// A header's first word is a plain address inside the local stack (no term
// has that form), its second a code address outside it.
inline bool header_at(const worker* w, eaddr p) {
    term ce = cell_at(p) & ~GC_BITS, cp = cell_at(p + 4);
    return in_local_area(w, ce) && cp < ADDRESS_LIMIT && !in_local_area(w, cp);
}

inline bool in_region(const worker* w, eaddr a) { return a >= gc_area.local && a < w->local_top; }

template <class F>
void for_each_view(const worker* w, F visit) {
    for (eaddr c = gc_area.pseudo;; c = gc_older(c)) {
        visit(c);
        if (c == gc_area.bound || c >= w->choice_end) return;
    }
}

// Marks the first word of every live environment in the region.
void mark_live_environments(const worker* w) {
    for_each_view(w, [w](eaddr c) {
        for (eaddr e = choice_ptr(c)->e; in_region(w, e) && !(cell_at(e) & GC_MARK); e = cell_at(e) & ~GC_BITS) cell_at(e) |= GC_MARK;
    });
}

// Turns every word of a dead environment (and the words before the first
// header) into DEAD, and takes the header marks off. A plain local address
// left in a live frame's spare slots could later pass for a header: it is
// cleared, since no live slot holds one. Gives the count of live words.
uint32_t clear_dead_words(const worker* w) {
    uint32_t live = 0;
    bool alive = false;
    for (eaddr p = gc_area.local; p < w->local_top;) {
        if (p + 4 < w->local_top && header_at(w, p)) {
            alive = (cell_at(p) & GC_MARK) != 0;
            if (alive) {
                cell_at(p) &= ~GC_MARK;
                live += 2;
                p += 8;
                continue;
            }
        }
        if (alive) {
            if (in_local_area(w, cell_at(p))) cell_at(p) = 0;
            live++;
        } else {
            cell_at(p) = DEAD;
        }
        p += 4;
    }
    return live;
}

// A word from outside the local stack that names a cell of the region is
// threaded onto it; one naming a dead word is left alone (trail entries of
// dead variables are dropped instead, by the caller).
inline bool thread_outside(const worker* w, eaddr referrer, eaddr target) {
    if (!in_region(w, target)) return true;
    if (cell_at(target) == DEAD) return false;
    gc_thread(referrer);
    return true;
}

void thread_outside_references(worker* w) {
    // Only variable entries hold local references; a dead variable's entry
    // is cleared, as backtracking to it would reset nothing anyone sees.
    for (eaddr p = w->trail_start; p < w->tr; p += 4) {
        term t = cell_at(p);
        if (is_local_ref(t) && !thread_outside(w, p, ref_addr(t))) cell_at(p) = 0;
    }
    term* refs = space_ptr_or_null<term>(w->ref_array);
    for (uint32_t i = 0; refs && i < w->ref_count; i++)
        if (is_local_ref(refs[i])) thread_outside(w, space_addr(&refs[i]), ref_addr(refs[i]));
    for_each_view(w, [w](eaddr c) {
        if (c == gc_area.bound) return;
        choicepoint* cp = choice_ptr(c);
        thread_outside(w, space_addr(&cp->e), cp->e);
        term* regs = choice_regs(cp);
        for (unsigned i = 0, n = gc_saved_registers(c); i < n; i++)
            if (is_local_ref(regs[i])) thread_outside(w, space_addr(&regs[i]), ref_addr(regs[i]));
    });
}

// Down from local_top: each live word learns its new address (the live
// words will fill the region from its bottom in the same order), settles
// the referrers threaded on it, and threads its own reference, which points
// lower: a header's continuation link or a slot's older variable. Each
// choicepoint's local top becomes the new top of its segment.
void assign_addresses(worker* w, uint32_t words, uint32_t live) {
    eaddr next = gc_area.local + 4 * live;
    eaddr c = gc_area.pseudo;
    for (eaddr p = gc_area.local + 4 * words; p > gc_area.local; p -= 4) {
        for (; c != gc_area.bound && c < w->choice_end && choice_ptr(c)->local_top >= p; c = gc_older(c))
            choice_ptr(c)->local_top = next;
        eaddr q = p - 4;
        if (cell_at(q) == DEAD) continue;
        next -= 4;
        if (cell_at(q) & GC_THREAD) gc_unthread(q, next);
        term t = cell_at(q);
        eaddr target;
        if (in_local_area(w, t)) target = t;
        else if (is_local_ref(t)) target = ref_addr(t);
        else continue;
        if (target == q) cell_at(q) = local_ref(next);
        else if (target >= gc_area.local && target < q && cell_at(target) != DEAD) gc_thread(q);
    }
    for (; c != gc_area.bound && c < w->choice_end; c = gc_older(c)) choice_ptr(c)->local_top = next;
}

void move_live_words(worker* w) {
    eaddr to = gc_area.local;
    for (eaddr p = gc_area.local; p < w->local_top; p += 4) {
        term t = cell_at(p);
        if (t == DEAD) continue;
        cell_at(to) = t;
        to += 4;
    }
    const choicepoint* pseudo = choice_ptr(gc_area.pseudo);
    w->local_top = pseudo->local_top;
    w->e = pseudo->e;
}

}  // namespace

uint32_t gc_sweep_environments() {
    worker* w = engine_worker;
    const choicepoint* b = choice_ptr(w->b);
    // Not while a caller works beyond the current choicepoint or keeps
    // entries on the undo stack: both hold positions that must stay put.
    if (w->hb_local != b->local_top || w->undo_index != -6) return 0;
    mark_live_environments(w);
    uint32_t live = clear_dead_words(w);
    uint32_t words = (w->local_top - gc_area.local + 3) / 4;
    uint32_t dead = words - live;
    if (dead == 0) return 0;
    thread_outside_references(w);
    assign_addresses(w, words, live);
    move_live_words(w);
    w->hb = b->h;
    w->hb_local = b->local_top;
    return dead;
}
