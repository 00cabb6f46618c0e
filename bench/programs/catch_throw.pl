% throw/1 caught by catch/3 a few frames down, Count times.
bench(Count) :- loop(Count), catch(deep(5, ball(Count)), ball(N), true), N == Count.

loop(0) :- !.
loop(N) :- catch(deep(5, ball(N)), ball(_), true), N1 is N - 1, loop(N1).

deep(0, B) :- !, throw(B).
deep(K, B) :- K1 is K - 1, deep(K1, B).
