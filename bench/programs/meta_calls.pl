% Meta-calls from a program's loop: maplist/2..4 with closures that get
% one to three arguments added, a fold written over call/4, and call/1 of
% a goal term, on short lists, so that the time goes into reaching the
% called predicate more than into running it.

bench(N) :- loop(N), calls(S), S =:= 100.

loop(0) :- !.
loop(N) :-
    ( calls(_), fail ; true ),
    N1 is N - 1,
    loop(N1).

calls(S) :-
    L = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
    maplist(integer, L),
    length(Xs, 10),
    maplist(=(x), Xs),
    maplist(succ, L, L1),
    maplist(add(1), L, L2),
    maplist(add, L1, L2, L3),
    fold(add, L3, -10, S0),
    G = (S is S0 - 20),
    call(G).

add(X, Y, Z) :- Z is X + Y.

fold(_, [], A, A).
fold(F, [X|Xs], A0, A) :- call(F, X, A0, A1), fold(F, Xs, A1, A).
