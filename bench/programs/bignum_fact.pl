% Bignum multiplication: the factorial of 20,000, Count times.
bench(Count) :-
    repeat_factorial(Count),
    factorial(20000, F),
    F mod 10007 =:= 0.

repeat_factorial(0) :- !.
repeat_factorial(N) :- factorial(20000, _), N1 is N - 1, repeat_factorial(N1).

factorial(N, F) :- factorial(N, 1, F).
factorial(0, F, F) :- !.
factorial(N, A, F) :- A1 is A * N, N1 is N - 1, factorial(N1, A1, F).
