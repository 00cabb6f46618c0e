% Calling goal terms: call/1..8, the interpreter of control constructs
% that the engine also runs for the bodies of dynamic clauses, the answer
% to a call of an undefined predicate, and repeat/0 and \+/1 as
% predicates.
%
% A cut inside a goal term cuts to the level its caller saved: call/N saves
% the level of its own entry, so a cut is local to the call; the condition
% of an if-then-else and the goal of a negation save theirs inside the
% construct, so their cuts are local to them; the branches and the parts
% of a conjunction or disjunction keep the level they were given.
%
% Each goal is called through call_module/2, which is '$nodebug_call'/2
% while the debugger is off and hands the goal to debug_goal/2 while it is
% on, so that meta-called goals are traced.

:- meta_predicate
    call(0), call(1, ?), call(2, ?, ?), call(3, ?, ?, ?), call(4, ?, ?, ?, ?),
    call(5, ?, ?, ?, ?, ?), call(6, ?, ?, ?, ?, ?, ?), call(7, ?, ?, ?, ?, ?, ?, ?),
    once(0), ignore(0), not(0).

% '$meta_call'/1..8 run a goal that names a predicate straight away and
% hand every other goal, and every goal while the debugger is on, to
% '$call_goal'/1 and '$call_extra'/2, which make its body here.
call(G) :- '$meta_call'(G).
call(G, A) :- '$meta_call'(G, A).
call(G, A, B) :- '$meta_call'(G, A, B).
call(G, A, B, C) :- '$meta_call'(G, A, B, C).
call(G, A, B, C, D) :- '$meta_call'(G, A, B, C, D).
call(G, A, B, C, D, E) :- '$meta_call'(G, A, B, C, D, E).
call(G, A, B, C, D, E, F) :- '$meta_call'(G, A, B, C, D, E, F).
call(G, A, B, C, D, E, F, H) :- '$meta_call'(G, A, B, C, D, E, F, H).

'$call_goal'(G) :-
    '$typein_module'(M, M),
    '$metachoice'(L),
    '$goal_body'(G, call/1, B),
    metacall(B, M, L, call).

'$call_extra'(G, Extra) :-
    length(Extra, N),
    N1 is N + 1,
    '$add_args'(G, Extra, G1, call/N1),
    '$typein_module'(M, M),
    '$metachoice'(L),
    '$goal_body'(G1, call/N1, B),
    metacall(B, M, L, call).

'$add_args'(G, _, _, Pred) :- var(G), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$add_args'(M:G, Extra, M:G1, Pred) :- !, '$add_args'(G, Extra, G1, Pred).
'$add_args'(G, Extra, G1, _) :- atom(G), !, G1 =.. [G|Extra].
'$add_args'(G, Extra, G1, _) :- compound(G), !,
    G =.. L0,
    append(L0, Extra, L),
    G1 =.. L.
'$add_args'(G, _, _, Pred) :-
    throw(error(type_error(callable, G), context(Pred, 1))).

% '$goal_body'(G, Pred, B): the body that calling G runs, made before any
% of it runs: a variable in the place of a goal becomes call(V), so that
% what it is bound to later is called as a goal, opaque to cut; a part
% that is not callable makes the whole goal a type error.
'$goal_body'(G, Pred, _) :- var(G), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$goal_body'(G, _, B) :- '$plain_body'(G), !, B = G.
'$goal_body'(G, _, B) :- '$body'(G, B), !.
'$goal_body'(G, Pred, _) :-
    throw(error(type_error(callable, G), context(Pred, 1))).

'$body'(G, call(G)) :- var(G), !.
'$body'((A, B), (A1, B1)) :- !, '$body'(A, A1), '$body'(B, B1).
'$body'((A ; B), (A1 ; B1)) :- !, '$body'(A, A1), '$body'(B, B1).
'$body'((A -> B), (A1 -> B1)) :- !, '$body'(A, A1), '$body'(B, B1).
'$body'(M:G, M:G1) :- nonvar(G), !, '$body'(G, G1).
'$body'(G, G) :- callable(G).

