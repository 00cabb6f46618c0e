% Runs the goals of goals.pl, in the working directory, one term
% g(_, Goal) after another, and prints for the Nth (from 0) the line
%   N Answer
% where Answer is the list of all the instances of Goal it succeeds with
% ([] when it fails), or error(Formal) for an error it throws, or
% ball(B) for another ball, written canonically with the variables
% numbered, so that two systems' lines compare as text. Written in plain standard Prolog,
% so that the same file runs on both systems that difftest.py compares.

main :-
    catch(set_prolog_flag(iso, true), _, true),
    open('goals.pl', read, S),
    difftest_loop(S, 0),
    close(S).

% Goals are numbered as they are read, so that a goal one system cannot
% read keeps its number.
difftest_loop(S, N) :-
    catch(read_term(S, T, []), E, (T = unreadable(E))),
    (   T == end_of_file -> true
    ;   difftest_run(T, N),
        N1 is N + 1,
        difftest_loop(S, N1)
    ).

difftest_run(g(_, G), N) :- !,
    catch(findall(G, G, L), E, true),
    (   var(E) -> R0 = L
    ;   E = error(F, _) -> R0 = error(F)
    ;   R0 = ball(E)
    ),
    (   acyclic_term(R0) -> R = R0 ; R = cyclic ),
    write(N), write(' '),
    \+ \+ ( numbervars(R, 0, _), write_canonical(R) ),
    nl,
    flush_output.
difftest_run(unreadable(error(F, _)), N) :- !,
    write(N), write(' unreadable '), writeq(F), nl, flush_output.
difftest_run(T, N) :-
    write(N), write(' not a goal '), writeq(T), nl, flush_output.

% Helpers the text goals call. difftest_text(Goal, A, Text): Goal binds
% the atom A; Text is A without its layout and with each variable name
% written as _, so that a system's spacing and variable numbering do not
% count. Goal runs on a copy, so that the answer shows Text alone.
difftest_text(G, A, Text) :-
    copy_term(G-A, G1-A1),
    call(G1),
    atom_codes(A1, Cs),
    difftest_squeeze(Cs, Ds),
    atom_codes(Text, Ds).

difftest_squeeze([], []).
difftest_squeeze([C|Cs], Ds) :- difftest_layout(C), !, difftest_squeeze(Cs, Ds).
difftest_squeeze([0'_, C|Cs], [0'_|Ds]) :- difftest_digit(C), !,
    difftest_skip_digits(Cs, Rest),
    difftest_squeeze(Rest, Ds).
difftest_squeeze([C|Cs], [C|Ds]) :- difftest_squeeze(Cs, Ds).

difftest_skip_digits([C|Cs], Rest) :- difftest_digit(C), !, difftest_skip_digits(Cs, Rest).
difftest_skip_digits(Cs, Cs).

difftest_layout(0' ).
difftest_layout(10).
difftest_layout(9).

difftest_digit(C) :- C >= 0'0, C =< 0'9.

% difftest_round_trip(Format, T, R): T written by format/3 with Format
% reads back as a variant of T (R = same) or not (R = other(T2)).
difftest_round_trip(F, T, R) :-
    format(atom(A), F, [T]),
    term_to_atom(T2, A),
    (   difftest_variant(T, T2) -> R = same ; R = other(T2) ).

difftest_variant(A, B) :-
    \+ \+ ( copy_term(A, A1), copy_term(B, B1),
            numbervars(A1, 0, N), numbervars(B1, 0, N), A1 == B1 ).
