% A binary search tree rebuilt from scratch many times, deterministically:
% each tree is garbage once the next one is built.

bench(N) :- rebuild(N, 0, S), S >= 0.

rebuild(0, S, S) :- !.
rebuild(I, S0, S) :-
    build(2000, I, nil, T),
    depth(T, D),
    S1 is S0 + D,
    I1 is I - 1,
    rebuild(I1, S1, S).

build(0, _, T, T) :- !.
build(K, X, T0, T) :-
    Y is (X * 1103515245 + 12345) mod 2147483648,
    Key is Y mod 100000,
    insert(Key, T0, T1),
    K1 is K - 1,
    build(K1, Y, T1, T).

insert(K, nil, t(nil, K, nil)).
insert(K, t(L, K0, R), T) :-
    (   K < K0 -> T = t(L1, K0, R), insert(K, L, L1)
    ;   K > K0 -> T = t(L, K0, R1), insert(K, R, R1)
    ;   T = t(L, K0, R)
    ).

depth(nil, 0).
depth(t(L, _, R), D) :- depth(L, DL), depth(R, DR), D is max(DL, DR) + 1.
