// Growth of the three stack areas and the relocation of every pointer into
// a moved area; the room request of C code; the usage built-ins.
//
// A word is relocated only when its tag says it points into the moved area
// and its address lies inside the area's old bounds, so sentinels (0) and
// pointers to boxes outside the stacks keep their values.
#include "engine/run_clocks.h"
#include "engine/stack_areas.h"
#include "engine/block_alloc.h"
#include "engine/stacks.h"

#include "engine/gc.h"
#include "engine/hooks.h"

#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/code_cells.h"
#include "engine/errors.h"
#include "engine/events.h"
#include "engine/heap_verifier.h"
#include "engine/memory_error.h"
#include "engine/space.h"
#include "engine/terminal.h"
#include "engine/torture.h"
#include "engine/unify.h"

#include <cstring>

// The current state laid out as a choicepoint in the six free words below b,
// so that walks over the choicepoints also see the live registers.
choicepoint* build_pseudo_choicepoint(worker* w) {
    choicepoint* c = choice_ptr(w->b - eaddr(sizeof(choicepoint)));
    c->alternative = find_fail_node();
    c->local_top = w->local_top;
    c->h = w->h;
    c->e = w->e;
    c->cp = w->cp;
    return c;
}

namespace {

constexpr uint32_t ADDRESS_LIMIT = 0x10000000;

void charge_shift_time(int64_t started) {
    int64_t ms = engine_cpu_ms() - started;
    shift_time += uint32_t(ms);
    runtime_start += ms;
    runtime_last += ms;
}

struct moved_range {
    eaddr lo, hi;  // old bounds
    int32_t d;
};

inline bool inside(eaddr a, eaddr lo, eaddr hi) { return a >= lo && a < hi; }

inline void relocate_global_word(term* p, const moved_range& r) {
    term t = *p;
    if (points_to_global(t) && inside(t & ADDR_MASK, r.lo, r.hi)) *p = t + uint32_t(r.d);
}

inline void relocate_local_word(term* p, const moved_range& r) {
    term t = *p;
    if (is_local_ref(t) && inside(t & ADDR_MASK, r.lo, r.hi)) *p = t + uint32_t(r.d);
}

// A stored frame size below the fixed part would stop the walk from
// advancing: end it there.
inline eaddr older_choice(eaddr c) {
    int16_t size = space_ptr<try_node>(choice_ptr(c)->alternative)->frame_size;
    return size >= int16_t(sizeof(choicepoint)) ? c + eaddr(size) : 0;
}

inline unsigned saved_registers(eaddr c) {
    int16_t size = space_ptr<try_node>(choice_ptr(c)->alternative)->frame_size;
    return size > int16_t(sizeof(choicepoint)) ? unsigned(size - sizeof(choicepoint)) / 4 : 0;
}

void refresh_choice_copies(worker* w) {
    w->hb = choice_ptr(w->b)->h;
    w->hb_local = choice_ptr(w->b)->local_top;
}

void relocate_term_refs(worker* w, const moved_range& r, bool global) {
    term* refs = space_ptr_or_null<term>(w->ref_array);
    if (!refs) return;
    for (uint32_t i = 0; i < w->ref_count; i++) {
        if (global) relocate_global_word(&refs[i], r);
        else relocate_local_word(&refs[i], r);
    }
}

void relocate_trail(worker* w, const moved_range& r, bool global) {
    for (eaddr p = w->trail_start; p < w->tr; p += 4) {
        if (global) relocate_global_word(space_ptr<term>(p), r);
        else relocate_local_word(space_ptr<term>(p), r);
    }
}

// {continuation environment, continuation code}: both plain addresses, the
// first inside the local stack, the second (code) outside it.
inline bool environment_header(eaddr p, eaddr lo, eaddr hi) {
    term ce = cell_at(p), cp = cell_at(p + 4);
    return ce < ADDRESS_LIMIT && inside(ce, lo, hi) && cp < ADDRESS_LIMIT && !inside(cp, lo, hi);
}

void relocate_heap(worker* w, const moved_range& r) {
    choicepoint* pseudo = build_pseudo_choicepoint(w);
    w->h += r.d;
    pseudo->h = w->h;
    relocate_term_refs(w, r, true);
    for (eaddr p = w->heap_start + r.d; p < w->h;) {
        term t = cell_at(p);
        if (t & BOX_BIT) {
            p += box_bytes(t) + 4;
            continue;
        }
        relocate_global_word(space_ptr<term>(p), r);
        p += 4;
    }
    relocate_trail(w, r, true);
    for (eaddr p = w->local_start + 8; p < w->local_top;) {
        if (p + 4 < w->local_top && environment_header(p, w->local_start, w->local_end)) {
            p += 8;
            continue;
        }
        relocate_global_word(space_ptr<term>(p), r);
        p += 4;
    }
    for (eaddr c = w->b; c && c < w->choice_end; c = older_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        cp->h += r.d;
        term* regs = choice_regs(cp);
        for (unsigned i = 0, n = saved_registers(c); i < n; i++) relocate_global_word(&regs[i], r);
    }
    refresh_choice_copies(w);
    if (bdd_relocate_hook) bdd_relocate_hook(r.d, w->h);
}

// The block of an area at its new size: under torture moved to a fresh
// block with the old one poisoned (`used` says which bytes the move must
// keep), else reallocated, in place when the allocator can. When the space
// has no room: null if `fallible`, else the fatal error. Program space is
// left as it was.
void* resize_stack_block(torture_area area, eaddr start, size_t old_bytes, size_t new_bytes, torture_used used,
                         bool fallible = false) {
    int32_t space_before = program_space;
    void* p = torture_words ? torture_move_block(area, space_ptr(start), old_bytes, new_bytes, used) : nullptr;
    if (!p)
        p = fallible ? block_try_realloc(space_ptr(start), old_bytes, new_bytes)
                     : block_realloc(space_ptr(start), old_bytes, new_bytes);
    program_space = space_before;
    return p;
}

// Grows the heap so that at least 2 x words are free (grow), or only moves
// it at its size (torture); relocates every pointer when the block moved.
// When the space cannot hold the doubled heap and the request does not fit
// in what is left, the heap grows by what was asked for plus a reserve,
// and the program gets resource_error(memory) at the next event check:
// the reserve lets it unwind to its catcher. Short of that, by what was
// asked for alone. False when the heap stayed as it was: the space refused
// the growth and the request fits, or `may_refuse` (the caller then
// collects instead), or the space cannot hold the request at all.
bool resize_heap(worker* w, uint32_t words, bool grow, bool may_refuse = false) {
    int64_t started = engine_cpu_ms();
    size_t old_bytes = w->heap_end - w->heap_start;
    int64_t old_words = int64_t(old_bytes / 4);
    int64_t new_words = old_words;
    int64_t extra = 0;
    if (grow) {
        int64_t free_words = (w->heap_end - w->h) / 4;
        extra = 2 * int64_t(words) - free_words;
        new_words += extra < old_words ? old_words : extra;
    }
    // The margin above the top too: words a caller wrote there before
    // asking for room are kept, as a reallocation keeps them.
    size_t used = size_t(w->h - w->heap_start) + HEAP_MARGIN_BYTES;
    torture_used kept = {used, old_bytes};
    void* block = resize_stack_block(TORTURE_HEAP, w->heap_start, old_bytes, size_t(4 * new_words), kept, grow);
    if (!block) {
        // Room enough for this request: the heap stays, and the next
        // overflow collects again.
        if (may_refuse || uint64_t(w->h) + 8 * uint64_t(words) <= w->heap_end) {
            charge_shift_time(started);
            return false;
        }
        const int64_t steps[2] = {extra > HEAP_RESERVE_WORDS ? extra : HEAP_RESERVE_WORDS, extra};
        for (int64_t step : steps) {
            new_words = old_words + step;
            block = resize_stack_block(TORTURE_HEAP, w->heap_start, old_bytes, size_t(4 * new_words), kept, true);
            if (block) break;
        }
        if (!block) {
            charge_shift_time(started);
            return false;
        }
        queue_memory_error();
    }
    size_t new_bytes = size_t(4 * new_words);
    eaddr start = space_addr(block);
    if (start != w->heap_start) relocate_heap(w, {w->heap_start, w->heap_end, int32_t(start - w->heap_start)});
    w->heap_start = start;
    w->heap_end = start + eaddr(new_bytes);
    set_heap_limit(w, words);
    heap_shifts++;
    charge_shift_time(started);
    return true;
}

// A stack whose free part is more than this and four times what it uses
// gives the pages of that part beyond as much again as it uses back to the
// system at a collection: a deep recursion that has returned leaves no
// resident tail. The area keeps its size; the pages come back, zeroed,
// when it is used again. Nothing lives above the local stack's top, nor
// between the trail and the choicepoints.
constexpr uint32_t STACK_DISCARD_BYTES = 4u << 20;

inline bool far_beyond_use(uint64_t free_bytes, uint64_t used) {
    return free_bytes > STACK_DISCARD_BYTES && free_bytes > 4 * used;
}

void discard_free_stack_pages(worker* w) {
    uint32_t used = w->local_top - w->local_start;
    eaddr end = w->local_end + stack_reserves.local;
    if (far_beyond_use(end - w->local_top, used)) {
        eaddr from = w->local_top + used + LOCAL_MARGIN_BYTES;
        space_discard(from, end - from);
    }
    eaddr low = w->b + 4 * w->undo_index;
    uint32_t trail = w->tr - w->trail_start, choices = w->choice_end - low;
    if (low > w->tr && far_beyond_use(low - w->tr, uint64_t(trail) + choices)) {
        eaddr from = w->tr + trail + TRAIL_GAP_BYTES, to = low - choices - TRAIL_GAP_BYTES;
        space_discard(from, to - from);
    }
}

inline bool heap_room(const worker* w, uint32_t words) {
    return uint64_t(w->h) + 8 * uint64_t(words) <= w->heap_end;
}

// After a collection, less heap free than the collection had to go
// through: the live data it marked and slid, and the roots it scanned (the
// local stack, the choicepoints and the trail). Collecting again as soon as
// the rest fills would cost more than the allocation it allows, so the heap
// grows instead, and the next collection comes after at least as much
// allocation as the last one's work. A deep recursion over a small heap
// would otherwise scan its whole local stack for every few words it frees.
inline bool mostly_live(const worker* w) {
    uint64_t roots = uint64_t(w->local_top - w->local_start) + (w->choice_end - w->b) + (w->tr - w->trail_start);
    return uint64_t(w->h - w->heap_start) + roots > uint64_t(w->heap_end - w->h);
}

// After a collection that left the heap mostly live, the heap it grew to:
// when that heap fills, it grows again without collecting, since data that
// outlived one collection mostly outlives the next. Once only, and only
// while the heap is at most a quarter of the space, so that a program whose
// data does die is collected again before the space runs short.
struct {
    eaddr start, end;
} grown_after_live = {0, 0};
constexpr eaddr SKIP_LIMIT_BYTES = eaddr(SPACE_SIZE / 4);

inline bool grow_without_collecting(const worker* w) {
    return w->heap_start == grown_after_live.start && w->heap_end == grown_after_live.end &&
           w->heap_end - w->heap_start <= SKIP_LIMIT_BYTES;
}

// The trail phases of a collection, run before the trail/choicepoint block
// or the local stack grows, and for the local stack the environment sweep
// as well. Not while a caller trails beyond the current choicepoint (hb or
// hb_local moved for an attempt it may undo) or the undo stack is in use:
// both rely on every entry they pushed staying put.
void tidy_before_growth(worker* w, bool sweep) {
    const choicepoint* b = choice_ptr(w->b);
    if (w->hb != b->h || w->hb_local != b->local_top || w->undo_index != -6) return;
    find_marked_choicepoint();
    gc_tidy_trail();
    if (sweep) gc_sweep_environments();
    gc_compact_trail(false);
}

void relocate_local(worker* w, const moved_range& r) {
    choicepoint* pseudo = build_pseudo_choicepoint(w);
    pseudo->h = w->h;
    w->local_top += r.d;
    if (inside(w->e, r.lo, r.hi)) w->e += r.d;
    relocate_term_refs(w, r, false);
    relocate_trail(w, r, false);
    for (eaddr c = w->b; c && c < w->choice_end; c = older_choice(c)) {
        choicepoint* cp = choice_ptr(c);
        if (inside(cp->local_top, r.lo, r.hi + 1)) cp->local_top += r.d;
        if (inside(cp->e, r.lo, r.hi)) cp->e += r.d;
        term* regs = choice_regs(cp);
        for (unsigned i = 0, n = saved_registers(c); i < n; i++) relocate_local_word(&regs[i], r);
    }
    for (eaddr p = w->local_start + eaddr(r.d) + 8; p < w->local_top;) {
        if (p + 4 < w->local_top && environment_header(p, r.lo, r.hi)) {
            cell_at(p) += uint32_t(r.d);
            p += 8;
            continue;
        }
        relocate_local_word(space_ptr<term>(p), r);
        p += 4;
    }
    refresh_choice_copies(w);
}

// The local stack at new_bytes (its size, or twice it), relocated when the
// block moved; the reserve held past its end moves with it. False, with
// nothing changed, when `fallible` and the space has no room.
bool resize_local(worker* w, uint32_t new_bytes, bool fallible = false) {
    uint32_t size = w->local_end - w->local_start;
    uint32_t held = stack_reserves.local;
    size_t used = size_t(w->local_top - w->local_start) + LOCAL_MARGIN_BYTES;
    void* block =
        resize_stack_block(TORTURE_LOCAL, w->local_start, size + held, new_bytes + held, {used, size, size}, fallible);
    if (!block) return false;
    eaddr start = space_addr(block);
    if (start != w->local_start) relocate_local(w, {w->local_start, w->local_end, int32_t(start - w->local_start)});
    w->local_start = start;
    w->local_end = start + new_bytes;
    w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
    return true;
}

// Near the end of the space a growth that the space refused is tried again
// at half the step, down to an eighth of the area or `minimum`, whichever
// is more: 0 when no smaller step is left.
int64_t smaller_growth(int64_t step, int64_t area, int64_t minimum) {
    int64_t floor = area / 8 > minimum ? area / 8 : minimum;
    if (step <= floor) return 0;
    return step / 2 > floor ? step / 2 : floor;
}

// The space refused a growth of the local stack: the reserve past its end
// becomes part of it, and the program gets the resource error. False with
// the reserve already spent (the stack filled again before usage fell far
// enough to hold it again): no room is left to raise the error in.
bool release_local_reserve(worker* w) {
    if (!stack_reserves.local) return false;
    w->local_end += stack_reserves.local;
    w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
    stack_reserves.local = 0;
    queue_resource_error(ERR_LOCAL_STACK_FULL);
    return true;
}

// False when the stack is full and has no reserve left to release.
bool grow_local(worker* w, bool force) {
    int64_t started = engine_cpu_ms();
    tidy_before_growth(w, true);
    uint32_t size = w->local_end - w->local_start;
    uint32_t used = w->local_top - w->local_start;
    uint32_t free_bytes = w->local_end - w->local_top;
    bool grown = true;
    if (force || free_bytes < used || w->local_top >= w->local_limit) {
        int64_t step = size;
        while (!resize_local(w, uint32_t(size + step), true)) {
            step = smaller_growth(step, size, STACK_RESERVE_BYTES);
            if (!step) {
                grown = release_local_reserve(w);
                break;
            }
        }
    } else if (torture_words) {
        resize_local(w, size);
    }
    local_shifts++;
    charge_shift_time(started);
    verify_heap_if_enabled("after a local-stack growth");
    return grown;
}

// The trail/choicepoint block at new_words, with new_held bytes of reserve
// past its end: the trail keeps its offsets from the start, the
// choicepoints and the undo stack their distance from the end. False, with
// nothing changed, when `fallible` and the space has no room.
bool resize_choice_block(worker* w, int64_t new_words, uint32_t new_held = stack_reserves.choice,
                         bool fallible = false) {
    eaddr low = w->b + 4 * w->undo_index;
    int64_t old_words = (w->choice_end - w->trail_start) / 4;
    eaddr old_start = w->trail_start, old_end = w->choice_end;
    size_t old_bytes = size_t(4 * old_words);
    torture_used used = {size_t(w->tr - old_start), size_t(low - old_start), old_bytes};
    void* block = resize_stack_block(TORTURE_CHOICE, old_start, old_bytes + stack_reserves.choice,
                                     size_t(4 * new_words) + new_held, used, fallible);
    if (!block) return false;
    stack_reserves.choice = new_held;
    eaddr start = space_addr(block);
    int32_t d = int32_t(start - old_start);
    eaddr end = start + eaddr(4 * new_words);
    uint32_t top_part = old_end - low;
    memmove(space_ptr(end - top_part), space_ptr(low + d), top_part);
    int32_t shift = d + int32_t(4 * (new_words - old_words));
    w->block_start = w->trail_start = start;
    w->block_end = w->choice_end = end;
    w->choice_end_tagged = end - CHOICE_TAG_OFFSET;
    w->b += shift;
    if (inside(w->b0, old_start, old_end)) w->b0 += shift;
    if (inside(w->gc_choicepoint, old_start, old_end)) w->gc_choicepoint += shift;
    w->tr += d;
    for (eaddr c = w->b; c && c < w->choice_end; c = older_choice(c)) choice_ptr(c)->tr += d;
    return true;
}

// The error of a full trail/choicepoint block: that of whichever of the
// trail and the choicepoints holds more, unless the undo stack of a walk
// holds more than both: that is the walk's own work, like the work stacks
// of the other walks, and its error is the heap's.
int32_t choice_block_error(const worker* w) {
    uint32_t trail = w->tr - w->trail_start, choices = w->choice_end - w->b;
    uint32_t undo = 4 * uint32_t(-6 - w->undo_index);
    if (undo > trail && undo > choices) return ERR_NO_MEMORY;
    return trail > choices ? ERR_TRAIL_STACK_FULL : ERR_CHOICE_STACK_FULL;
}

// The largest write that may still come, before the event check throws,
// once the last room is all there is: a push checks the gap after it has
// written, so each check must leave room for the next push. A static
// predicate's choicepoint, up to 255 registers, is pushed only at its
// entry, after the event check of its call, which throws first; what
// comes in between is trail entries and the choicepoints of built-ins
// (seven registers at most) and of the error they raise.
constexpr int64_t LARGEST_LAST_ROOM_PUSH_BYTES = sizeof(choicepoint) + 4 * 16;

// The part of the block's reserve held back when the reserve is released,
// and held again once usage has dropped that far: the last room of a
// block filled again with its reserve spent.
constexpr uint32_t LAST_ROOM_BYTES = 32 * 1024;

// The space refused a growth of the trail/choicepoint block: its reserve,
// less the last room, joins the free room between the trail and the
// choicepoints, and the program gets the block's error. With the reserve
// spent (the block filled again before usage fell far enough to hold it
// again) the last room joins it: the event check throws the error at once
// (choice_block_full_error), running no Prolog code in the block, and
// until then the pushes of the instruction under way use the gap, and so
// does a run of bindings with no call between them (a walk that binds each
// variable of a term, the head of a large clause), for as long as the last
// room holds it. False when the last room was spent already, so that the
// gap is all the room left: a trail push then refuses (grow_trail_room),
// and the binding run that made it fails, to raise the error where the
// failure lands.
bool release_choice_reserve(worker* w, int64_t need) {
    uint32_t held = stack_reserves.choice;
    eaddr low = w->b + 4 * w->undo_index;
    int64_t size = w->choice_end - w->trail_start;
    if (held > LAST_ROOM_BYTES && int64_t(low) + (held - LAST_ROOM_BYTES) - 8 * need >= int64_t(w->tr)) {
        queue_resource_error(choice_block_error(w));
        resize_choice_block(w, (size + held - LAST_ROOM_BYTES) / 4, LAST_ROOM_BYTES);
        return true;
    }
    if (held) {
        resize_choice_block(w, (size + held) / 4, 0);
        low = w->b + 4 * w->undo_index;
    }
    // A push refused with what is left of the gap still holds the pushes
    // of its caller's way out and of the error's choicepoint; only callers
    // that go on pushing regardless could come this far.
    if (int64_t(low) - int64_t(w->tr) < LARGEST_LAST_ROOM_PUSH_BYTES) fatal_error("Memory allocation failed");
    if (!choice_block_full_error) {
        choice_block_full_error = choice_block_error(w);
        // The queued error only brings the event check on; it is dropped
        // there.
        queue_resource_error(choice_block_full_error);
    }
    return held != 0;
}

}  // namespace

