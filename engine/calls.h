// Calls made outside compiled code: the goal term of a call, run-time
// resolution of a call by functor, and the predicates the emulator calls
// by role (the special predicates, with stand-ins for true/0 and fail/0).
#ifndef TOLVANE_ENGINE_CALLS_H
#define TOLVANE_ENGINE_CALLS_H

#include "engine/records.h"
#include "engine/terms.h"

// The special predicate i, or null while the built-in table has not
// registered it.
inline definition* special_pred_or_null(special_pred i) {
    return special_pred_count > unsigned(i) && special_preds[i] ? def_ptr(special_preds[i]) : nullptr;
}
// A predicate of kind KIND_TRUE or KIND_FAIL standing in for true/0 or
// fail/0 until the built-in table has registered them (engine tests, early
// start-up).
definition* fallback_pred(unsigned kind);
inline definition* true_pred() {
    definition* d = special_pred_or_null(SP_TRUE_0);
    return d ? d : fallback_pred(KIND_TRUE);
}

// The goal of a call, Name(X0..X(n-1)) at the heap top with unbound local
// variables moved to the heap (the name for arity 0); and the module term
// of a definition's home module.
term build_call_goal(worker* w, const definition* def);
term module_term_of(const definition* def);

// The callee of a call by functor, the module being X(arity); builds
// Name(X0..) and gives undefined_goal/2 when there is none; a predicate the
// module does not define is the library's when it has one. Uses and updates
// the worker's h.
definition* resolve_call(term functor);

// The arguments of a goal called in `module` (call_module/2), at args: the
// same cells, or a copy at the heap top in which each meta argument of
// def that is not qualified yet is module:Arg. Uses and updates the
// worker's h (at most 16 bytes an argument, within the heap margin).
eaddr qualify_meta_args(worker* w, const definition* def, eaddr args, term module);
// The same for a call with its arguments in X0..: the meta arguments of
// def in the registers are qualified in place.
void qualify_meta_registers(worker* w, const definition* def, term module);

// call/1..8 of X0 with n extra arguments in X1..Xn, the debugger off: the
// callee when X0 (after its Module: qualifications, else in the type-in
// module) is an atom or compound that is no control construct, with the
// goal's arguments and the extra ones loaded into X0.. and the meta
// arguments qualified as call_module/2 would, or undefined_goal/2 with its
// goal built when no module has the predicate. Null, with the registers as
// they were, for every other goal (variables, control constructs, errors),
// which the general path in Prolog takes. Uses and updates the worker's h.
definition* resolve_meta_call(worker* w, unsigned n);
// The same for metacall/4's '$metacall_leaf'(Goal, Module): Goal, in X0,
// called in the module X1 with no extra arguments.
definition* resolve_leaf_call(worker* w);
// Module prolog's predicate Name/Arity when it is defined, else null;
// *atom caches the name's atom (0 the first time).
definition* prolog_predicate(const char* name, unsigned arity, term* atom);
// $plain_body(+Goal): every part of the goal term (through ',', ';', '->'
// and Module:) is callable and none is a variable, so that calling it runs
// the term as it is.
int bip_plain_body(worker* w);
// The general path of the same call: the Prolog predicate that takes it,
// with X0 the goal and, for call/2..8, X1 the list of the extra arguments.
definition* general_meta_call(worker* w, unsigned n);

#endif
