% Classic benchmark programs, with results checked.

main :-
    range(1, 30, L), nrev(L, R), write(nrev(R)), nl,
    nrev_loop(300),
    qsort([27,74,17,33,94,18,46,83,65,2,32,53,28,85,99,47,28,82,6,11,55,29,39,81,
           90,37,10,0,66,51,7,21,85,27,31,63,75,4,95,99,11,28,61,74,18,92,40,53,59,8],
          S, []),
    write(qsort(S)), nl,
    tak(18, 12, 6, T), write(tak(T)), nl,
    queens(8, Q), write(queens(Q)), nl,
    count_queens(6, N6), write(queens6_solutions(N6)), nl,
    zebra(Owner, Drinker), write(zebra(Owner, Drinker)), nl,
    deriv_cases,
    terms_with_numbers.

% Naive reverse.
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
nrev([], []).
nrev([H|T], R) :- nrev(T, RT), app(RT, [H], R).
range(N, M, []) :- N > M, !.
range(N, M, [N|T]) :- N1 is N + 1, range(N1, M, T).
nrev_loop(0) :- !.
nrev_loop(N) :- range(1, 30, L), nrev(L, _), N1 is N - 1, nrev_loop(N1).

% Quick sort with difference lists.
qsort([], R, R).
qsort([X|L], R, R0) :-
    partition(L, X, L1, L2),
    qsort(L2, R1, R0),
    qsort(L1, R, [X|R1]).
partition([], _, [], []).
partition([X|L], Y, [X|L1], L2) :- X =< Y, !, partition(L, Y, L1, L2).
partition([X|L], Y, L1, [X|L2]) :- partition(L, Y, L1, L2).

% Takeuchi.
tak(X, Y, Z, A) :- X =< Y, !, Z = A.
tak(X, Y, Z, A) :-
    X1 is X - 1, Y1 is Y - 1, Z1 is Z - 1,
    tak(X1, Y, Z, A1), tak(Y1, Z, X, A2), tak(Z1, X, Y, A3),
    tak(A1, A2, A3, A).

% N-queens by permutation and safety test.
queens(N, Qs) :- range(1, N, Ns), permutation(Ns, Qs), safe(Qs).
permutation([], []).
permutation(L, [H|T]) :- select(H, L, R), permutation(R, T).
safe([]).
safe([Q|Qs]) :- no_attack(Q, Qs, 1), safe(Qs).
no_attack(_, [], _).
no_attack(Q, [Q1|Qs], D) :-
    Q =\= Q1 + D, Q =\= Q1 - D,
    D1 is D + 1, no_attack(Q, Qs, D1).
count_queens(N, C) :- count_solutions(queens(N, _), 0, C).
% The count lives in a list cell that '$smash'/2 overwrites without
% trailing, so it survives the backtracking of the failure-driven loop.
count_solutions(G, C0, C) :-
    K = [0],
    (   call(G), K = [V|_], V1 is V + 1, '$smash'(V1, K), fail
    ;   K = [C1], C is C0 + C1
    ).

% Zebra puzzle.
zebra(Owner, Drinker) :-
    Hs = [h(_,norwegian,_,_,_), _, h(_,_,_,milk,_), _, _],
    member(h(red,english,_,_,_), Hs),
    member(h(green,_,_,coffee,_), Hs),
    next_right(h(ivory,_,_,_,_), h(green,_,_,_,_), Hs),
    member(h(_,spanish,dog,_,_), Hs),
    member(h(yellow,_,_,_,kools), Hs),
    member(h(_,ukrainian,_,tea,_), Hs),
    member(h(_,_,snails,_,winston), Hs),
    next_to(h(_,_,_,_,chesterfield), h(_,_,fox,_,_), Hs),
    next_to(h(_,_,_,_,kools), h(_,_,horse,_,_), Hs),
    member(h(_,_,_,orange_juice,lucky), Hs),
    member(h(_,japanese,_,_,parliament), Hs),
    next_to(h(_,norwegian,_,_,_), h(blue,_,_,_,_), Hs),
    member(h(_,Owner,zebra,_,_), Hs),
    member(h(_,Drinker,_,water,_), Hs).
next_right(A, B, [A,B|_]).
next_right(A, B, [_|T]) :- next_right(A, B, T).
next_to(A, B, L) :- next_right(A, B, L).
next_to(A, B, L) :- next_right(B, A, L).

% Symbolic differentiation.
d(U+V, X, DU+DV) :- !, d(U, X, DU), d(V, X, DV).
d(U-V, X, DU-DV) :- !, d(U, X, DU), d(V, X, DV).
d(U*V, X, DU*V+U*DV) :- !, d(U, X, DU), d(V, X, DV).
d(U/V, X, (DU*V-U*DV)/(^(V,2))) :- !, d(U, X, DU), d(V, X, DV).
d(^(U,N), X, DU*N*(^(U,N1))) :- !, integer(N), N1 is N - 1, d(U, X, DU).
d(-U, X, -DU) :- !, d(U, X, DU).
d(exp(U), X, exp(U)*DU) :- !, d(U, X, DU).
d(log(U), X, DU/U) :- !, d(U, X, DU).
d(X, X, 1) :- !.
d(_, _, 0).
deriv_cases :-
    d(x*x*x, x, D1), write(D1), nl,
    d(log(log(x)), x, D2), write(D2), nl,
    d(((x+1)*((^(x,2)+2)*(^(x,3)+3))), x, D3), write(D3), nl,
    d(exp(x)/(x - 2.5), x, D4), write(D4), nl.

% Numbers that need boxes inside structures and lists, in heads and bodies.
terms_with_numbers :-
    T = f(2.5, X, 123456789012345678901234567890, [1.5, -0.25 | X], z),
    X = tail,
    write(T), nl,
    boxed(f(2.5, Y), [0.5, 99999999999999999999]), write(Y), nl.
boxed(f(2.5, matched), [0.5, 99999999999999999999]).
