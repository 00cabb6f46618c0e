% Ordered sets: lists sorted in the standard order of terms without
% duplicates, as list_to_ord_set/2 makes them. The operations walk both
% sets once, comparing their heads; they expect their arguments to be
% ordered sets already and do not check.

list_to_ord_set(L, S) :- sort(L, S).

ord_union([], B, B).
ord_union([A|As], B, S) :- '$ord_union'(B, A, As, S).

'$ord_union'([], A, As, [A|As]).
'$ord_union'([B|Bs], A, As, S) :-
    compare(O, A, B),
    '$ord_union'(O, A, As, B, Bs, S).

'$ord_union'(<, A, As, B, Bs, [A|S]) :- '$ord_union'(As, B, Bs, S).
'$ord_union'(=, A, As, _, Bs, [A|S]) :- ord_union(As, Bs, S).
'$ord_union'(>, A, As, B, Bs, [B|S]) :- '$ord_union'(Bs, A, As, S).

% ord_union/2: the union of a list of ordered sets.
ord_union(Sets, S) :- '$ord_union_all'(Sets, [], S).

'$ord_union_all'([], S, S).
'$ord_union_all'([X|Xs], S0, S) :- ord_union(S0, X, S1), '$ord_union_all'(Xs, S1, S).

ord_subtract([], _, []).
ord_subtract([A|As], B, S) :- '$ord_subtract'(B, A, As, S).

'$ord_subtract'([], A, As, [A|As]).
'$ord_subtract'([B|Bs], A, As, S) :-
    compare(O, A, B),
    '$ord_subtract'(O, A, As, B, Bs, S).

'$ord_subtract'(<, A, As, B, Bs, [A|S]) :- '$ord_subtract_next'(As, B, Bs, S).
'$ord_subtract'(=, _, As, _, Bs, S) :- ord_subtract(As, Bs, S).
'$ord_subtract'(>, A, As, _, Bs, S) :- '$ord_subtract'(Bs, A, As, S).

'$ord_subtract_next'([], _, _, []).
'$ord_subtract_next'([A|As], B, Bs, S) :-
    compare(O, A, B),
    '$ord_subtract'(O, A, As, B, Bs, S).

ord_intersection([], _, []).
ord_intersection([A|As], B, S) :- '$ord_intersection'(B, A, As, S).

'$ord_intersection'([], _, _, []).
'$ord_intersection'([B|Bs], A, As, S) :-
    compare(O, A, B),
    '$ord_intersection'(O, A, As, B, Bs, S).

'$ord_intersection'(<, _, As, B, Bs, S) :- '$ord_intersection'(As, B, Bs, S).
'$ord_intersection'(=, A, As, _, Bs, [A|S]) :- ord_intersection(As, Bs, S).
'$ord_intersection'(>, A, As, _, Bs, S) :- '$ord_intersection'(Bs, A, As, S).

ord_memberchk(X, [Y|Ys]) :-
    compare(O, X, Y),
    '$ord_memberchk'(O, X, Ys).

'$ord_memberchk'(=, _, _).
'$ord_memberchk'(>, X, Ys) :- ord_memberchk(X, Ys).

ord_insert(S, X, S1) :- ord_add_element(S, X, S1).

ord_add_element([], X, [X]).
ord_add_element([Y|Ys], X, S) :-
    compare(O, X, Y),
    '$ord_add'(O, X, Y, Ys, S).

'$ord_add'(<, X, Y, Ys, [X, Y|Ys]).
'$ord_add'(=, _, Y, Ys, [Y|Ys]).
'$ord_add'(>, X, Y, Ys, [Y|S]) :- ord_add_element(Ys, X, S).

ord_del_element([], _, []).
ord_del_element([Y|Ys], X, S) :-
    compare(O, X, Y),
    '$ord_del'(O, X, Y, Ys, S).

'$ord_del'(<, _, Y, Ys, [Y|Ys]).
'$ord_del'(=, _, _, Ys, Ys).
'$ord_del'(>, X, Y, Ys, [Y|S]) :- ord_del_element(Ys, X, S).

% ord_subset(A, B): every element of A is in B.
ord_subset([], _).
ord_subset([A|As], [B|Bs]) :-
    compare(O, A, B),
    '$ord_subset'(O, A, As, Bs).

'$ord_subset'(=, _, As, Bs) :- ord_subset(As, Bs).
'$ord_subset'(>, A, As, Bs) :- ord_subset([A|As], Bs).
