% The n-queens constraint with library(clpb), for this system and for
% SWI-Prolog alike: sat/1 of card/2 for exactly one queen in each row and
% at most one in each column and diagonal, then sat_count/2 for the number
% of solutions. Writes the count and the CPU milliseconds.
:- use_module(library(clpb)).

queens(N, Vs) :-
    NV is N * N,
    length(Vs, NV),
    N1 is N - 1,
    forall_lines(0, N1, Vs, N),
    D is 2 * N - 2,
    forall_diagonals(0, D, Vs, N).

forall_lines(I, N1, _, _) :- I > N1, !.
forall_lines(I, N1, Vs, N) :-
    findall(K, ( between(0, N1, J), K is I * N + J ), Row),
    findall(K, ( between(0, N1, J), K is J * N + I ), Column),
    cells(Row, Vs, Rs), sat(card([1], Rs)),
    cells(Column, Vs, Cs), sat(card([0, 1], Cs)),
    I1 is I + 1,
    forall_lines(I1, N1, Vs, N).

% Diagonal S: the cells with I + J = S; anti-diagonal S: I - J = S - (N - 1).
forall_diagonals(S, D, _, _) :- S > D, !.
forall_diagonals(S, D, Vs, N) :-
    N1 is N - 1,
    findall(K, ( between(0, N1, I), J is S - I, J >= 0, J =< N1, K is I * N + J ), Diag),
    findall(K, ( between(0, N1, I), J is I - S + N1, J >= 0, J =< N1, K is I * N + J ), Anti),
    cells(Diag, Vs, Ds), sat(card([0, 1], Ds)),
    cells(Anti, Vs, As), sat(card([0, 1], As)),
    S1 is S + 1,
    forall_diagonals(S1, D, Vs, N).

cells([], _, []).
cells([K|Ks], Vs, [X|Xs]) :- nth0(K, Vs, X), cells(Ks, Vs, Xs).

run(N) :-
    statistics(runtime, [T0, _]),
    queens(N, Vs),
    sat_count(+[1|Vs], C),
    statistics(runtime, [T1, _]),
    T is T1 - T0,
    format("queens ~w: solutions ~w, ~w ms~n", [N, C, T]).

main :- run(8).