term integer_term(int64_t v) {
    if (small_fits(v)) return make_small(int32_t(v));
    return push_boxed_integer(int32_t(v));
}

// [V0, ..., Vn-1] built at the heap top and unified with X0.
int unify_integer_list(worker* w, const int64_t* values, unsigned n) {
    term items[4];
    for (unsigned i = 0; i < n; i++) items[i] = integer_term(values[i]);
    eaddr cells = w->h;
    for (unsigned i = 0; i < n; i++) {
        eaddr pair = cells + 8 * i;
        cell_at(pair) = items[i];
        cell_at(pair + 4) = i + 1 < n ? make_list(pair + 8) : ATOM_NIL;
    }
    w->h = cells + 8 * n;
    return unify_terms(w->x[0], make_list(cells));
}


int32_t choice_block_full_error = 0;

int32_t take_choice_block_error() {
    int32_t code = choice_block_full_error;
    choice_block_full_error = 0;
    return code;
}

void find_marked_choicepoint() {
    worker* w = engine_worker;
    for (eaddr c = w->b; c && c < w->choice_end; c = older_choice(c)) {
        if (choice_ptr(c)->tr & 1) {
            w->gc_choicepoint = c;
            return;
        }
    }
    w->gc_choicepoint = w->choice_end - BOTTOM_CHOICE_BYTES;
}

