% All solutions of the 8-queens problem, by selection with a safety test.

bench(N) :- loop(N), queens(8, Qs), Qs = [4,2,7,3,6,8,5,1].

loop(0) :- !.
loop(N) :-
    ( queens(8, _), fail ; true ),
    N1 is N - 1,
    loop(N1).

queens(N, Qs) :- range(1, N, Ns), queens(Ns, [], Qs).

queens([], Qs, Qs).
queens(Unplaced, Safe, Qs) :-
    sel(Q, Unplaced, R),
    \+ attack(Q, Safe),
    queens(R, [Q|Safe], Qs).

attack(X, Xs) :- attack(X, 1, Xs).

attack(X, N, [Y|_]) :- X =:= Y + N.
attack(X, N, [Y|_]) :- X =:= Y - N.
attack(X, N, [_|Ys]) :- N1 is N + 1, attack(X, N1, Ys).

sel(X, [X|Xs], Xs).
sel(X, [Y|Ys], [Y|Zs]) :- sel(X, Ys, Zs).

range(N, N, [N]) :- !.
range(I, N, [I|Is]) :- I1 is I + 1, range(I1, N, Is).
