% A long deterministic loop that builds a term at each step and keeps only
% a running sum: nearly everything it builds is garbage at once.

bench(N) :- M is N * 100000, build_loop(M, 0, S), S >= 0.

build_loop(0, S, S) :- !.
build_loop(I, S0, S) :-
    T = node(I, [I, x, y], leaf(I), s(s(s(I)))),
    weight(T, W),
    S1 is (S0 + W) mod 1000003,
    I1 is I - 1,
    build_loop(I1, S1, S).

weight(node(I, [_|_], leaf(_), s(s(s(_)))), W) :- W is I mod 7.