namespace {

// top - lo when top lies in [lo, hi], else 0 (the tops are not set yet
// while the areas are being made).
int64_t span(eaddr lo, eaddr top, eaddr hi) { return top >= lo && top <= hi ? int64_t(top - lo) : 0; }

}  // namespace

void set_heap_limit(worker* w, uint32_t room_words) {
    w->heap_limit = w->heap_end - HEAP_MARGIN_BYTES;
    if (torture_words) {
        // Never so near that a caller that just asked for room_words finds
        // them short when it checks again (heap_words_short).
        eaddr from = w->h >= w->heap_start && w->h <= w->heap_end ? w->h : w->heap_start;
        // A move costs what the areas hold, so the period grows with them
        // (an eighth of it): small states move every N words, large ones
        // still often enough and in bounded time.
        int64_t used = int64_t(from - w->heap_start) + span(w->local_start, w->local_top, w->local_end) +
                       span(w->trail_start, w->tr, w->choice_end) +
                       (span(w->trail_start, w->b, w->choice_end) ? int64_t(w->choice_end - w->b) : 0);
        int64_t ahead = 4 * int64_t(torture_words);
        if (ahead < used / TORTURE_PERIOD_DIVISOR) ahead = (used / TORTURE_PERIOD_DIVISOR) & ~int64_t(3);
        int64_t asked = 4 * int64_t(room_words) - int64_t(HEAP_MARGIN_BYTES);
        uint64_t near = uint64_t(from) + uint64_t(ahead > asked ? ahead : asked);
        if (near < w->heap_limit) w->heap_limit = eaddr(near);
    }
    if (w->heap_limit_restore) w->heap_limit_restore = w->heap_limit;
    if (w->heap_limit_active) w->heap_limit_active = w->heap_limit;
}

