% A job shop: the first five jobs of ft06 (each a chain of six tasks, one
% per machine), tasks on one machine ordered by a pair of reified
% disjunctions, and branch and bound on the makespan by restarts: each
% round labels the order Booleans, then the starts, under a makespan
% below the last one found.
:- use_module(library(clpfd)).

ft06([[2-1, 0-3, 1-6, 3-7, 5-3, 4-6],
      [1-8, 2-5, 4-10, 5-10, 0-10, 3-4],
      [2-5, 3-4, 5-8, 0-9, 1-1, 4-7],
      [1-5, 0-5, 2-5, 3-3, 4-8, 5-9],
      [2-9, 1-3, 4-5, 5-4, 0-3, 3-1],
      [1-3, 3-3, 5-9, 0-10, 4-4, 2-1]]).

jobs(N, Jobs) :- ft06(All), length(Jobs, N), append(Jobs, _, All).

% tasks(Jobs, Tasks): t(Machine, Duration, Start) for every task.
tasks([], [], _).
tasks([Job|Jobs], Tasks, H) :-
    chain(Job, Tasks, Rest, H),
    tasks(Jobs, Rest, H).

chain([M-D], [t(M, D, S)|Rest], Rest, H) :- S in 0..H, S + D #=< H.
chain([M-D, Next|Job], [t(M, D, S)|Tasks], Rest, H) :-
    S in 0..H,
    Tasks = [t(_, _, S1)|_],
    S + D #=< S1,
    chain([Next|Job], Tasks, Rest, H).

disjunctions([], []).
disjunctions([T|Ts], Bs) :- pairs(T, Ts, Bs, Bs1), disjunctions(Ts, Bs1).

pairs(_, [], Bs, Bs).
pairs(t(M, D, S), [t(M1, D1, S1)|Ts], Bs, Rest) :-
    (   M =:= M1
    ->  B #<==> (S + D #=< S1),
        C #<==> (S1 + D1 #=< S),
        B + C #= 1,
        Bs = [B|Bs1]
    ;   Bs = Bs1
    ),
    pairs(t(M, D, S), Ts, Bs1, Rest).

starts([], []).
starts([t(_, _, S)|Ts], [S|Ss]) :- starts(Ts, Ss).

% A schedule whose makespan is below Bound, its makespan in Makespan.
schedule(N, Bound, Makespan) :-
    H is Bound - 1,
    jobs(N, Jobs),
    tasks(Jobs, Tasks, H),
    disjunctions(Tasks, Bs),
    starts(Tasks, Ss),
    labeling([], Bs),
    labeling([], Ss),
    latest_end(Tasks, 0, Makespan).

latest_end([], M, M).
latest_end([t(_, D, S)|Ts], M0, M) :- E is S + D, M1 is max(M0, E), latest_end(Ts, M1, M).

minimize(N, Bound, Best) :-
    (   schedule(N, Bound, M)
    ->  minimize(N, M, Best)
    ;   Best = Bound
    ).

optimum :- minimize(5, 200, Best), Best =:= 51.

bench(0) :- !.
bench(Count) :- repeat_n(Count, optimum).

% Each round's constraints go when it ends.
repeat_n(N, G) :- N > 0, !, \+ \+ G, N1 is N - 1, repeat_n(N1, G).
repeat_n(0, _).
