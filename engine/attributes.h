// Attributed variables (`cva`): three global-stack cells {its own reference
// tagged 0x2, the attribute vector, the list of suspended goals}. The
// vector is [] or a structure '[]'/N whose argument i holds the attribute
// of attribute module i (a compound term whose first argument is a mask,
// 0 meaning none) or an unbound variable; N is the number of attribute
// modules when it was made, so an older vector may be shorter than the
// table is now. Goals are '$apply'(Goal, PredicateRef, Done) suspensions.
//
// Attributes are not value-trailed: a cva or vector newer than the current
// choicepoint is changed in place; an older one is replaced by a new
// version and the old cva redirected to it with one trailed word.
//
// Binding a cva counts a wake-up; at the next call the event check turns
// every pending binding into a call of unify_cva/2 (the binding undone) or
// call_goals/1 (a variable with goals only), run oldest first before the
// interrupted call.
#ifndef TOLVANE_ENGINE_ATTRIBUTES_H
#define TOLVANE_ENGINE_ATTRIBUTES_H

#include "engine/records.h"
#include "engine/terms.h"

struct module_record;

constexpr unsigned ATTRIBUTE_MODULES_MAX = 256;

// The attribute of a module on var (a cva reference), or 0.
term attr_get(term var, module_record* m);
// Give var (a plain variable or a cva) the attribute t for module m; a
// module that is not an attribute module is refused (nothing changes).
void attr_put(term var, term t, module_record* m);
// Remove var's attribute for module m (none for an unregistered module).
void attr_delete(term var, module_record* m);

// '$apply'(Goal, PredicateRef, Self) at the heap top (room is the caller's).
term make_suspension(worker* w, term goal, definition* def);
// Put a suspension in front of a variable's goal list.
void add_suspension(worker* w, term suspension, term var);

// The wake-up step of the event check: gives the predicate to call first.
definition* queue_wakeups(worker* w, definition* callee);

// Empty the attribute-module table (engine start-up).
void clear_attribute_modules();
// The bodies of $get_attributes/3, $put_attributes/2 and
// $delete_attributes/1, for the attribute module of the predicate's home.
int op_get_attributes(worker* w, module_record* home);
int op_put_attributes(worker* w, module_record* home);
int op_delete_attributes(worker* w, module_record* home);
// Suspend the goal (X0 when args is X0, else the goal term) on the
// record's argument positions (k of them).
void suspend_on_positions(worker* w, definition* def, term goal, eaddr args, const unsigned char* positions,
                          unsigned k);

// Built-ins.
int bip_save_attribute_info(worker* w);         // $save_attribute_info/1
int bip_get_all_attribute_modules(worker* w);   // $get_all_attribute_modules/1
int bip_get_attribute_modules(worker* w);       // $get_attribute_modules/2
int bip_get_cva(worker* w);                     // $get_cva/3
int bip_put_cva(worker* w);                     // $put_cva/3
int bip_disjunctive_geler(worker* w);           // $disjunctive_geler/2
int bip_constraint_list(worker* w);             // $constraint_list/2
int bip_ptr_to_mod(worker* w);                  // $ptr_to_mod/2

#endif