heap_room_state heap_overflow(uint32_t words) {
    worker* w = engine_worker;
    bool requested = gc_explicit_request;
    gc_explicit_request = false;
    bool torture = torture_words != 0;
    // A reserve spent under a catcher deep in the stack could not be held
    // again when the error unwound to it; a deterministic return since may
    // have left the room.
    if (!stack_reserves.local || stack_reserves.choice != STACK_RESERVE_BYTES) restore_stack_reserves();
    find_marked_choicepoint();
    eaddr h0 = w->h;
    uint64_t margin = gc_margin_kb > 0 ? uint64_t(gc_margin_kb) * 1024 : 0;
    // Torture collects at every check: no growth skips it.
    bool skip = !torture && !requested && grow_without_collecting(w);
    // A heap smaller than the margin grows in place of a collection; when
    // the space refuses that growth it is collected after all, or garbage
    // alone would fill it.
    bool small = !torture && !requested && gc_enabled && h0 - w->heap_start < margin;
    grown_after_live = {0, 0};
    if ((skip || small) && resize_heap(w, words, true, true)) {
        if (output_poll_hook) output_poll_hook();
        verify_heap_if_enabled("after a heap growth");
        return HEAP_ROOM;
    }
    bool collected = requested || small || (gc_enabled && (torture || h0 - w->heap_start >= margin));
    if (collected) {
        discard_free_stack_pages(w);
        uint32_t left = gc_collect();
        if (!requested && (h0 - w->h < margin || !heap_room(w, words))) {
            uint64_t left_bytes = 4 * uint64_t(left);
            uint64_t after = w->h > left_bytes ? w->h - left_bytes : 0;
            // A small heap frees less than the margin whatever it holds:
            // collected in full when only that can give the room.
            bool worth = h0 - after >= margin || (small && !heap_room(w, words));
            if (worth && after + 8 * uint64_t(words) <= w->heap_end) {
                w->gc_choicepoint = w->choice_end - BOTTOM_CHOICE_BYTES;
                gc_collect();
            }
        }
    }
    // Under torture a collection that freed little, or left the heap
    // mostly live, is no reason to grow: every check would double the heap.
    bool live = !torture && collected && !requested && mostly_live(w);
    bool grow = !heap_room(w, words) || (!torture && !requested && h0 - w->h < margin) || live;
    bool resized = (grow || torture) && resize_heap(w, words, grow);
    if (live && resized) grown_after_live = {w->heap_start, w->heap_end};
    if (torture) {
        // The growth contract lets any of these calls move any area.
        resize_local(w, w->local_end - w->local_start);
        resize_choice_block(w, (w->choice_end - w->trail_start) / 4);
        set_heap_limit(w, words);
    }
    if (output_poll_hook) output_poll_hook();
    if (grow || torture) verify_heap_if_enabled("after a heap growth");
    if (uint64_t(w->h) + 4 * uint64_t(words) > w->heap_end) return HEAP_FULL;
    // Less free than an eighth of what the collection kept: the next
    // collections would come ever sooner, each marking the same data.
    bool crowded = grow && !resized && !requested && w->heap_end - w->h < (w->h - w->heap_start) / 8;
    return crowded ? HEAP_CROWDED : HEAP_ROOM;
}

