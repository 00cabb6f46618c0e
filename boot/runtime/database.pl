% The dynamic database as a program sees it: clauses of dynamic
% predicates, the recorded database, solutions collected by findall/3 and
% its kin, and the blackboard.
%
% A clause is stored as the list cell [Head | Body] under its predicate's
% root; its reference is '$ref'(Ptr, Serial), good only while the clause
% lives: '$ptr_ref'/2 gives the null pointer 0 for a reference whose clause
% was erased or freed, even when another record took its place. A call sees the clauses that were alive when it
% started (the logical update view), whatever is asserted or retracted
% while it runs.
%
% Recorded terms are clauses of '$record'/2 whose first argument is the
% key: an atom or number stands for itself, a compound term for its name
% and arity only.

:- dynamic('$record'/2).

:- meta_predicate
    assert(:), asserta(:), assertz(:), assert(:, ?), asserta(:, ?), assertz(:, ?),
    retract(:), retractall(:), clause(:, ?), abolish(:),
    findall(?, 0, ?), findall(?, 0, ?, ?), forall(0, 0), bagof(?, ^, ?), setof(?, ^, ?).

% --- Clauses ----------------------------------------------------------------

assert(C) :- '$assertz_fact'(C), !.
assert(C) :- '$assert'(C, z, assert/1, _).
assertz(C) :- '$assertz_fact'(C), !.
assertz(C) :- '$assert'(C, z, assertz/1, _).
asserta(C) :- '$assert'(C, a, asserta/1, _).
assert(C, Ref) :- '$assert'(C, z, assert/2, Ptr), '$ptr_ref'(Ptr, Ref).
assertz(C, Ref) :- '$assert'(C, z, assertz/2, Ptr), '$ptr_ref'(Ptr, Ref).
asserta(C, Ref) :- '$assert'(C, a, asserta/2, Ptr), '$ptr_ref'(Ptr, Ref).

% A clause of a dynamic predicate that exists takes the short way: its
% root found at once, the checks of the general way being those it passes.
'$assert'(C, Where, _, Ptr) :-
    '$assert_target'(C, H, B, M),
    '$current_clauses'(H, Root, M),
    !,
    '$insert'(Where, Root, [H|B], Ptr).
'$assert'(C, Where, PI, Ptr) :-
    '$typein_module'(M0, M0),
    '$clause_parts'(C, M0, M, H, B, PI),
    '$dynamic_root'(H, M, PI, Root),
    '$insert'(Where, Root, [H|B], Ptr).

% Head, body and module of a clause whose head is not qualified: M:C with
% M an atom, or C in the type-in module.
'$assert_target'(Q, H, B, M) :- nonvar(Q), Q = M0:C, atom(M0), !, '$assert_plain'(C, H, B), M = M0.
'$assert_target'(C, H, B, M) :- '$assert_plain'(C, H, B), '$typein_module'(M, M).

'$assert_plain'(C, H, B) :-
    nonvar(C),
    (   C = (H :- B) -> callable(H), H \= _:_, ( var(B) -> true ; callable(B) )
    ;   callable(C), C \= _:_, H = C, B = true
    ).

'$insert'(a, Root, T, Ptr) :- '$inserta'(Root, T, Ptr).
'$insert'(z, Root, T, Ptr) :- '$insertz'(Root, T, Ptr).

% Module, head and body of a clause term.
'$clause_parts'(C, _, _, _, _, PI) :- var(C), !,
    throw(error(instantiation_error, context(PI, 1))).
'$clause_parts'(M:C, _, M1, H, B, PI) :- !, '$clause_parts'(C, M, M1, H, B, PI).
'$clause_parts'((H0 :- B0), M0, M, H, B, PI) :- !,
    '$head_module'(H0, M0, M, H, PI),
    '$clause_body'(B0, B, PI).
'$clause_parts'(H0, M0, M, H, true, PI) :- '$head_module'(H0, M0, M, H, PI).

'$head_module'(H, _, _, _, PI) :- var(H), !,
    throw(error(instantiation_error, context(PI, 1))).
'$head_module'(M:H0, _, M1, H, PI) :- !, '$head_module'(H0, M, M1, H, PI).
'$head_module'(H, M0, M, H, _) :- callable(H), !, '$goal_module'(H, M0, M).
'$head_module'(H, _, _, _, PI) :- throw(error(type_error(callable, H), context(PI, 1))).

