% The Prolog side, the same for both systems: Add(A, B, C) and
% Solutions(N, Count) are the two foreign predicates.

bench_gen(N, Y) :- between(1, N, X), bench_step(X, Y).
bench_step(X, Y) :- Y is X + 1.

calls(0) :- !.
calls(N) :- bench_add(N, 1, _), M is N - 1, calls(M).

bench(calls, N) :- calls(N).
bench(solutions, N) :- bench_solutions(N, C), C =:= N.
