% Short outputs captured as text: format/3 to atom(A), codes(Cs) and
% chars(Cs), and with_output_to/2, each in a loop of its own, where the
% cost of opening and closing the text stream outweighs the writing. The
% texts repeat (K mod 100), so that the atoms made stay few.
%
%   bench(N)    runs every loop N times and checks the answers once;
%   report(N)   runs every loop N times and prints the CPU milliseconds of
%               each, one loop a line.

bench(N) :- loops(N, _), answers.

report(N) :-
    loops(N, Times),
    forall(member(L-T, Times), ( write(T), write('  '), write(L), nl )).

loops(N, Times) :- findall(L-T, ( loop(L), timed(L, N, T) ), Times).

timed(L, N, T) :-
    statistics(cputime, T0),
    call(L, N),
    statistics(cputime, T1),
    T is round((T1 - T0) * 1000).

loop(l_format_atom).
loop(l_format_codes).
loop(l_format_chars).
loop(l_output_atom).
loop(l_output_codes).

l_format_atom(0) :- !.
l_format_atom(K) :- X is K mod 100, format(atom(_), "~w-~a", [X, y]), K1 is K - 1, l_format_atom(K1).
l_format_codes(0) :- !.
l_format_codes(K) :- X is K mod 100, format(codes(_), "~w-~a", [X, y]), K1 is K - 1, l_format_codes(K1).
l_format_chars(0) :- !.
l_format_chars(K) :- X is K mod 100, format(chars(_), "~w-~a", [X, y]), K1 is K - 1, l_format_chars(K1).
l_output_atom(0) :- !.
l_output_atom(K) :- X is K mod 100, with_output_to(atom(_), write(X)), K1 is K - 1, l_output_atom(K1).
l_output_codes(0) :- !.
l_output_codes(K) :- X is K mod 100, with_output_to(codes(_), (write(X), write(y))), K1 is K - 1, l_output_codes(K1).

answers :-
    format(atom(A), "~w-~a", [12, y]), A == '12-y',
    format(codes(Cs), "~w-~a", [12, y]), Cs == [0'1, 0'2, 0'-, 0'y],
    format(chars(Ch), "~w-~a", [12, y]), Ch == ['1', '2', -, y],
    with_output_to(atom(B), write(12)), B == '12',
    with_output_to(codes(Ds), (write(12), write(y))), Ds == [0'1, 0'2, 0'y].