'$clause_body'(B, B, _) :- var(B), !.
'$clause_body'(B, B, _) :- callable(B), !.
'$clause_body'(B, _, PI) :- throw(error(type_error(callable, B), context(PI, 1))).

% The root of a dynamic predicate, made dynamic when it is not defined yet.
'$dynamic_root'(H, M, _, Root) :- '$current_clauses'(H, R, M), !, Root = R.
'$dynamic_root'(H, M, PI, _) :- '$predicate_property'(H, _, _, M, _), !,
    '$static_error'(H, modify, static_procedure, PI).
'$dynamic_root'(H, M, _, Root) :-
    functor(H, N, A),
    '$define_predicate'((M:N)/A, dynamic),
    '$current_clauses'(H, Root, M).

'$static_error'(H, Action, Type, PI) :-
    functor(H, N, A),
    throw(error(permission_error(Action, Type, N/A), context(PI, 1))).

retract(C) :-
    '$typein_module'(M0, M0),
    '$clause_parts'(C, M0, M, H, B, retract/1),
    '$retract'(H, B, M).

'$retract'(H, B, M) :- '$current_clauses'(H, Root, M), !,
    '$current_instance'(H, B, Root, Ptr),
    '$erase'(Ptr).
'$retract'(H, _, M) :- '$predicate_property'(H, _, _, M, _), !,
    '$static_error'(H, modify, static_procedure, retract/1).

retractall(H0) :-
    '$typein_module'(M0, M0),
    '$head_module'(H0, M0, M, H, retractall/1),
    '$retractall'(H, M).

'$retractall'(H, M) :- '$current_clauses'(H, Root, M), !, '$erase_all'(H, Root).
'$retractall'(H, M) :- '$predicate_property'(H, _, _, M, _), !,
    '$static_error'(H, modify, static_procedure, retractall/1).
'$retractall'(H, M) :- functor(H, N, A), '$define_predicate'((M:N)/A, dynamic).

'$erase_all'(H, Root) :- '$current_instance'(H, _, Root, Ptr), '$erase'(Ptr), fail.
'$erase_all'(_, _).

abolish(Spec) :- '$typein_module'(M, M), '$abolish_spec'(Spec, M).

'$abolish_spec'(S, _) :- var(S), !, throw(error(instantiation_error, context(abolish/1, 1))).
'$abolish_spec'(M:S, _) :- !, '$abolish_spec'(S, M).
'$abolish_spec'(N/A, M0) :- atom(N), integer(A), A >= 0, !,
    functor(H, N, A),
    '$goal_module'(H, M0, M),
    '$abolish_predicate'(H, M).
'$abolish_spec'(N/A, _) :- ( var(N) ; var(A) ), !,
    throw(error(instantiation_error, context(abolish/1, 1))).
'$abolish_spec'(N/_, _) :- \+ atom(N), !,
    throw(error(type_error(atom, N), context(abolish/1, 1))).
'$abolish_spec'(_/A, _) :- \+ integer(A), !,
    throw(error(type_error(integer, A), context(abolish/1, 1))).
'$abolish_spec'(_/A, _) :- A < 0, !,
    throw(error(domain_error(not_less_than_zero, A), context(abolish/1, 1))).
'$abolish_spec'(S, _) :- throw(error(type_error(predicate_indicator, S), context(abolish/1, 1))).

'$abolish_predicate'(H, M) :- '$current_clauses'(H, Root, M), !,
    '$erase_all'(H, Root),
    '$abolish'(H, M).
'$abolish_predicate'(H, M) :- '$predicate_property'(H, _, _, M, _), !,
    '$static_error'(H, modify, static_procedure, abolish/1).
'$abolish_predicate'(_, _).

clause(H0, B) :-
    '$typein_module'(M0, M0),
    '$head_module'(H0, M0, M, H, clause/2),
    '$clause_body'(B, _, clause/2),
    '$clause'(H, B, M).

'$clause'(H, B, M) :- '$current_clauses'(H, Root, M), !, '$current_instance'(H, B, Root, _).
'$clause'(H, _, M) :- '$predicate_property'(H, _, _, M, _), !,
    '$static_error'(H, access, private_procedure, clause/2).

dynamic(Spec) :- '$typein_module'(M, M), '$dynamic_specs'(Spec, M).

