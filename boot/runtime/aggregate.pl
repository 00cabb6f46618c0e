% aggregate_all/3: count, sum, max, min, bag and set over the solutions of
% a goal. The solutions are collected with findall/3; max and min compare
% arithmetically and fail when there is no solution, max(X, W) and
% min(X, W) also give the witness W of the first extreme solution.

:- meta_predicate aggregate_all(?, 0, ?).

aggregate_all(Spec, _, _) :- var(Spec), !,
    throw(error(instantiation_error, context(aggregate_all/3, 1))).
aggregate_all(count, G, N) :- !,
    findall(x, G, L),
    length(L, N).
aggregate_all(count(T), G, N) :- !,
    findall(T, G, L),
    length(L, N).
aggregate_all(sum(E), G, S) :- !,
    findall(E, G, L),
    '$aggregate_sum'(L, 0, S).
aggregate_all(max(E), G, M) :- !,
    findall(E, G, [X|Xs]),
    '$aggregate_max'(Xs, X, M).
aggregate_all(min(E), G, M) :- !,
    findall(E, G, [X|Xs]),
    '$aggregate_min'(Xs, X, M).
aggregate_all(max(E, W), G, max(M, MW)) :- !,
    findall(E-W, G, [X-XW|Ps]),
    X1 is X,
    '$aggregate_max_witness'(Ps, X1, XW, M, MW).
aggregate_all(min(E, W), G, min(M, MW)) :- !,
    findall(E-W, G, [X-XW|Ps]),
    X1 is X,
    '$aggregate_min_witness'(Ps, X1, XW, M, MW).
aggregate_all(bag(E), G, L) :- !,
    findall(E, G, L).
aggregate_all(set(E), G, S) :- !,
    findall(E, G, L),
    sort(L, S).
aggregate_all(Spec, _, _) :-
    throw(error(domain_error(aggregate_template, Spec), context(aggregate_all/3, 1))).

'$aggregate_sum'([], S, S).
'$aggregate_sum'([X|Xs], S0, S) :- S1 is S0 + X, '$aggregate_sum'(Xs, S1, S).

'$aggregate_max'([], M0, M) :- M is M0.
'$aggregate_max'([X|Xs], M0, M) :- M1 is max(M0, X), '$aggregate_max'(Xs, M1, M).

'$aggregate_min'([], M0, M) :- M is M0.
'$aggregate_min'([X|Xs], M0, M) :- M1 is min(M0, X), '$aggregate_min'(Xs, M1, M).

'$aggregate_max_witness'([], M, W, M, W).
'$aggregate_max_witness'([X-XW|Ps], M0, W0, M, W) :-
    (   X > M0 -> X1 is X, '$aggregate_max_witness'(Ps, X1, XW, M, W)
    ;   '$aggregate_max_witness'(Ps, M0, W0, M, W)
    ).

'$aggregate_min_witness'([], M, W, M, W).
'$aggregate_min_witness'([X-XW|Ps], M0, W0, M, W) :-
    (   X < M0 -> X1 is X, '$aggregate_min_witness'(Ps, X1, XW, M, W)
    ;   '$aggregate_min_witness'(Ps, M0, W0, M, W)
    ).
