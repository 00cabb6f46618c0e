% List predicates.

append([], L, L).
append([H|T], L, [H|R]) :- append(T, L, R).

% The rest of the list comes first, so that the index sees the end of the
% list and the last element leaves no choicepoint.
member(X, [H|T]) :- '$member'(T, X, H).

'$member'(_, X, X).
'$member'([H|T], X, _) :- '$member'(T, X, H).

memberchk(X, L) :- member(X, L), !.

reverse(L, R) :- '$reverse'(L, [], R).
'$reverse'([], R, R).
'$reverse'([H|T], A, R) :- '$reverse'(T, [H|A], R).

select(X, [X|T], T).
select(X, [H|T], [H|R]) :- select(X, T, R).

last([X|Xs], Last) :- '$last'(Xs, X, Last).
'$last'([], Last, Last).
'$last'([X|Xs], _, Last) :- '$last'(Xs, X, Last).

% length/2: a list's length; a list of a given length; or, for a partial
% list and an unbound length, the lengths from the shortest up.
length(L, N) :-
    '$may_be_natural'(N, length/2, 2),
    '$skip_list'(L, K, T),
    '$length'(T, L, K, N).

'$length'(T, _, K, N) :- T == [], !, N = K.
'$length'(T, L, K, N) :- var(T), !, '$length_partial'(T, L, K, N).
'$length'(_, L, _, _) :-
    throw(error(type_error(list, L), context(length/2, 1))).

'$length_partial'(T, _, K, N) :- integer(N), !, M is N - K, M >= 0, '$make_list'(M, T).
'$length_partial'(T, L, _, N) :- T == N, !,
    throw(error(type_error(list, L), context(length/2, 1))).
'$length_partial'(T, _, K, N) :- '$grow_list'(T, K, N).

'$make_list'(0, L) :- !, L = [].
'$make_list'(N, [_|T]) :- N1 is N - 1, '$make_list'(N1, T).

'$grow_list'([], N, N).
'$grow_list'([_|T], K, N) :- K1 is K + 1, '$grow_list'(T, K1, N).

% nth0/3 and nth1/3: the element at an index, or every index and element.
nth0(I, L, X) :-
    '$may_be_integer'(I, nth0/3, 1),
    '$nth'(I, 0, L, X).
nth1(I, L, X) :-
    '$may_be_integer'(I, nth1/3, 1),
    '$nth'(I, 1, L, X).

'$nth'(I, Base, L, X) :- integer(I), !, K is I - Base, K >= 0, '$nth_at'(K, L, X).
'$nth'(I, Base, L, X) :- '$nth_each'(L, Base, I, X).

'$nth_at'(0, [X|_], X) :- !.
'$nth_at'(K, [_|T], X) :- K1 is K - 1, '$nth_at'(K1, T, X).

'$nth_each'([X|_], I, I, X).
'$nth_each'([_|T], I0, I, X) :- I1 is I0 + 1, '$nth_each'(T, I1, I, X).