'$dynamic_specs'(S, _) :- var(S), !, throw(error(instantiation_error, context((dynamic)/1, 1))).
'$dynamic_specs'(M:S, _) :- !, '$dynamic_specs'(S, M).
'$dynamic_specs'((A, B), M) :- !, '$dynamic_specs'(A, M), '$dynamic_specs'(B, M).
'$dynamic_specs'([], _) :- !.
'$dynamic_specs'([S|Ss], M) :- !, '$dynamic_specs'(S, M), '$dynamic_specs'(Ss, M).
'$dynamic_specs'(N/A, M) :- atom(N), integer(A), A >= 0, !,
    functor(H, N, A),
    '$dynamic_root'(H, M, (dynamic)/1, _).
'$dynamic_specs'(S, _) :- throw(error(type_error(predicate_indicator, S), context((dynamic)/1, 1))).

% --- References -------------------------------------------------------------

erase(Ref) :- '$reference'(Ref, erase/1, Ptr), '$erase'(Ptr).

instance(Ref, T) :-
    '$reference'(Ref, instance/2, Ptr),
    '$instance'(H, B, Ptr),
    '$instance_term'(H, B, T).

'$instance_term'('$record'(_, T0), _, T) :- !, T = T0.
'$instance_term'(H, B, (H :- B)).

% The pointer of a live reference; a stale one fails.
'$reference'(Ref, PI, _) :- var(Ref), !, throw(error(instantiation_error, context(PI, 1))).
'$reference'(Ref, _, Ptr) :- Ref = '$ref'(_, _), !, '$ptr_ref'(Ptr0, Ref), Ptr0 \== 0, Ptr = Ptr0.
'$reference'(Ref, PI, _) :- throw(error(type_error(db_reference, Ref), context(PI, 1))).

% --- Recorded terms ---------------------------------------------------------

recorda(K, T) :- '$record'(a, K, T, recorda/2, _).
recorda(K, T, Ref) :- '$record'(a, K, T, recorda/3, Ref).
recordz(K, T) :- '$record'(z, K, T, recordz/2, _).
recordz(K, T, Ref) :- '$record'(z, K, T, recordz/3, Ref).

'$record'(Where, K, T, PI, Ref) :-
    '$record_key'(K, PI, Key),
    '$current_clauses'('$record'(_, _), Root, prolog),
    '$insert'(Where, Root, ['$record'(Key, T)|true], Ptr),
    '$ptr_ref'(Ptr, Ref).

recorded(K, T) :- recorded(K, T, _).
recorded(K, T, Ref) :-
    '$recorded_key'(K, Key),
    '$current_clauses'('$record'(_, _), Root, prolog),
    '$current_instance'('$record'(Key, T), _, Root, Ptr),
    K = Key,
    '$ptr_ref'(Ptr, Ref).

% current_key(?Name, ?Key): Key, as general as the key of a recorded term
% (f(_, _) for a term recorded under f(a, b)), is the key of a live
% recorded term, and Name its name (a number key is its own name).
current_key(Name, Key) :-
    '$current_clauses'('$record'(_, _), Root, prolog),
    '$current_key'(Root, Keys, Name, Key),
    member(Key, Keys),
    '$current_key_name'(Key, Name).

'$current_key_name'(Key, Name) :- atomic(Key), !, Name = Key.
'$current_key_name'(Key, Name) :- functor(Key, Name, _).

'$record_key'(K, PI, _) :- var(K), !, throw(error(instantiation_error, context(PI, 1))).
'$record_key'(K, _, K) :- atomic(K), !.
'$record_key'(K, _, Key) :- functor(K, N, A), functor(Key, N, A).

'$recorded_key'(K, _) :- var(K), !.
'$recorded_key'(K, Key) :- '$record_key'(K, recorded/3, Key).

% --- Collecting solutions ---------------------------------------------------
% The solutions go to a setof root as stored terms, in the order they come,
% and come back as one list. An exception from the goal frees the
% root before it passes on, and so does a list too long for the heap
% (whose resource error comes at the next call).

findall(T, G, L) :- '$findall'(T, G, [], L0), L = L0.
findall(T, G, L, Tail) :- '$findall'(T, G, Tail, L0), L = L0.

'$findall'(T, G, Tail, L) :-
    '$add_setof_root'(Root),
    '$findall_fill'(T, G, Root),
    (   '$setof_list'(Root, Tail, L)
    ->  '$remove_setof_root'(Root)
    ;   '$remove_setof_root'(Root),
        fail
    ).

'$findall_fill'(T, G, Root) :- catch('$findall_each'(T, G, Root), E, '$findall_abort'(Root, E)).
'$findall_fill'(_, _, _).

