% ft06 complete: six jobs of six tasks, each machine a cumulative
% constraint of capacity 1 over its tasks, and branch and bound on the
% makespan by restarts: each round labels the starts (first-fail, least
% value first) under a makespan below the last one found, until none is
% left; the optimum is 55.
:- use_module(library(clpfd)).

ft06([[2-1, 0-3, 1-6, 3-7, 5-3, 4-6],
      [1-8, 2-5, 4-10, 5-10, 0-10, 3-4],
      [2-5, 3-4, 5-8, 0-9, 1-1, 4-7],
      [1-5, 0-5, 2-5, 3-3, 4-8, 5-9],
      [2-9, 1-3, 4-5, 5-4, 0-3, 3-1],
      [1-3, 3-3, 5-9, 0-10, 4-4, 2-1]]).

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

machines(M, _) :- M > 5, !.
machines(M, Tasks) :-
    machine_tasks(Tasks, M, 1, Ts),
    cumulative(Ts, [limit(1)]),
    M1 is M + 1,
    machines(M1, Tasks).

machine_tasks([], _, _, []).
machine_tasks([t(M1, D, S)|Ts], M, Id, Out) :-
    Id1 is Id + 1,
    (   M1 =:= M
    ->  E #= S + D,
        Out = [task(S, D, E, 1, Id)|Out1]
    ;   Out = Out1
    ),
    machine_tasks(Ts, M, Id1, Out1).

starts([], []).
starts([t(_, _, S)|Ts], [S|Ss]) :- starts(Ts, Ss).

schedule(Bound, Makespan) :-
    H is Bound - 1,
    ft06(Jobs),
    tasks(Jobs, Tasks, H),
    machines(0, Tasks),
    starts(Tasks, Ss),
    labeling([ff], Ss),
    latest_end(Tasks, 0, Makespan).

latest_end([], M, M).
latest_end([t(_, D, S)|Ts], M0, M) :- E is S + D, M1 is max(M0, E), latest_end(Ts, M1, M).

minimize(Bound, Best) :-
    (   schedule(Bound, M)
    ->  minimize(M, Best)
    ;   Best = Bound
    ).

optimum :- minimize(200, Best), Best =:= 55.

bench(0) :- !.
bench(Count) :- repeat_n(Count, optimum).

% Each round's constraints go when it ends.
repeat_n(N, G) :- N > 0, !, \+ \+ G, N1 is N - 1, repeat_n(N1, G).
repeat_n(0, _).
