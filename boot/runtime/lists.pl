% List predicates.

append([], L, L).
append([H|T], L, [H|R]) :- append(T, L, R).

% The rest of the list comes first, so that the index sees the end of the
% list and the last element leaves no choicepoint.
member(X, [H|T]) :- '$member'(T, X, H).

'$member'(_, X, X).
'$member'([H|T], X, _) :- '$member'(T, X, H).

memberchk(X, L) :- member(X, L), !.

% The second argument is walked along with the first, as a bound on its
% length: with a partial list on the left and a list on the right the
% reversal ends instead of trying ever longer lists.
reverse(L, R) :- '$reverse'(L, R, [], R).
'$reverse'([], [], R, R).
'$reverse'([H|T], [_|B], A, R) :- '$reverse'(T, B, [H|A], R).

% Like member/2, the walk looks one cell ahead: the last element leaves no
% choicepoint.
select(X, [H|T], R) :- '$lists_select'(T, H, X, R).

'$lists_select'(T, H, H, T).
'$lists_select'([H|T], P, X, [P|R]) :- '$lists_select'(T, H, X, R).

last([X|Xs], Last) :- '$last'(Xs, X, Last).
'$last'([], Last, Last).
'$last'([X|Xs], _, Last) :- '$last'(Xs, X, Last).

% length/2: a list's length; a list of a given length; or, for a partial
% list and an unbound length, the lengths from the shortest up.
length(L, N) :- var(N), '$skip_list'(L, K, T), T == [], !, N = K.
length(L, N) :-
    '$may_be_natural'(N, length/2, 2),
    '$skip_list'(L, K, T),
    '$length'(T, L, K, N).

'$length'(T, _, K, N) :- T == [], !, N = K.
'$length'(T, L, K, N) :- var(T), !, '$length_partial'(T, L, K, N).
'$length'(_, L, _, _) :-
    throw(error(type_error(list, L), context(length/2, 1))).

'$length_partial'(T, _, K, N) :- integer(N), !,
    M is N - K,
    M >= 0,
    '$length_room'(M),
    '$make_list'(M, T).
'$length_partial'(T, L, _, N) :- T == N, !,
    throw(error(type_error(list, L), context(length/2, 1))).
'$length_partial'(T, _, K, N) :- '$grow_list'(T, K, N).

% The engine's space has 32-bit addresses and a list cell takes 8 bytes: a
% list of 2^29 cells or more cannot be built, and is refused at once rather
% than after the memory has filled.
'$length_room'(M) :- M < 1 << 29, !.
'$length_room'(_) :- throw(error(resource_error(memory), context(length/2, 2))).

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

% The walk looks one cell ahead, so that the last element leaves no
% choicepoint.
'$nth_each'([H|T], I0, I, X) :- '$nth_each'(T, H, I0, I, X).

'$nth_each'(_, X, I, I, X).
'$nth_each'([H|T], _, I0, I, X) :- I1 is I0 + 1, '$nth_each'(T, H, I1, I, X).

% append/2: the concatenation of a list of lists.
append(Ls, L) :-
    '$must_be_partial_list'(Ls, append/2, 1),
    '$append_all'(Ls, L).

'$append_all'([], []).
'$append_all'([L|Ls], As) :- append(L, Ws, As), '$append_all'(Ls, Ws).

% delete/3: the list without the elements that unify with X (each test
% undoes its bindings).
delete([], _, []).
delete([Y|Ys], X, R) :-
    (   \+ Y \= X -> R = R1 ; R = [Y|R1] ),
    delete(Ys, X, R1).

select(X, Xs, Y, Ys) :- '$select4'(Xs, X, Y, Ys).

'$select4'([X|T], X, Y, [Y|T]).
'$select4'([H|T], X, Y, [H|T2]) :- '$select4'(T, X, Y, T2).

selectchk(X, L, R) :- select(X, L, R), !.

% Sets as lists: membership is memberchk/2's, so an element unifies.
subtract([], _, []).
subtract([X|Xs], Ys, R) :-
    (   memberchk(X, Ys) -> R = R1 ; R = [X|R1] ),
    subtract(Xs, Ys, R1).

intersection([], _, []).
intersection([X|Xs], Ys, R) :-
    (   memberchk(X, Ys) -> R = [X|R1] ; R = R1 ),
    intersection(Xs, Ys, R1).

union([], L, L).
union([X|Xs], Ys, R) :-
    (   memberchk(X, Ys) -> R = R1 ; R = [X|R1] ),
    union(Xs, Ys, R1).

% list_to_set/2 keeps the first of the elements that are equal (==), in
% their order: the elements numbered by position are sorted, the first of
% each run of equal ones is kept, and those are put back in order.
list_to_set(L, S) :-
    '$must_be_list'(L, list_to_set/2, 1),
    '$lists_number'(L, 1, Numbered),
    keysort(Numbered, Sorted),
    '$lists_first_of_runs'(Sorted, Firsts),
    '$lists_swap'(Firsts, ByPlace0),
    keysort(ByPlace0, ByPlace),
    '$lists_values'(ByPlace, S).

'$lists_number'([], _, []).
'$lists_number'([X|Xs], I, [X-I|Ps]) :- I1 is I + 1, '$lists_number'(Xs, I1, Ps).

'$lists_first_of_runs'([], []).
'$lists_first_of_runs'([X-I|Ps], [X-I|Fs]) :-
    '$lists_skip_equal'(Ps, X, Rest),
    '$lists_first_of_runs'(Rest, Fs).

'$lists_skip_equal'([Y-_|Ps], X, Rest) :- Y == X, !, '$lists_skip_equal'(Ps, X, Rest).
'$lists_skip_equal'(Ps, _, Ps).

