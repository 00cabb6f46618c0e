% All solutions of N-queens with GNU Prolog's solver: the model and the
% search of ../queens.pl (first-fail, least value first).
queens(N, Qs) :-
    length(Qs, N),
    fd_domain(Qs, 1, N),
    safe(Qs),
    fd_labeling(Qs, [variable_method(first_fail)]).

safe([]).
safe([Q|Qs]) :- no_attack(Q, Qs, 1), safe(Qs).

no_attack(_, [], _).
no_attack(Q, [Q1|Qs], D) :-
    Q #\= Q1,
    Q #\= Q1 + D,
    Q #\= Q1 - D,
    D1 is D + 1,
    no_attack(Q, Qs, D1).

count_solutions(N, C) :- findall(x, queens(N, _), L), length(L, C).

bench(0) :- !.
bench(Count) :- repeat_n(Count, count_solutions(12, 14200)).

% Each round's constraints go when it ends.
repeat_n(N, G) :- N > 0, !, \+ \+ G, N1 is N - 1, repeat_n(N1, G).
repeat_n(0, _).
