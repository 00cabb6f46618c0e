% 5000! and uses of it, timed by case; for a use, 5000! is made before
% the clock starts:
%   fact    5000! itself, the product 1*2*...*5000 by a growing
%           accumulator
%   text    5000! written in decimal
%   down    5000! divided by 5000, 4999, ..., 2501 in turn, which leaves
%           2500!: divisors of one digit
%   mdiv    5000! divided by 2^150 + I for I = 1..300 in turn, divisors
%           of several digits
%   swipl -O fact5000_uses.pl CASE REPS [RESULT-FILE]
% prints "best SECONDS", the least CPU time of REPS runs, and writes the
% result in decimal to RESULT-FILE.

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

divided_by_long(I, Base, F0, F) :-
    (   I > 300
    ->  F = F0
    ;   D is Base + I,
        F1 is F0 // D,
        I1 is I+1,
        divided_by_long(I1, Base, F1, F)
    ).

use(fact, _, F) :-
    fact(5000, F).
use(text, F, F) :-
    open_null_stream(Out),
    write(Out, F),
    flush_output(Out),
    close(Out).
use(down, F0, F) :-
    divided_down(5000, 2500, F0, F).
use(mdiv, F0, F) :-
    Base is 1 << 150,
    divided_by_long(1, Base, F0, F).

timed_run(Case, F, T) :-
    fact(5000, F0),
    garbage_collect,
    statistics(cputime, T0),
    use(Case, F0, F),
    statistics(cputime, T1),
    T is T1 - T0.

main :-
    current_prolog_flag(argv, [Case, RepsText|Rest]),
    atom_number(RepsText, Reps),
    findall(T, (between(1, Reps, _), timed_run(Case, _, T)), Ts),
    min_list(Ts, Best),
    format("best ~6f~n", [Best]),
    (   Rest = [File|_]
    ->  timed_run(Case, F, _),
        setup_call_cleanup(open(File, write, S),
                           format(S, "~d~n", [F]),
                           close(S))
    ;   true
    ).
