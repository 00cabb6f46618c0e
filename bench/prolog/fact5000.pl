% The product 1*2*...*5000 by a growing accumulator, timed.
%   swipl -O fact5000.pl REPS [RESULT-FILE]
% prints "best SECONDS", the least CPU time of REPS runs.

:- initialization(main, main).

fact(N, F) :-
    fact(1, N, 1, F).

fact(I, N, F0, F) :-
    (   I > N
    ->  F = F0
    ;   F1 is F0*I,
        I1 is I+1,
        fact(I1, N, F1, F)
    ).

timed_run(F, T) :-
    garbage_collect,
    statistics(cputime, T0),
    fact(5000, F),
    statistics(cputime, T1),
    T is T1 - T0.

main :-
    current_prolog_flag(argv, [RepsText|Rest]),
    atom_number(RepsText, Reps),
    findall(T, (between(1, Reps, _), timed_run(_, T)), Ts),
    min_list(Ts, Best),
    format("best ~6f~n", [Best]),
    (   Rest = [File|_]
    ->  fact(5000, F),
        setup_call_cleanup(open(File, write, S),
                           format(S, "~d~n", [F]),
                           close(S))
    ;   true
    ).
