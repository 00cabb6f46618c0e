% Term built-ins over the engine's inline operations and term walks:
% arg/3, compare/3, term_variables/2, unify_with_occurs_check/2, the
% sorting predicates and the type tests the inline table lacks.
%
% arg/3 and compare/3 reach the engine's 'ARG FUNCTION' and 'COMPARE
% FUNCTION' through is/2: with variable operands the compiler passes them
% unevaluated, and the result is the argument or the order atom itself.

arg(N, T, A) :- integer(N), compound(T), N >= 0, !,
    A0 is 'ARG FUNCTION'(N, T),
    A = A0.
arg(N, _, _) :- var(N), !,
    throw(error(instantiation_error, context(arg/3, 1))).
arg(_, T, _) :- var(T), !,
    throw(error(instantiation_error, context(arg/3, 2))).
arg(N, _, _) :- \+ integer(N), !,
    throw(error(type_error(integer, N), context(arg/3, 1))).
arg(_, T, _) :- \+ compound(T), !,
    throw(error(type_error(compound, T), context(arg/3, 2))).
arg(N, _, _) :- N < 0, !,
    throw(error(domain_error(not_less_than_zero, N), context(arg/3, 1))).
arg(N, T, A) :-
    A0 is 'ARG FUNCTION'(N, T),
    A = A0.

compare(O, A, B) :- var(O), !,
    O is 'COMPARE FUNCTION'(A, B).
compare(O, _, _) :- \+ atom(O), !,
    throw(error(type_error(atom, O), context(compare/3, 1))).
compare(O, _, _) :- \+ '$order'(O), !,
    throw(error(domain_error(order, O), context(compare/3, 1))).
compare(O, A, B) :-
    O0 is 'COMPARE FUNCTION'(A, B),
    O = O0.

'$order'(<).
'$order'(=).
'$order'(>).

% Every occurrence of a variable in T, in order, as the difference of Vs0
% and Vs: a variable that occurs twice is there twice (the writers of
% answers and clauses name a variable that occurs once _).
'$variable_occurrences'(T, [T|Vs], Vs) :- var(T), !.
'$variable_occurrences'(T, Vs, Vs) :- atomic(T), !.
'$variable_occurrences'(T, Vs0, Vs) :-
    T =.. [_|As],
    '$variable_occurrences_list'(As, Vs0, Vs).

'$variable_occurrences_list'([], Vs, Vs).
'$variable_occurrences_list'([A|As], Vs0, Vs) :-
    '$variable_occurrences'(A, Vs0, Vs1),
    '$variable_occurrences_list'(As, Vs1, Vs).

term_variables(T, Vs) :-
    '$must_be_partial_list'(Vs, term_variables/2, 2),
    '$term_variables'(T, Vs0),
    Vs = Vs0.

unify_with_occurs_check(X, Y) :- '$unify_with_occurs_check'(X, Y).

acyclic_term(T) :- '$acyclic'(T).

cyclic_term(T) :- \+ '$acyclic'(T).