'$lists_swap'([], []).
'$lists_swap'([X-I|Ps], [I-X|Qs]) :- '$lists_swap'(Ps, Qs).

'$lists_values'([], []).
'$lists_values'([_-X|Ps], [X|Xs]) :- '$lists_values'(Ps, Xs).

% Sums and extremes of lists of numbers; max_list/2 and min_list/2 fail on
% the empty list, as max_member/2 and min_member/2 do (these two compare
% in the standard order of terms).
sum_list(L, S) :- '$lists_sum'(L, 0, S).
sumlist(L, S) :- '$lists_sum'(L, 0, S).

'$lists_sum'([], S, S).
'$lists_sum'([X|Xs], S0, S) :- S1 is S0 + X, '$lists_sum'(Xs, S1, S).

max_list([X|Xs], M) :- '$lists_max'(Xs, X, M).
'$lists_max'([], M, M).
'$lists_max'([X|Xs], M0, M) :- M1 is max(M0, X), '$lists_max'(Xs, M1, M).

min_list([X|Xs], M) :- '$lists_min'(Xs, X, M).
'$lists_min'([], M, M).
'$lists_min'([X|Xs], M0, M) :- M1 is min(M0, X), '$lists_min'(Xs, M1, M).

max_member(M, [X|Xs]) :- '$lists_max_member'(Xs, X, M).
'$lists_max_member'([], M, M).
'$lists_max_member'([X|Xs], M0, M) :-
    (   X @> M0 -> '$lists_max_member'(Xs, X, M) ; '$lists_max_member'(Xs, M0, M) ).

min_member(M, [X|Xs]) :- '$lists_min_member'(Xs, X, M).
'$lists_min_member'([], M, M).
'$lists_min_member'([X|Xs], M0, M) :-
    (   X @< M0 -> '$lists_min_member'(Xs, X, M) ; '$lists_min_member'(Xs, M0, M) ).

% numlist(Low, High, L): the integers from Low to High.
numlist(L, H, R) :-
    '$must_be_integer'(L, numlist/3, 1),
    '$must_be_integer'(H, numlist/3, 2),
    L =< H,
    '$lists_numlist'(L, H, R).

'$lists_numlist'(H, H, R) :- !, R = [H].
'$lists_numlist'(L, H, [L|R]) :- L1 is L + 1, '$lists_numlist'(L1, H, R).

% nth0/4 and nth1/4: the element at an index and the list without it; with
% the index unbound, every index.
nth0(I, L, X, R) :-
    '$may_be_integer'(I, nth0/4, 1),
    '$lists_nth_rest'(I, 0, L, X, R).
nth1(I, L, X, R) :-
    '$may_be_integer'(I, nth1/4, 1),
    '$lists_nth_rest'(I, 1, L, X, R).

'$lists_nth_rest'(I, Base, L, X, R) :- integer(I), !,
    K is I - Base,
    K >= 0,
    '$lists_nth_del'(K, L, X, R).
'$lists_nth_rest'(I, Base, L, X, R) :- var(L), !, '$lists_nth_insert'(R, Base, I, X, L).
'$lists_nth_rest'(I, Base, L, X, R) :- '$lists_nth_each'(L, Base, I, X, R).

'$lists_nth_del'(0, [X|T], X, T) :- !.
'$lists_nth_del'(K, [H|T], X, [H|R]) :- K1 is K - 1, '$lists_nth_del'(K1, T, X, R).

% Both walks go down the list that is given and look one cell ahead, as
% '$nth_each'/5 does, so that the last index leaves no choicepoint.
'$lists_nth_each'([H|T], I0, I, X, R) :- '$lists_nth_each'(T, H, I0, I, X, R).

'$lists_nth_each'(T, X, I, I, X, T).
'$lists_nth_each'([H|T], P, I0, I, X, [P|R]) :- I1 is I0 + 1, '$lists_nth_each'(T, H, I1, I, X, R).

% The list unbound: X goes into the rest R at every place.
'$lists_nth_insert'(R, I, I, X, [X|R]).
'$lists_nth_insert'([H|R], I0, I, X, [H|L]) :- I1 is I0 + 1, '$lists_nth_insert'(R, I1, I, X, L).

% permutation/2 in either direction: a partial list on one side takes the
% length of the proper list on the other.
permutation(Xs, Ys) :-
    '$skip_list'(Xs, NX, TX),
    '$skip_list'(Ys, NY, TY),
    (   TX == [], TY == [] -> NX =:= NY
    ;   var(TX), TY == [] -> length(Xs, NY)
    ;   TX == [], var(TY) -> length(Ys, NX)
    ;   var(TX), var(TY) -> length(Xs, N), length(Ys, N)
    ;   '$must_be_partial_list'(Xs, permutation/2, 1),
        '$must_be_partial_list'(Ys, permutation/2, 2)
    ),
    '$lists_perm'(Xs, Ys).

'$lists_perm'([], []).
'$lists_perm'(L, [X|P]) :- select(X, L, R), '$lists_perm'(R, P).

% flatten/2: the elements of nested lists, in order; anything that is not
% a list (a variable among them) is an element, and a non-list alone gives
% a one-element list.
flatten(L, F) :- '$lists_flatten'(L, F, []), !.

'$lists_flatten'(V, [V|T], T) :- var(V), !.
'$lists_flatten'([], T, T) :- !.
'$lists_flatten'([H|Rest], F, T) :- !,
    '$lists_flatten'(H, F, F1),
    '$lists_flatten'(Rest, F1, T).
'$lists_flatten'(X, [X|T], T).
