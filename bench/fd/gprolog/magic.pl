% Magic series with GNU Prolog's solver, as ../magic.pl: reified counts,
% the two redundant sums, leftmost labeling.
magic(N, S) :-
    length(S, N),
    N1 is N - 1,
    fd_domain(S, 0, N1),
    counts(S, 0, S),
    sum_of(S, Sum), Sum #= N,
    weights(S, 0, Ws),
    weighted(Ws, S, WSum), WSum #= N,
    fd_labeling(S).

counts([], _, _).
counts([X|Xs], I, S) :-
    occurrences(S, I, Bs),
    sum_of(Bs, Sum), Sum #= X,
    I1 is I + 1,
    counts(Xs, I1, S).

occurrences([], _, []).
occurrences([X|Xs], I, [B|Bs]) :- B #<=> (X #= I), occurrences(Xs, I, Bs).

sum_of([], 0).
sum_of([X|Xs], X + S) :- sum_of(Xs, S).

weighted([], [], 0).
weighted([W|Ws], [X|Xs], W * X + S) :- weighted(Ws, Xs, S).

weights([], _, []).
weights([_|Xs], I, [I|Is]) :- I1 is I + 1, weights(Xs, I1, Is).

check(N) :- magic(N, [F|_]), !, F =:= N - 4.

bench(0) :- !.
bench(Count) :- repeat_n(Count, check(100)).

% Each round's constraints go when it ends.
repeat_n(N, G) :- N > 0, !, \+ \+ G, N1 is N - 1, repeat_n(N1, G).
repeat_n(0, _).
