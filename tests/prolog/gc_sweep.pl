% Collections in a deep recursion that leaves a dead frame at every
% level: pick/2 returns with a choicepoint, go/4 is called above its
% frame and cuts the choicepoint away, so pick's frame stays below the
% frames called next with nothing returning to it. A full collection at
% the bottom drops those frames and slides the live ones down; the way
% back up must still find every permanent variable in its place.

main :-
    run(3000, 0, S), write(sum(S)), nl,
    ( run(2000, 0, S2), write(again(S2)), nl, fail ; true ),
    '$gc_margin'(_, 1),
    run(3000, 0, S3), write(small_margin(S3)), nl.

run(0, S, S) :- !,
    statistics(local_stack, [U0, _]),
    garbage_collect,
    statistics(local_stack, [U1, _]),
    ( U1 < U0 -> true ; write(not_swept(U0, U1)), nl ).
run(N, S0, S) :-
    '$metachoice'(L),
    pick(N, X),
    go(L, N, S0, S1),
    S is S1 + X - 1.

go(L, N, S0, S) :-
    junk(3),
    '$metacut'(L),
    N1 is N - 1,
    run(N1, S0, S).

pick(N, X) :- gen(N, Y), X = Y, tail.

gen(N, M) :- M is N + 1.
gen(N, N).

tail.

junk(0) :- !.
junk(N) :- _ = junk(N, [a, b], 1.5), N1 is N - 1, junk(N1).
