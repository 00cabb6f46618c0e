% 5000! written in decimal, timed; 5000! is made before the clock starts.
%   swipl -O text5000.pl REPS [RESULT-FILE]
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

timed_run(T) :-
    fact(5000, F),
    garbage_collect,
    open_null_stream(Out),
    statistics(cputime, T0),
    write(Out, F),
    flush_output(Out),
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
    ->  fact(5000, F),
        setup_call_cleanup(open(File, write, S),
                           ( write(S, F), nl(S) ),
                           close(S))
    ;   true
    ).
