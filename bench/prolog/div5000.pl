% 5000! divided by 5000, 4999, ..., 2501 in turn, which leaves 2500!,
% timed; 5000! is made before the clock starts.
%   swipl -O div5000.pl REPS [RESULT-FILE]
% prints "best SECONDS", the least CPU time of REPS runs.

:- initialization(main, main).

fact(N, F) :- fact(1, N, 1, F).

fact(I, N, F0, F) :-
    (   I > N
    ->  F = F0
    ;   F1 is F0*I,
        I1 is I+1,
        fact(I1, N, F1, F)
    ).

divided_down(I, Low, F0, F) :-
    (   I =< Low
    ->  F = F0
    ;   F1 is F0 // I,
        I1 is I-1,
        divided_down(I1, Low, F1, F)
    ).

timed_run(F, T) :-
    fact(5000, F0),
    garbage_collect,
    statistics(cputime, T0),
    divided_down(5000, 2500, F0, F),
    statistics(cputime, T1),
    T is T1 - T0.

main :-
    current_prolog_flag(argv, [RepsText|Rest]),
    atom_number(RepsText, Reps),
    findall(T, (between(1, Reps, _), timed_run(_, T)), Ts),
    min_list(Ts, Best),
    format("best ~6f~n", [Best]),
    (   Rest = [File|_]
    ->  timed_run(F, _),
        setup_call_cleanup(open(File, write, S),
                           format(S, "~d~n", [F]),
                           close(S))
    ;   true
    ).
