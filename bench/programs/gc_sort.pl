% Sorting large lists of pseudo-random integers in a deterministic loop:
% each round's lists become garbage when the next round starts.

bench(N) :- sort_rounds(N, 0, S), S >= 0.

sort_rounds(0, S, S) :- !.
sort_rounds(I, S0, S) :-
    random_list(50000, I, L),
    msort(L, Sorted),
    Sorted = [First|_],
    S1 is S0 + First,
    I1 is I - 1,
    sort_rounds(I1, S1, S).

% A linear congruential sequence seeded by the round.
random_list(0, _, []) :- !.
random_list(K, X, [Y|Ys]) :-
    Y is (X * 1103515245 + 12345) mod 2147483648,
    K1 is K - 1,
    random_list(K1, Y, Ys).
