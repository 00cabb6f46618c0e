% Magic series of length N: S_i is the number of times i occurs in S,
% each count a sum of reified equalities, with the two usual redundant
% sums; leftmost labeling.
:- use_module(library(clpfd)).

magic(N, S) :-
    length(S, N),
    N1 is N - 1,
    S ins 0..N1,
    counts(S, 0, S),
    sum(S, #=, N),
    weights(S, 0, Ws),
    scalar_product(Ws, S, #=, N),
    labeling([], S).

counts([], _, _).
counts([X|Xs], I, S) :-
    occurrences(S, I, Bs),
    sum(Bs, #=, X),
    I1 is I + 1,
    counts(Xs, I1, S).

occurrences([], _, []).
occurrences([X|Xs], I, [B|Bs]) :- B #<==> (X #= I), occurrences(Xs, I, Bs).

weights([], _, []).
weights([_|Xs], I, [I|Is]) :- I1 is I + 1, weights(Xs, I1, Is).

check(N) :- magic(N, S), !, nth0(0, S, F), F =:= N - 4.

bench(0) :- !.
bench(Count) :- repeat_n(Count, check(100)).

% Each round's constraints go when it ends.
repeat_n(N, G) :- N > 0, !, \+ \+ G, N1 is N - 1, repeat_n(N1, G).
repeat_n(0, _).