namespace {

// heap_overflow with the `live` argument registers saved in a frame, which
// the collector sees as roots: false when the space cannot hold `words`.
bool make_heap_room(uint32_t words, unsigned live) {
    worker* w = engine_worker;
    if (live >= RETURN_POINT_COUNT) live = RETURN_POINT_COUNT - 1;
    uint32_t frame_bytes = 8 + 4 * live;
    // The local limit keeps room for the largest frame below the end, so
    // that this never finds the stack full.
    while (w->local_end - w->local_top < frame_bytes)
        if (!grow_local(w, true)) fatal_error("Memory allocation failed");
    eaddr frame = w->local_top;
    cell_at(frame) = w->e;
    cell_at(frame + 4) = w->cp;
    for (unsigned i = 0; i < live; i++) cell_at(frame + 8 + 4 * i) = w->x[i];
    w->e = frame;
    w->cp = return_point(live);
    w->local_top = frame + frame_bytes;
    bool room = heap_overflow(words) != HEAP_FULL;
    frame = w->e;
    for (unsigned i = 0; i < live; i++) w->x[i] = cell_at(frame + 8 + 4 * i);
    w->local_top = frame;
    w->e = cell_at(frame);
    w->cp = cell_at(frame + 4);
    return room;
}

}  // namespace

