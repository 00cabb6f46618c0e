// Binding and trailing, unification, standard order and identity.
#ifndef TOLVANE_ENGINE_UNIFY_H
#define TOLVANE_ENGINE_UNIFY_H

#include "engine/records.h"
#include "engine/terms.h"

// Push a variable's reference word on the trail when the cell it names is
// older than the current choicepoint; grows the trail/choicepoint block
// (grow_choice_area(512)) when the trail top comes within 2048 bytes of b.
void trail_cell(term ref);
// Push any one word on the trail (undo goals, parts of value entries).
void trail_push(term word);

// Bind an unbound variable (a dereferenced reference word) to a value by the
// binding rule: trailed when older than the current choicepoint; an
// attributed variable's binding is always trailed, counts a wake-up and
// zeroes heap_limit_active.
void bind_variable(term var, term value);

// General unification: 1 on success, 0 on failure (bindings made before a
// failure stay until backtracking undoes them).
int unify_terms(term a, term b);

// Standard order: negative, 0 or positive.
int compare_terms(term a, term b);
// Identity (==).
bool identical_terms(term a, term b);

#endif