% General is an instance of Specific without binding a variable of
% Specific (bindings among General's own variables are undone).
subsumes_term(General, Specific) :-
    \+ \+ ( term_variables(Specific, V0),
            unify_with_occurs_check(General, Specific),
            term_variables(V0, V1),
            V0 == V1 ).

is_list(L) :- '$skip_list'(L, _, T), T == [].

% --- Sorting -----------------------------------------------------------------
%
% sort/2, msort/2 and keysort/2 sort natively ('$sort_list'/3). predsort/3
% runs a natural merge sort: the list is cut into its ascending runs, which
% are merged in pairs until one is left, dropping the pairs its order calls
% =.

% A proper list and an unbound result need no other check.
sort(L, S) :- var(S), '$skip_list'(L, _, T), T == [], !, '$sort_list'(L, dedup, S).
sort(L, S) :- '$sort_input'(L, S, sort/2), '$sort_list'(L, dedup, S).
msort(L, S) :- var(S), '$skip_list'(L, _, T), T == [], !, '$sort_list'(L, keep, S).
msort(L, S) :- '$sort_input'(L, S, msort/2), '$sort_list'(L, keep, S).
% A proper list and an unbound result: the native sort fails on an
% element that is not a pair, and the checking clause gives the error.
keysort(L, S) :- var(S), '$skip_list'(L, _, T), T == [], '$sort_list'(L, key, S0), !, S = S0.
keysort(L, S) :-
    '$sort_input'(L, S, keysort/2),
    '$must_be_pairs'(L, L),
    '$sort_pairs_input'(S),
    '$sort_list'(L, key, S).

:- meta_predicate predsort(3, ?, ?).

predsort(P, L, S) :-
    '$sort_input'(L, S, predsort/3),
    '$runs'(L, P, Runs),
    '$merge_all'(Runs, P, S0),
    S = S0.

'$sort_input'(L, S, Pred) :-
    '$must_be_list'(L, Pred, 1),
    '$sort_arg'(Pred, SA),
    '$must_be_partial_list'(S, Pred, SA).

'$sort_arg'(predsort/3, 3) :- !.
'$sort_arg'(_, 2).

'$must_be_pairs'([], _).
'$must_be_pairs'([P|Ps], L) :- '$must_be_pair'(P), '$must_be_pairs'(Ps, L).

'$must_be_pair'(P) :- var(P), !,
    throw(error(instantiation_error, context(keysort/2, 1))).
'$must_be_pair'(_-_) :- !.
'$must_be_pair'(P) :-
    throw(error(type_error(pair, P), context(keysort/2, 1))).

% The sorted argument of keysort/2 may hold pairs and variables only.
'$sort_pairs_input'(S) :- var(S), !.
'$sort_pairs_input'([]).
'$sort_pairs_input'([P|Ps]) :- '$sort_pair_or_var'(P), '$sort_pairs_input'(Ps).

'$sort_pair_or_var'(P) :- var(P), !.
'$sort_pair_or_var'(_-_) :- !.
'$sort_pair_or_var'(P) :-
    throw(error(type_error(pair, P), context(keysort/2, 2))).

% The ascending runs of the list under the order P.
'$runs'([], _, []).
'$runs'([X|Xs], P, [Run|Runs]) :-
    '$run'(Xs, X, P, Run, Rest),
    '$runs'(Rest, P, Runs).

'$run'([], X, _, [X], []).
'$run'([Y|Ys], X, P, Run, Rest) :-
    '$pred_order'(P, O, X, Y),
    '$run_step'(O, X, Y, Ys, P, Run, Rest).

'$run_step'(<, X, Y, Ys, P, [X|Run], Rest) :- '$run'(Ys, Y, P, Run, Rest).
'$run_step'(=, X, _, Ys, P, Run, Rest) :- '$run'(Ys, X, P, Run, Rest).
'$run_step'(>, X, Y, Ys, _, [X], [Y|Ys]).

'$merge_all'([], _, []) :- !.
'$merge_all'([R], _, R) :- !.
'$merge_all'(Rs, P, S) :-
    '$merge_pairs'(Rs, P, Rs1),
    '$merge_all'(Rs1, P, S).

'$merge_pairs'([], _, []).
'$merge_pairs'([R], _, [R]) :- !.
'$merge_pairs'([R1, R2|Rs], P, [R|Rs1]) :-
    '$merge'(R1, R2, P, R),
    '$merge_pairs'(Rs, P, Rs1).

'$merge'([], Ys, _, Ys) :- !.
'$merge'(Xs, [], _, Xs) :- !.
'$merge'([X|Xs], [Y|Ys], P, M) :-
    '$pred_order'(P, O, X, Y),
    '$merge_step'(O, X, Xs, Y, Ys, P, M).

'$merge_step'(<, X, Xs, Y, Ys, P, [X|M]) :- '$merge'(Xs, [Y|Ys], P, M).
'$merge_step'(>, X, Xs, Y, Ys, P, [Y|M]) :- '$merge'([X|Xs], Ys, P, M).
'$merge_step'(=, X, Xs, _, Ys, P, [X|M]) :- '$merge'(Xs, Ys, P, M).

'$pred_order'(P, O, X, Y) :-
    call(P, O0, X, Y),
    '$pred_order_check'(O0, P),
    !,
    O = O0.

'$pred_order_check'(O, _) :- var(O), !,
    throw(error(instantiation_error, context(predsort/3, 1))).
'$pred_order_check'(O, _) :- '$order'(O), !.
'$pred_order_check'(O, _) :-
    throw(error(domain_error(order, O), context(predsort/3, 1))).

% sort/4: sorting on the whole element (key 0) or on an argument, in the
% order @< (ascending, equal keys merged), @=< (ascending, stable), @> or
% @>= (descending likewise); where keys are merged the first element with
% that key stays. Descending stable sorting sorts the reversed list and
% reverses the result, which keeps equal keys in their first order.
sort(Key, Order, L, S) :-
    '$sort4_key'(Key),
    '$sort4_order'(Order),
    '$must_be_list'(L, sort/4, 3),
    '$must_be_partial_list'(S, sort/4, 4),
    '$sort4_checked'(Key, Order, L, S0),
    S = S0.

% On whole elements the standard order sorts straight away; on an
% argument, the elements are sorted as Key-Element pairs.
'$sort4_checked'(0, Order, L, S) :- !, '$sort4_whole'(Order, L, S).
'$sort4_checked'(Key, Order, L, S) :-
    '$sort4_pairs'(L, Key, Ps),
    '$sort4'(Order, Ps, Sorted),
    '$sort4_values'(Sorted, S).

'$sort4_whole'(@=<, L, S) :- msort(L, S).
'$sort4_whole'(@<, L, S) :- sort(L, S).
'$sort4_whole'(@>=, L, S) :- reverse(L, R), msort(R, S0), reverse(S0, S).
'$sort4_whole'(@>, L, S) :- sort(L, S0), reverse(S0, S).

'$sort4_key'(K) :- var(K), !, throw(error(instantiation_error, context(sort/4, 1))).
'$sort4_key'(K) :- integer(K), K >= 0, !.
'$sort4_key'(K) :- integer(K), !, throw(error(domain_error(not_less_than_zero, K), context(sort/4, 1))).
'$sort4_key'(K) :- throw(error(type_error(integer, K), context(sort/4, 1))).

'$sort4_order'(O) :- var(O), !, throw(error(instantiation_error, context(sort/4, 2))).
'$sort4_order'(@<) :- !.
'$sort4_order'(@=<) :- !.
'$sort4_order'(@>) :- !.
'$sort4_order'(@>=) :- !.
'$sort4_order'(O) :- throw(error(domain_error(order, O), context(sort/4, 2))).

'$sort4_pairs'([], _, []).
'$sort4_pairs'([X|Xs], K, [A-X|Ps]) :-
    (   compound(X) -> true ; throw(error(type_error(compound, X), context(sort/4, 3))) ),
    (   arg(K, X, A) -> true ; throw(error(type_error(compound, X), context(sort/4, 3))) ),
    '$sort4_pairs'(Xs, K, Ps).

'$sort4'(@=<, Ps, S) :- keysort(Ps, S).
'$sort4'(@<, Ps, S) :- keysort(Ps, S0), '$sort4_merge'(S0, S).
'$sort4'(@>=, Ps, S) :- reverse(Ps, R), keysort(R, S0), reverse(S0, S).
'$sort4'(@>, Ps, S) :- keysort(Ps, S0), '$sort4_merge'(S0, S1), reverse(S1, S).

'$sort4_merge'([], []).
'$sort4_merge'([K-X|Ps], [K-X|Qs]) :- '$sort4_skip'(Ps, K, Rest), '$sort4_merge'(Rest, Qs).

'$sort4_skip'([K1-_|Ps], K, Rest) :- K1 == K, !, '$sort4_skip'(Ps, K, Rest).
'$sort4_skip'(Ps, _, Ps).

'$sort4_values'([], []).
'$sort4_values'([_-X|Ps], [X|Xs]) :- '$sort4_values'(Ps, Xs).

% --- Argument checks ---------------------------------------------------------

% A proper list; a partial list is an instantiation error.
'$must_be_list'(L, Pred, Arg) :-
    '$skip_list'(L, _, T),
    '$list_end'(T, L, Pred, Arg).

'$list_end'(T, _, Pred, Arg) :- var(T), !,
    throw(error(instantiation_error, context(Pred, Arg))).
'$list_end'([], _, _, _) :- !.
'$list_end'(_, L, Pred, Arg) :-
    throw(error(type_error(list, L), context(Pred, Arg))).

% A list or a partial list.
'$must_be_partial_list'(L, Pred, Arg) :-
    '$skip_list'(L, _, T),
    '$partial_list_end'(T, L, Pred, Arg).

'$partial_list_end'(T, _, _, _) :- var(T), !.
'$partial_list_end'([], _, _, _) :- !.
'$partial_list_end'(_, L, Pred, Arg) :-
    throw(error(type_error(list, L), context(Pred, Arg))).

% '$skip_list'(L, N, T), native (builtins/list_builtins.cpp): L is N list
% cells in front of T, which is not a list cell; a cyclic list ends in a
% cell of its own.

'$must_be_integer'(X, Pred, Arg) :- var(X), !,
    throw(error(instantiation_error, context(Pred, Arg))).
'$must_be_integer'(X, _, _) :- integer(X), !.
'$must_be_integer'(X, Pred, Arg) :-
    throw(error(type_error(integer, X), context(Pred, Arg))).

% An integer or a variable.
'$may_be_integer'(X, _, _) :- var(X), !.
'$may_be_integer'(X, _, _) :- integer(X), !.
'$may_be_integer'(X, Pred, Arg) :-
    throw(error(type_error(integer, X), context(Pred, Arg))).

% An integer 0 or greater, or a variable.
'$may_be_natural'(X, Pred, Arg) :-
    '$may_be_integer'(X, Pred, Arg),
    '$not_negative'(X, Pred, Arg).

'$not_negative'(X, _, _) :- var(X), !.
'$not_negative'(X, _, _) :- X >= 0, !.
'$not_negative'(X, Pred, Arg) :-
    throw(error(domain_error(not_less_than_zero, X), context(Pred, Arg))).