void ensure_heap_space(uint32_t words, unsigned live) {
    if (!make_heap_room(words, live)) fatal_error("Memory allocation failed");
}

bool try_ensure_heap_space(uint32_t words, unsigned live) {
    if (make_heap_room(words, live) && !heap_words_short(engine_worker, words)) return true;
    give_up_with_error(ERR_NO_MEMORY);
    return false;
}

namespace {

// grow_choice_area, and with `fallible` try_grow_choice_area. Without
// it, false when the block could not grow and had nothing left to
// release (release_choice_reserve).
bool grow_choice_block(int32_t n, bool fallible) {
    worker* w = engine_worker;
    // Refused already, with the error on its way: no new attempt before
    // the event check throws it.
    if (choice_block_full_error && !fallible) return release_choice_reserve(w, n < 0 ? -int64_t(n) : n);
    int64_t started = engine_cpu_ms();
    int64_t need = n;
    if (n < 0) {
        need = -int64_t(n);
    } else {
        tidy_before_growth(w, false);
    }
    eaddr low = w->b + 4 * w->undo_index;
    int64_t old_words = (w->choice_end - w->trail_start) / 4;
    bool room = true;
    if (int64_t(low) - 8 * need < int64_t(w->tr)) {
        int64_t free_words = (int64_t(low) - int64_t(w->tr)) / 4;
        int64_t extra = 2 * need - free_words;
        int64_t step = extra < old_words ? old_words : extra;
        while (!resize_choice_block(w, old_words + step, stack_reserves.choice, true)) {
            step = smaller_growth(step, old_words, extra);
            if (step) continue;
            if (fallible) {
                give_up_with_error(choice_block_error(w));
                charge_shift_time(started);
                return false;
            }
            room = release_choice_reserve(w, need);
            break;
        }
    } else if (torture_words) {
        resize_choice_block(w, old_words);
    }
    choice_shifts++;
    charge_shift_time(started);
    // No verification here: a trail push can come in the middle of an
    // instruction, after a binding to cells above h that are not yet
    // written.
    return room;
}

}  // namespace

