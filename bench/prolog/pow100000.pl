% 2^100000 made by a shift and written in decimal, timed.
%   swipl -O pow100000.pl REPS [RESULT-FILE]
% prints "best SECONDS", the least CPU time of REPS runs.

:- initialization(main, main).

power_printed(Out, X) :-
    X is 1 << 100000,
    write(Out, X),
    flush_output(Out).

timed_run(T) :-
    garbage_collect,
    open_null_stream(Out),
    statistics(cputime, T0),
    power_printed(Out, _),
    statistics(cputime, T1),
    close(Out),
    T is T1 - T0.

main :-
    current_prolog_flag(argv, [RepsText|Rest]),
    atom_number(RepsText, Reps),
    findall(T, (between(1, Reps, _), timed_run(T)), Ts),
    min_list(Ts, Best),
    format("best ~6f~n", [Best]),
    (   Rest = [File|_]
    ->  setup_call_cleanup(open(File, write, S),
                           ( power_printed(S, _), nl(S) ),
                           close(S))
    ;   true
    ).
