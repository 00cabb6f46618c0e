% The primes below 500 by a sieve over a list of integers.

bench(N) :- loop(N), primes(500, Ps), Ps = [2,3,5,7,11|_].

loop(0) :- !.
loop(N) :-
    ( primes(500, _), fail ; true ),
    N1 is N - 1,
    loop(N1).

primes(Limit, Ps) :- integers(2, Limit, Is), sift(Is, Ps).

integers(Low, High, [Low|Rest]) :- Low =< High, !, M is Low + 1, integers(M, High, Rest).
integers(_, _, []).

sift([], []).
sift([I|Is], [I|Ps]) :- remove(I, Is, New), sift(New, Ps).

remove(_, [], []).
remove(P, [I|Is], Nis) :- 0 is I mod P, !, remove(P, Is, Nis).
remove(P, [I|Is], [I|Nis]) :- remove(P, Is, Nis).
