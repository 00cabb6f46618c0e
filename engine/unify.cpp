// Binding and trailing, and unification over the undo stack.
#include "engine/unify.h"

#include "engine/atoms.h"
#include "engine/stacks.h"

namespace {

constexpr term MUTABLE_FUNCTOR = atom_const(A_MUTABLE) | (2u << 20);
// Room a batch of at most 255 argument pairs may use: one trail word and one
// undo pair each, with the gap a trail push keeps above it, so that no push
// inside the batch grows the block.
constexpr int64_t BATCH_ROOM_BYTES = 4096 + TRAIL_GAP_BYTES;

inline eaddr undo_slot(const worker* w, int32_t index) { return eaddr(int64_t(w->b) + 4 * int64_t(index)); }

// False when the block cannot grow: the walk gives up, its error queued.
inline bool ensure_batch_room(worker* w) {
    return int64_t(w->b) + 4 * int64_t(w->undo_index) - BATCH_ROOM_BYTES >= int64_t(w->tr) ||
           try_grow_choice_area(BATCH_ROOM_BYTES / 4);
}

inline void push_undo(worker* w, eaddr cell, term old) {
    w->undo_index -= 2;
    cell_at(undo_slot(w, w->undo_index)) = old;
    cell_at(undo_slot(w, w->undo_index + 1)) = cell;
}

void restore_undo(worker* w, int32_t base) {
    for (int32_t i = w->undo_index; i < base; i += 2) cell_at(cell_at(undo_slot(w, i + 1))) = cell_at(undo_slot(w, i));
    w->undo_index = base;
}

bool box_payloads_equal(term a, term b, term header) {
    eaddr pa = compound_addr(a) + 4, pb = compound_addr(b) + 4;
    for (uint32_t i = 0, n = box_bytes(header) / 4 - 1; i < n; i++)
        if (cell_at(pa + 4 * i) != cell_at(pb + 4 * i)) return false;
    return true;
}

// One batch of argument pairs. Compounds that differ are not descended
// into: the cell holding the higher pointer is redirected to the lower one
// and queued on the undo stack. The room the batch may use is there
// (ensure_batch_room), so no trail push in it comes near the choicepoints.
int run_batch(worker* w, unsigned n, eaddr c1, eaddr c2, bool bind) {
    if (!ensure_batch_room(w)) return 0;
    for (unsigned i = 0; i < n; i++, c1 += 4, c2 += 4) {
        term t1 = cell_at(c1), t2 = cell_at(c2);
        if (t1 == t2) continue;
        term d1 = deref(t1), d2 = deref(t2);
        if (d1 == d2) continue;
        if (is_ref(d1) || is_ref(d2)) {
            if (!bind) return 0;
            if (is_ref(d1)) bind_pair(d1, d2);
            else bind_variable(d2, d1);
            continue;
        }
        if (!is_compound(d1) || tag_of(d1) != tag_of(d2)) return 0;
        if (compound_addr(d1) > compound_addr(d2)) {
            push_undo(w, c1, t1);
            cell_at(c1) = d2;
        } else {
            push_undo(w, c2, t2);
            cell_at(c2) = d1;
        }
    }
    return 1;
}

// Work through the queue of redirected pairs until it is empty or a pair
// fails; the undo stack is restored either way.
int run_queue(worker* w, unsigned n, eaddr c1, eaddr c2, bool bind) {
    int32_t base = w->undo_index;
    int32_t cursor = base;
    int ok = run_batch(w, n, c1, c2, bind);
    while (ok && cursor > w->undo_index) {
        cursor -= 2;
        term low = cell_at(cell_at(undo_slot(w, cursor + 1)));
        term high = deref(cell_at(undo_slot(w, cursor)));
        if (is_list(low)) {
            ok = run_batch(w, 2, compound_addr(low), compound_addr(high), bind);
            continue;
        }
        term f = struct_functor(low);
        if (f != struct_functor(high)) ok = 0;
        else if (is_box_header(f)) ok = box_payloads_equal(low, high, f);
        else if (!bind && f == MUTABLE_FUNCTOR) ok = 0;
        else ok = run_batch(w, functor_arity(f), compound_addr(low) + 4, compound_addr(high) + 4, bind);
    }
    restore_undo(w, base);
    return ok;
}

}  // namespace

bool trail_push(term word) {
    worker* w = engine_worker;
    cell_at(w->tr) = word;
    w->tr += 4;
    // While the undo stack is in use its pairs count as part of b.
    if (int64_t(w->b) + 4 * int64_t(w->undo_index + 6) - int64_t(w->tr) < TRAIL_GAP_BYTES) [[unlikely]]
        return grow_trail_room();
    return true;
}

bool trail_cell(term ref) {
    const worker* w = engine_worker;
    if (is_global_ref(ref) && ref_addr(ref) >= w->hb) return true;
    if (is_local_ref(ref) && ref_addr(ref) >= w->hb_local) return true;
    return trail_push(ref);
}

bool bind_variable(term var, term value) {
    cell_at(ref_addr(var)) = value;
    if (is_attr_ref(var)) {
        worker* w = engine_worker;
        w->wake_count++;
        w->heap_limit_active = 0;
        return trail_push(var);
    }
    return trail_cell(var);
}

bool bind_pair(term var, term other) {
    if (!is_ref(other)) return bind_variable(var, other);
    if (var == other) return true;
    // A plain global variable goes to an attributed one whatever their ages;
    // otherwise the higher reference word is bound, which binds a local
    // variable before any other and the younger of two of the same kind.
    if (is_global_ref(var) && is_attr_ref(other)) return bind_variable(var, other);
    if (is_global_ref(other) && is_attr_ref(var)) return bind_variable(other, var);
    if (var > other) return bind_variable(var, other);
    return bind_variable(other, var);
}

int unify_terms(term a, term b) {
    a = deref(a);
    if (is_ref(a)) return bind_pair(a, deref(b));
    b = deref(b);
    if (is_ref(b)) return bind_variable(b, a);
    if (a == b) return 1;
    if (!is_compound(a) || tag_of(a) != tag_of(b)) return 0;
    worker* w = engine_worker;
    if (is_list(a)) return unify_compound(w, 2, compound_addr(a), compound_addr(b));
    term f = struct_functor(a);
    if (f != struct_functor(b)) return 0;
    if (is_box_header(f)) return box_payloads_equal(a, b, f);
    return unify_compound(w, functor_arity(f), compound_addr(a) + 4, compound_addr(b) + 4);
}

int unify_compound(worker* w, unsigned n, eaddr cells1, eaddr cells2) {
    return run_queue(w, n, cells1, cells2, true);
}

int identical_args(worker* w, unsigned n, eaddr cells1, eaddr cells2) {
    return run_queue(w, n, cells1, cells2, false);
}
