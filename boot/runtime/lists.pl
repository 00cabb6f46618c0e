% List and arithmetic helpers.

append([], L, L).
append([H|T], L, [H|R]) :- append(T, L, R).

member(X, [X|_]).
member(X, [_|T]) :- member(X, T).

memberchk(X, L) :- member(X, L), !.

reverse(L, R) :- '$reverse'(L, [], R).
'$reverse'([], R, R).
'$reverse'([H|T], A, R) :- '$reverse'(T, [H|A], R).

length(L, N) :- var(N), !, '$length'(L, 0, N).
length(L, N) :- integer(N), N >= 0, '$make_list'(N, L).

'$length'([], N, N).
'$length'([_|T], N0, N) :- N1 is N0 + 1, '$length'(T, N1, N).

'$make_list'(0, L) :- !, L = [].
'$make_list'(N, [_|T]) :- N1 is N - 1, '$make_list'(N1, T).

nth0(I, L, X) :- integer(I), !, I >= 0, '$nth'(I, L, X).
nth1(I, L, X) :- integer(I), !, I >= 1, I0 is I - 1, '$nth'(I0, L, X).
'$nth'(0, [X|_], X) :- !.
'$nth'(I, [_|T], X) :- I1 is I - 1, '$nth'(I1, T, X).

select(X, [X|T], T).
select(X, [H|T], [H|R]) :- select(X, T, R).

between(L, H, X) :- integer(X), !, X >= L, X =< H.
between(L, H, L) :- L =< H.
between(L, H, X) :- L < H, L1 is L + 1, between(L1, H, X).
