% Naive reverse of a 30-element list (496 logical inferences).

bench(N) :- range(1, 30, L), loop(N, L), nrev(L, R), R = [30|_].

loop(0, _) :- !.
loop(N, L) :-
    ( nrev(L, _), fail ; true ),
    N1 is N - 1,
    loop(N1, L).

nrev([], []).
nrev([X|Xs], R) :- nrev(Xs, R0), app(R0, [X], R).

app([], L, L).
app([X|Xs], L, [X|R]) :- app(Xs, L, R).

range(N, N, [N]) :- !.
range(I, N, [I|Is]) :- I1 is I + 1, range(I1, N, Is).