'$findall_each'(T, G, Root) :- call(G), '$findall_add'(Root, T), fail.

'$findall_abort'(Root, E) :- '$remove_setof_root'(Root), throw(E).

forall(C, A) :- \+ '$forall_counter'(C, A).

'$forall_counter'(C, A) :- call(C), \+ call(A).

bagof(T, G, L) :-
    '$free_variables'(T, G, Goal, W),
    '$bagof'(W, T, Goal, L).

setof(T, G, S) :-
    bagof(T, G, L),
    '$sort_list'(L, dedup, S).

'$bagof'(W, T, G, L) :- W == v, !, findall(T, G, L), L \== [].
'$bagof'(W, T, G, L) :-
    findall(W-T, G, Pairs),
    '$bagof_partition'(Pairs, Groups0),
    '$sort_list'(Groups0, key, Groups),
    '$bagof_member'(Groups, W, L).

% Groups of the solutions whose witnesses are variants of each other, each
% W-(Variants-Solutions) in the order found; then in standard order of the
% witnesses, one group at a time, the witness unified with every variant.
'$bagof_partition'([], []).
'$bagof_partition'([W0-T0|Ps], [W0-(Ws-[T0|Ts])|Gs]) :-
    '$bagof_split'(Ps, W0, Ws, Ts, Rest),
    '$bagof_partition'(Rest, Gs).

'$bagof_member'([W0-(Ws-Ts)|_], W, Ts) :- '$unify_each'([W0|Ws], W).
'$bagof_member'([_|Gs], W, L) :- '$bagof_member'(Gs, W, L).

'$bagof_split'([], _, [], [], []).
'$bagof_split'([W1-T1|Ps], W0, [W1|Ws], [T1|Ts], Rest) :- '$variant'(W1, W0), !,
    '$bagof_split'(Ps, W0, Ws, Ts, Rest).
'$bagof_split'([P|Ps], W0, Ws, Ts, [P|Rest]) :- '$bagof_split'(Ps, W0, Ws, Ts, Rest).

'$unify_each'([], _).
'$unify_each'([X|Xs], X) :- '$unify_each'(Xs, X).

'$variant'(A, B) :- \+ \+ '$subsumes'(A, B), \+ \+ '$subsumes'(B, A).

% Goal is G without its V^ prefixes; W is v(V1, ..., Vn) of the variables
% of Goal that are neither in T nor bound by a ^.
'$free_variables'(T, G, Goal, W) :-
    '$strip_carets'(G, Goal, Bound),
    '$term_variables'(T-Bound, Excluded),
    '$term_variables'(Goal, Vars),
    '$vars_subtract'(Vars, Excluded, Free),
    W =.. [v|Free].

'$strip_carets'(G, G, []) :- var(G), !.
'$strip_carets'(V^G, Goal, [V|B]) :- !, '$strip_carets'(G, Goal, B).
'$strip_carets'(M:G, M:Goal, B) :- atom(M), !, '$strip_carets'(G, Goal, B).
'$strip_carets'(G, G, []).

'$vars_subtract'([], _, []).
'$vars_subtract'([V|Vs], Ex, R) :- '$var_in'(V, Ex), !, '$vars_subtract'(Vs, Ex, R).
'$vars_subtract'([V|Vs], Ex, [V|R]) :- '$vars_subtract'(Vs, Ex, R).

'$var_in'(V, [X|_]) :- V == X, !.
'$var_in'(V, [_|Xs]) :- '$var_in'(V, Xs).

% --- The blackboard ---------------------------------------------------------
% One per module; keys are atoms and small integers.

bb_put(K, V) :- '$bb_key'(K, bb_put/2, M), '$bb_put'(M, K, V).
bb_get(K, V) :- '$bb_key'(K, bb_get/2, M), '$bb_get'(M, K, V).
bb_delete(K, V) :- '$bb_key'(K, bb_delete/2, M), '$bb_delete'(M, K, V).
bb_update(K, Old, New) :- '$bb_key'(K, bb_update/3, M), '$bb_update'(M, K, Old, New, 0).

'$bb_key'(K, PI, _) :- var(K), !, throw(error(instantiation_error, context(PI, 1))).
'$bb_key'(K, _, M) :- atom(K), !, '$typein_module'(M, M).
'$bb_key'(K, _, M) :- integer(K), !, '$typein_module'(M, M).
'$bb_key'(K, PI, _) :- throw(error(type_error(atomic, K), context(PI, 1))).
