% Attributed variables and coroutining: put_attr/3, get_attr/3, del_attr/2
% per attribute module, the wake-up handlers unify_cva/2 and call_goals/1
% that the engine runs before the next call after such a variable was
% bound, and freeze/2, dif/2 and frozen/2 over goal suspension.
%
% The attribute of module M is kept in M's slot of the variable's vector
% as '$attr'(1, Value) (the first argument is the mask the engine reads; 0
% would mean no attribute). When an attributed variable is bound,
% unify_cva/2 gets it back unbound with the value it was bound to: it
% makes the variable plain, binds it, then calls M:attr_unify_hook(Value0,
% Other) for each module M with an attribute (the type-in module's hook
% when M has none), and the variable's suspended goals. A module that
% keeps an attribute of its own form (any compound with a mask other than
% 0 first) has its own hook called with that whole term. Suspended goals are '$apply'(Goal, PredicateRef, Done); Done is
% bound once the goal ran, so a goal suspended on several variables runs
% once.

put_attr(V, M, Value) :-
    '$attr_args'(V, M, put_attr/3),
    '$save_attribute_info'(M),
    M:'$put_attributes'(V, '$attr'(1, Value)).

get_attr(V, M, Value) :-
    var(V),
    atom(M),
    '$attribute_module'(M),
    M:'$get_attributes'(V, T, Mask),
    Mask =\= 0,
    T = '$attr'(_, Value).

del_attr(V, M) :- var(V), atom(M), '$attribute_module'(M), !, M:'$delete_attributes'(V).
del_attr(_, _).

'$attr_args'(V, _, PI) :- nonvar(V), !,
    throw(error(uninstantiation_error(V), context(PI, 1))).
'$attr_args'(_, M, PI) :- var(M), !, throw(error(instantiation_error, context(PI, 2))).
'$attr_args'(_, M, _) :- atom(M), !.
'$attr_args'(_, M, PI) :- throw(error(type_error(atom, M), context(PI, 2))).

'$attribute_module'(M) :- '$get_all_attribute_modules'(Ms), memberchk(M, Ms).

unify_cva(Var, Value) :-
    '$get_cva'(Var, Vector, Goals),
    '$put_cva'(Var, [], []),
    Var = Value,
    '$get_all_attribute_modules'(Modules),
    '$vector_slots'(Vector, Slots),
    '$attr_hooks'(Modules, Slots, Value),
    call_goals(Goals).

% The slots of a vector; an older vector may have fewer slots than there
% are attribute modules now.
'$vector_slots'([], []) :- !.
'$vector_slots'(Vector, Slots) :- Vector =.. [_|Slots].

'$attr_hooks'(_, [], _) :- !.
'$attr_hooks'([], _, _).
'$attr_hooks'([M|Ms], [A|As], Value) :-
    '$attr_hook'(A, M, Value),
    '$attr_hooks'(Ms, As, Value).

'$attr_hook'(A, M, Value) :- nonvar(A), A = '$attr'(Mask, A0), Mask =\= 0, !,
    '$hook_module'(M, HM),
    HM:attr_unify_hook(A0, Value).
'$attr_hook'(A, M, Value) :- compound(A), A \= '$attr'(_, _), arg(1, A, Mask), integer(Mask), Mask =\= 0, !,
    '$own_form_hook'(M, A, Value).
'$attr_hook'(_, _, _).

% An attribute of a module's own form (a resource's record, say) is the
% module's alone: its hook gets the whole attribute term.
'$own_form_hook'(M, A, Value) :-
    '$predicate_property'(attr_unify_hook(_, _), _, _, M, _), !,
    M:attr_unify_hook(A, Value).
'$own_form_hook'(M, _, _) :-
    throw(error(existence_error(procedure, M:attr_unify_hook/2), unify_cva/2)).

% The module's own hook; a program whose clauses all live in the type-in
% module has its hook there.
'$hook_module'(M, M) :- '$predicate_property'(attr_unify_hook(_, _), _, _, M, _), !.
'$hook_module'(_, M) :- '$typein_module'(M, M).

% A call of a finite-domain constraint predicate (kind 27, made by the
% fincon resource's $fd_install/5) comes here with its goal and the
% predicate's record; library(clpfd) runs its indexicals.
solve_fd_constraint(Goal, Def) :- clpfd:'$fd_solve'(Goal, Def).

% The goals of a list run oldest first (the newest suspension is in front).
call_goals(Goals) :- reverse(Goals, Gs), '$call_suspensions'(Gs).

'$call_suspensions'([]).
'$call_suspensions'([S|Ss]) :- '$wake'(S), '$call_suspensions'(Ss).

'$wake'('$apply'(G, P, Done)) :- P == 0, !, '$wake_unlinked'(Done, G).
'$wake'(S) :- call(S).

'$wake_unlinked'(Done, _) :- nonvar(Done), !.
'$wake_unlinked'([], G) :- call(G).

:- meta_predicate freeze(?, 0).

freeze(V, G) :- var(V), !, '$disjunctive_geler'([V], '$freeze'(V, G)).
freeze(_, G) :- call(G).

% Woken when V was bound; V bound to another variable suspends G again.
'$freeze'(V, G) :- freeze(V, G).

frozen(V, G) :- var(V), !,
    '$get_cva'(V, _, Goals),
    reverse(Goals, Gs),
    '$pending_goals'(Gs, G).
frozen(_, true).

'$pending_goals'([], true).
'$pending_goals'(['$apply'(G0, _, Done)|Ss], G) :- var(Done), !,
    '$pending_goal'(G0, G1),
    '$pending_goals'(Ss, G2),
    '$conjoin'(G1, G2, G).
'$pending_goals'([_|Ss], G) :- '$pending_goals'(Ss, G).

'$pending_goal'('$freeze'(V, G), freeze(V, G)) :- !.
'$pending_goal'('$dif'(X, Y), dif(X, Y)) :- !.
'$pending_goal'(G, G).

'$conjoin'(G, true, G) :- !.
'$conjoin'(G1, G2, (G1, G2)).

% dif(X, Y) holds while X and Y cannot be unified; while they could be, it
% waits on their variables and checks again when one of them is bound.
dif(X, Y) :- '$dif'(X, Y).

'$dif'(X, Y) :- X == Y, !, fail.
'$dif'(X, Y) :- \+ X = Y, !.
'$dif'(X, Y) :-
    '$term_variables'(X-Y, Vs),
    '$disjunctive_geler'(Vs, '$dif'(X, Y)).
