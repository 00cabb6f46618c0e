% SEND + MORE = MONEY with GNU Prolog's solver, as ../sendmore.pl.
puzzle([S,E,N,D,M,O,R,Y]) :-
    Vars = [S,E,N,D,M,O,R,Y],
    fd_domain(Vars, 0, 9),
    fd_all_different(Vars),
    S #\= 0, M #\= 0,
    1000*S + 100*E + 10*N + D + 1000*M + 100*O + 10*R + E #=
        10000*M + 1000*O + 100*N + 10*E + Y,
    fd_labeling(Vars).

all_solutions :- findall(V, puzzle(V), [[9,5,6,7,1,0,8,2]]).

bench(0) :- !.
bench(Count) :- repeat_n(Count, all_solutions).

% Each round's constraints go when it ends.
repeat_n(N, G) :- N > 0, !, \+ \+ G, N1 is N - 1, repeat_n(N1, G).
repeat_n(0, _).