metacall(G, _, _, _) :- var(G), !,
    throw(error(instantiation_error, context(call/1, 1))).
metacall(M:G, _, L, Mode) :- !, metacall(G, M, L, Mode).
metacall((A, B), M, L, Mode) :- !,
    metacall(A, M, L, Mode),
    metacall(B, M, L, Mode).
metacall((C -> T ; E), M, L, Mode) :- !,
    (   '$metachoice'(CL), metacall(C, M, CL, Mode)
    ->  metacall(T, M, L, Mode)
    ;   metacall(E, M, L, Mode)
    ).
metacall((A ; B), M, L, Mode) :- !,
    (   metacall(A, M, L, Mode)
    ;   metacall(B, M, L, Mode)
    ).
metacall((C -> T), M, L, Mode) :- !,
    (   '$metachoice'(CL), metacall(C, M, CL, Mode)
    ->  metacall(T, M, L, Mode)
    ).
metacall(\+ G, M, _, Mode) :- !,
    '$goal_body'(G, call/1, B),
    \+ ( '$metachoice'(CL), metacall(B, M, CL, Mode) ).
metacall(!, _, L, _) :- !, '$metacut'(L).
metacall(G, M, _, _) :- callable(G), !, '$metacall_leaf'(G, M).
metacall(G, _, _, _) :-
    throw(error(type_error(callable, G), context(call/1, 1))).

% '$metacall_leaf'(G, M) runs a goal that names a predicate as call/1 runs
% one, in M, in the engine; while the debugger is on (it traces the goal),
% and for a goal that it does not take, it calls '$metacall_goal'/2.
'$metacall_goal'(G, M) :-
    (   '$library_goal'(G, M)
    ->  '$metacall_library_args'(M, G, G1),
        call_module(G1, prolog)
    ;   call_module(G, M)
    ).

% A goal runs in the module that defines it: the caller's, else the
% library's (module prolog) when that has it. call_module/2 qualifies the
% meta arguments of a predicate with a meta_predicate declaration with the
% caller's module; the library's meta-predicates run an unqualified goal
% in the type-in module (user), so called from another module their goal
% arguments are qualified here.
'$goal_module'(G, M, M1) :- ( '$library_goal'(G, M) -> M1 = prolog ; M1 = M ).

'$library_goal'(G, M) :-
    M \== prolog, \+ '$predicate_property'(G, _, _, M, _),
    '$predicate_property'(G, _, _, prolog, _).

'$metacall_library_args'(user, G, G) :- !.
'$metacall_library_args'(M, G, G1) :- '$meta_declaration'(G, prolog, Spec), !, '$module_meta_args'(G, Spec, M, G1).
'$metacall_library_args'(_, G, G).

once(G) :- call(G), !.

false :- fail.

ignore(G) :- ( call(G) -> true ; true ).

not(G) :- \+ call(G).

% A call of a predicate that has no definition: a module other than user
% and the library sees the predicates of user, its default import module;
% else the unknown flag says whether it raises an existence error, fails,
% or warns and fails. The look-up in user happens at each call, so a
% predicate that user defines after the module was loaded is found; the
% goal arguments of a meta-predicate of user still run in M.
undefined_goal(G, M) :-
    atom(M), M \== user, M \== prolog,
    '$predicate_property'(G, _, _, user, _),
    !,
    (   '$meta_declaration'(G, user, Spec) -> '$module_meta_args'(G, Spec, M, G1) ; G1 = G ),
    call_module(G1, user).
undefined_goal(G, M) :-
    '$unknown_flag'(Flag),
    functor(G, N, A),
    '$undefined_goal'(Flag, M:N/A).

'$undefined_goal'(fail, _) :- !, fail.
'$undefined_goal'(warning, M:PI) :- !,
    print_message(warning, format('unknown procedure ~q:~q', [M, PI])),
    fail.
'$undefined_goal'(_, M:PI) :-
    throw(error(existence_error(procedure, PI), context(M:PI, 0))).

% repeat/0, and \+/1 as a predicate for goals called as terms (compiled
% bodies run the construct in line).
repeat.
repeat :- repeat.

\+ G :- \+ call(G).
