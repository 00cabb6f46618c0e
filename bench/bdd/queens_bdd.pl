% The BDD of the n-queens constraint with library(bdd), the constraints of
% queens_clpb.pl: exactly one queen in each row, at most one in each
% column and diagonal; the cell (I, J) is variable I * N + J. Writes the
% node count, the number of solutions and the CPU milliseconds of
% building and counting.
:- use_module(library(bdd)).

queens(N, B) :-
    N1 is N - 1,
    D is 2 * N - 2,
    findall(exactly-Row, ( between(0, N1, I), findall(K, ( between(0, N1, J), K is I * N + J ), Row) ), Rows),
    findall(at_most-Column, ( between(0, N1, J), findall(K, ( between(0, N1, I), K is I * N + J ), Column) ), Columns),
    findall(at_most-Diag, ( between(0, D, S),
                            findall(K, ( between(0, N1, I), J is S - I, J >= 0, J =< N1, K is I * N + J ), Diag) ), Diags),
    findall(at_most-Anti, ( between(0, D, S),
                            findall(K, ( between(0, N1, I), J is I - S + N1, J >= 0, J =< N1, K is I * N + J ), Anti) ), Antis),
    append([Rows, Columns, Diags, Antis], Lines),
    foldl(line, Lines, 1, B).

% Over the cells of a line: None, no queen so far, and One, exactly one.
line(Kind-Cells, B0, B) :-
    foldl(cell, Cells, 1-0, None-One),
    (   Kind == exactly -> C = One ; bdd_or(None, One, C) ),
    bdd_and(B0, C, B).

cell(K, None0-One0, None-One) :-
    bdd_var(K, X),
    bdd_ite(X, None0, One0, One),
    bdd_not(X, NX), bdd_and(NX, None0, None).

run(N) :-
    statistics(runtime, [T0, _]),
    queens(N, B),
    NV is N * N,
    bdd_sat_count(B, NV, C),
    statistics(runtime, [T1, _]),
    bdd_size(B, S),
    T is T1 - T0,
    format("queens ~w: nodes ~w, solutions ~w, ~w ms~n", [N, S, C, T]).

main :- run(8).
