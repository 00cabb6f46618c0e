% library(clpfd) on puzzles whose solution counts are known: N-queens
% with three models, SEND+MORE, 3x3 magic squares, assignments, a
% reified comparison; labeling options that must give the same
% solutions, in the order each strategy gives them; branch and bound.
:- use_module(library(clpfd)).

% One queen per column, by pairwise differences.
queens_pairs(N, Qs) :-
    length(Qs, N), Qs ins 1..N, safe_pairs(Qs).
safe_pairs([]).
safe_pairs([Q|Qs]) :- no_attack(Qs, Q, 1), safe_pairs(Qs).
no_attack([], _, _).
no_attack([Q|Qs], Q0, D) :-
    Q0 #\= Q, Q0 #\= Q + D, Q0 #\= Q - D,
    D1 is D + 1, no_attack(Qs, Q0, D1).

% Rows and both diagonals all distinct.
queens_distinct(N, Qs) :-
    length(Qs, N), Qs ins 1..N,
    all_distinct(Qs),
    diagonals(Qs, 0, Up, Down),
    all_distinct(Up), all_distinct(Down).
diagonals([], _, [], []).
diagonals([Q|Qs], I, [U|Us], [D|Ds]) :-
    U #= Q + I, D #= Q - I, I1 is I + 1, diagonals(Qs, I1, Us, Ds).

% Distance through abs/1 in a conjunction.
queens_abs(N, Qs) :-
    length(Qs, N), Qs ins 1..N, safe_abs(Qs).
safe_abs([]).
safe_abs([Q|Qs]) :- no_attack_abs(Qs, Q, 1), safe_abs(Qs).
no_attack_abs([], _, _).
no_attack_abs([Q|Qs], Q0, D) :-
    Q0 #\= Q #/\ abs(Q0 - Q) #\= D,
    D1 is D + 1, no_attack_abs(Qs, Q0, D1).

count(Goal, N) :- findall(x, Goal, L), length(L, N).

queens :-
    forall(member(Model, [queens_pairs, queens_distinct, queens_abs]),
           ( numlist(1, 10, Ns),
             findall(C, ( member(N, Ns),
                          count(( call(Model, N, Qs), labeling([ff], Qs) ), C) ), Cs),
             write(Model: Cs), nl )).

send_more :-
    Vs = [S, E, N, D, M, O, R, Y],
    Vs ins 0..9, all_different(Vs), S #\= 0, M #\= 0,
    1000*S + 100*E + 10*N + D + 1000*M + 100*O + 10*R + E
        #= 10000*M + 1000*O + 100*N + 10*E + Y,
    findall(Vs, label(Vs), Sols),
    write(send_more: Sols), nl.

magic :-
    Sq = [A, B, C, D, E, F, G, H, I],
    count(( Sq ins 1..9, all_different(Sq),
            A + B + C #= 15, D + E + F #= 15, G + H + I #= 15,
            A + D + G #= 15, B + E + H #= 15, C + F + I #= 15,
            A + E + I #= 15, C + E + G #= 15, label(Sq) ), N),
    write(magic: N), nl.

assignments :-
    count(( length(Xs, 4), length(Ys, 4), assignment(Xs, Ys), label(Xs) ), N),
    write(assignment: N), nl.

reified :-
    count(( [X, Y] ins 1..3, B #<==> (X #=< Y), label([X, Y, B]) ), N),
    findall(B, ( [X, Y] ins 1..3, B #<==> (X #=< Y), X = 3, Y = 1 ), Bs),
    write(reified: N-Bs), nl.

% Every strategy finds the same solutions; the order differs.
options :-
    forall(member(Opts, [[], [ff], [ffc], [min], [max], [down], [enum], [bisect],
                         [ff, down, bisect], [max, enum, down]]),
           ( findall(Qs, ( queens_pairs(6, Qs), labeling(Opts, Qs) ), L),
             msort(L, Sorted), length(L, N),
             write(Opts: N), write(' '), Sorted = [First|_], write(First), nl )).

% The order of the labelings for each strategy, the same as
% SWI-Prolog's library(clpfd) gives: 5-queens, whose domains tie, and
% variables whose domains differ in size and bounds.
order :-
    forall(member(Opts, [[leftmost], [ff], [ffc], [min], [max], [ff, down], [bisect], [max, enum, down]]),
           ( findall(Qs, ( queens_pairs(5, Qs), labeling(Opts, Qs) ), L), write(Opts: L), nl )),
    forall(member(Opts, [[ff], [ffc], [min], [max, down]]),
           ( findall(Vs, ( Vs = [X, Y, Z, W], X in 1..3, Y in 2..3, Z in 0..4, W in 1..2,
                           X #< Z, Y #\= W, Z #\= W, labeling(Opts, Vs) ), L),
             write(Opts: L), nl )).

optimum :-
    findall(X-Y, ( [X, Y] ins 0..10, X + 2*Y #=< 14, 3*X - Y #>= 0, X - Y #=< 2,
                   labeling([maximize(3*X + 2*Y)], [X, Y]) ), L1),
    findall(X-Y, ( [X, Y] ins 1..5, X #\= Y, labeling([min(X + Y)], [X, Y]) ), L2),
    findall(X-Y, ( [X, Y] ins 1..3, X #> Y, labeling([max(Y)], [X, Y]) ), L3),
    write(optimum: L1 / L2 / L3), nl,
    knapsack.

% The best value of a knapsack, for each labeling strategy, against the
% best over every choice of items.
knapsack :-
    Ws = [12, 7, 11, 8, 9, 13, 6, 5, 14, 10], Vs = [24, 13, 23, 15, 16, 25, 11, 9, 26, 18],
    findall(V, ( length(Xs, 10), maplist(between(0, 1), Xs),
                 weighted(Ws, Xs, 0, W), W =< 40, weighted(Vs, Xs, 0, V) ), All),
    max_list(All, Best),
    findall(Opts-V, ( member(Opts, [[max(V)], [ff, down, maximize(V)], [ffc, bisect, max(V)]]),
                      length(Xs, 10), Xs ins 0..1,
                      scalar_product(Ws, Xs, #=<, 40), scalar_product(Vs, Xs, #=, V),
                      once(labeling(Opts, Xs)) ), Found),
    write(knapsack: Best / Found), nl.

weighted([], [], S, S).
weighted([C|Cs], [X|Xs], S0, S) :- S1 is S0 + C*X, weighted(Cs, Xs, S1, S).

main :- queens, send_more, magic, assignments, reified, options, order, optimum.