void grow_choice_area(int32_t n) { grow_choice_block(n, false); }

bool grow_trail_room() {
    if (grow_choice_block(TRAIL_GROWTH_REQUEST, false)) return true;
    give_up_with_error(choice_block_full_error);
    return false;
}

bool try_grow_choice_area(int32_t n) { return grow_choice_block(n, true); }

bool grow_local_stack() { return grow_local(engine_worker, false); }

// --- Reserves --------------------------------------------------------------

namespace {

// Usage must have dropped this far below an area's end before its reserve
// is held again, so that the program is not at the new end at once. No
// more than the reserve and a little room: in a full space an area may
// never grow past its first size and the reserve, and a reserve that is
// not held again leaves the next fill no room for its error's handler.
constexpr uint32_t RESERVE_HOLD_ROOM = STACK_RESERVE_BYTES + 8192;

int restore_reserves_event(void*) {
    restore_stack_reserves();
    return 1;
}

}  // namespace

void restore_stack_reserves() {
    worker* w = engine_worker;
    if (!stack_reserves.local && w->local_end - w->local_top >= RESERVE_HOLD_ROOM + LOCAL_MARGIN_BYTES) {
        w->local_end -= STACK_RESERVE_BYTES;
        w->local_limit = w->local_end - LOCAL_MARGIN_BYTES;
        stack_reserves.local = STACK_RESERVE_BYTES;
    }
    // The block's reserve, or failing that its last room.
    eaddr low = w->b + 4 * w->undo_index;
    uint32_t held = stack_reserves.choice;
    uint32_t size = w->choice_end - w->trail_start;
    if (held == STACK_RESERVE_BYTES || w->undo_index != -6) return;
    if (low - w->tr >= RESERVE_HOLD_ROOM - held + TRAIL_GAP_BYTES)
        resize_choice_block(w, (size + held - STACK_RESERVE_BYTES) / 4, STACK_RESERVE_BYTES);
    else if (!held && low - w->tr >= LAST_ROOM_BYTES + RESERVE_HOLD_ROOM - STACK_RESERVE_BYTES + TRAIL_GAP_BYTES)
        resize_choice_block(w, (size - LAST_ROOM_BYTES) / 4, LAST_ROOM_BYTES);
}

void schedule_reserve_restore() {
    if (stack_reserves.local && stack_reserves.choice == STACK_RESERVE_BYTES) return;
    QV_queue_event(restore_reserves_event, nullptr);
}

int bip_garbage_collect(worker*) {
    gc_explicit_request = true;
    heap_overflow(HEAP_MARGIN_WORDS);
    return 1;
}

int bip_minfo(worker*) {
    term_message(0, "Mem_start: %X\n", unsigned(dynamic_memory_start));
    term_message(0, "Break: %X\n", 0u);
    return 1;
}
