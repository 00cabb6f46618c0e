% The towers of Hanoi with 14 discs, the moves as a difference list.

bench(N) :- loop(N), hanoi(3, a, b, c, Ms, []), Ms = [a-b, a-c, b-c, a-b, c-a, c-b, a-b].

loop(0) :- !.
loop(N) :-
    ( hanoi(14, a, b, c, _, []), fail ; true ),
    N1 is N - 1,
    loop(N1).

hanoi(0, _, _, _, Ms, Ms) :- !.
hanoi(N, A, B, C, Ms0, Ms) :-
    N1 is N - 1,
    hanoi(N1, A, C, B, Ms0, [A-B|Ms1]),
    hanoi(N1, C, B, A, Ms1, Ms).
