// Binding and trailing, unification, standard order and identity, and the
// term walks that mark compound terms in place.
//
// Unification, comparison and identity redirect argument cells through the
// undo stack (pairs of words just below the current choicepoint, indexed by
// the worker's undo_index) and restore them before they return, so cyclic
// and shared terms are handled once and no operation needs machine stack per
// nesting level. The walks use bits 0-1 of the first cell of each compound
// they visit and always end with an unmark walk; between operations no mark
// is set and undo_index is -6.
#ifndef TOLVANE_ENGINE_UNIFY_H
#define TOLVANE_ENGINE_UNIFY_H

#include "engine/records.h"
#include "engine/terms.h"

// Push a variable's reference word on the trail when the cell it names is
// older than the current choicepoint (a global cell below hb, a local cell
// below hb_local; an attributed variable's reference, or any word that is not
// a reference, is always pushed); grows the trail/choicepoint block
// (grow_trail_room) when the trail top comes within TRAIL_GAP_BYTES of b.
// False when the block had no room left: the entry is pushed, the last
// the gap is for, with the block's error noted, and a caller binding a
// run of variables fails (what it bound is then undone); one that binds
// a few and cannot fail goes on, and the event check throws the error.
bool trail_cell(term ref);
// Push any one word on the trail (undo goals, parts of value entries), with
// the same room check.
bool trail_push(term word);

// Bind an unbound variable (a dereferenced reference word) to a value by the
// binding rule: trailed when older than the current choicepoint; an
// attributed variable's binding is always trailed, counts a wake-up and
// zeroes heap_limit_active. False as trail_cell.
bool bind_variable(term var, term value);
// Bind whichever of two dereferenced words the binding rule says; var must
// be an unbound variable, other anything. False as trail_cell.
bool bind_pair(term var, term other);

// General unification: 1 on success, 0 on failure (bindings made before a
// failure stay until backtracking undoes them).
int unify_terms(term a, term b);
// Unify n argument cells pairwise, breadth first over the undo stack.
int unify_compound(worker* w, unsigned n, eaddr cells1, eaddr cells2);

// Identity of n argument cells pairwise, never binding.
int identical_args(worker* w, unsigned n, eaddr cells1, eaddr cells2);

#endif
