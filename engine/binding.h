// The binding rule, trailing and the moving of local variables, in line:
// the forms the emulator and the calls around it use on their fast paths
// (unify.h has the general ones).
#ifndef TOLVANE_ENGINE_BINDING_H
#define TOLVANE_ENGINE_BINDING_H

#include "engine/stacks.h"
#include "engine/records.h"
#include "engine/terms.h"
#include "engine/unify.h"

// trail_push kept in line: bindings are the commonest trail entries. As
// for trail_push, false when the block had no room left (grow_trail_room):
// the binding stands, recorded, and the caller fails.
// The worker's fields are read before the push's store, which the compiler
// must otherwise assume may change them.
inline bool trail_word(worker* w, term word) {
    eaddr tr = w->tr;
    // While the undo stack is in use its pairs count as part of b.
    int64_t room = int64_t(w->b) + 4 * int64_t(w->undo_index + 6) - int64_t(tr + 4);
    cell_at(tr) = word;
    w->tr = tr + 4;
    if (room < TRAIL_GAP_BYTES) [[unlikely]]
        return grow_trail_room();
    return true;
}

inline bool trail_if(worker* w, term ref, bool older) { return !older || trail_word(w, ref); }

// The binding rule for an unbound variable and a non-variable value (or a
// newer heap cell): plain cells trail when older than the choicepoint.
// False when the trail push found no room: the caller fails.
inline bool bind_to(worker* w, term var, term value) {
    if (is_global_ref(var)) {
        cell_at(var) = value;
        return trail_if(w, var, var < w->hb);
    }
    if (is_local_ref(var)) {
        cell_at(ref_addr(var)) = value;
        return trail_if(w, var, ref_addr(var) < w->hb_local);
    }
    return bind_variable(var, value);
}

// Follow local references only.
inline term follow_local(term t) {
    while (is_local_ref(t)) {
        term c = cell_at(ref_addr(t));
        if (c == t) break;
        t = c;
    }
    return t;
}

// An unbound local variable moved to the heap cell at cell: the cell
// becomes a fresh variable and the local cell is bound to it (trailed when
// older than the choicepoint). False when the trail push found no room.
inline bool move_local_to_heap(worker* w, term local, eaddr cell) {
    cell_at(cell) = global_ref(cell);
    cell_at(ref_addr(local)) = global_ref(cell);
    return trail_if(w, local, ref_addr(local) < w->hb_local);
}

#endif
