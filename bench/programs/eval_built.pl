% is/2 on an expression built at run time: a sum of 1,000 numbers,
% evaluated Count times.
bench(Count) :-
    sum_expression(1000, E),
    evaluate(Count, E),
    X is E,
    X =:= 500500.

sum_expression(0, 0) :- !.
sum_expression(K, K + E) :- K1 is K - 1, sum_expression(K1, E).

evaluate(0, _) :- !.
evaluate(N, E) :- _ is E, N1 is N - 1, evaluate(N1, E).
