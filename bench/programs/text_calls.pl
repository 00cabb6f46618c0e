% Calls of the text built-ins (and a few small term and arithmetic
% built-ins) in their common modes: each goal has a loop of its own, so
% that the time of one built-in can be read apart from the others.
%
%   bench(N)    runs every loop N times and checks the answers once;
%   report(N)   runs every loop N times and prints the CPU milliseconds of
%               each, one goal a line, to compare systems goal by goal.

bench(N) :- loops(N, _), answers.

report(N) :-
    loops(N, Times),
    forall(member(G-T, Times), ( write(T), write('  '), writeq(G), nl )).

loops(N, Times) :- findall(G-T, ( goal(G, L), timed(L, N, T) ), Times).

timed(L, N, T) :-
    statistics(cputime, T0),
    call(L, N),
    statistics(cputime, T1),
    T is round((T1 - T0) * 1000).

% Each goal and its loop: the goal is written out in the loop's body so
% that the compiler sees the call itself, not a meta-call.
goal(number_codes(_, "12345"), l_number_codes).
goal(atom_codes(_, "hello"), l_atom_codes).
goal(sub_atom(hello_world, 6, 5, _, _), l_sub_atom).
goal(atom_length(hello, _), l_atom_length).
goal(atom_chars(hello, _), l_atom_chars).
goal(atomic_list_concat(_, '-', 'a-b-c'), l_split).
goal(atomic_list_concat([a, b, c], '-', _), l_join_sep).
goal(atomic_list_concat([a, b, c], _), l_join).
goal(format(atom(_), "~w-~a", [1, x]), l_format_atom).
goal(atom_number('3.25', _), l_atom_number).
goal(char_code(_, 0'a), l_char_code).
goal(atom_concat(abc, def, _), l_atom_concat).
goal(msort([d, b, c, a], _), l_msort).
goal(sort([d, b, c, a], _), l_sort).
goal(succ(3, _), l_succ).
goal(plus(1, 2, _), l_plus).
goal(length([a, b, c, d], _), l_length).
goal(arg(2, f(a, b, c), _), l_arg).
goal(upcase_atom(hello, _), l_upcase_atom).
goal(char_type(a, alpha), l_char_type).

l_number_codes(0) :- !.
l_number_codes(K) :- \+ \+ number_codes(_, "12345"), K1 is K - 1, l_number_codes(K1).
l_atom_codes(0) :- !.
l_atom_codes(K) :- \+ \+ atom_codes(_, "hello"), K1 is K - 1, l_atom_codes(K1).
l_sub_atom(0) :- !.
l_sub_atom(K) :- \+ \+ sub_atom(hello_world, 6, 5, _, _), K1 is K - 1, l_sub_atom(K1).
l_atom_length(0) :- !.
l_atom_length(K) :- \+ \+ atom_length(hello, _), K1 is K - 1, l_atom_length(K1).
l_atom_chars(0) :- !.
l_atom_chars(K) :- \+ \+ atom_chars(hello, _), K1 is K - 1, l_atom_chars(K1).
l_split(0) :- !.
l_split(K) :- \+ \+ atomic_list_concat(_, '-', 'a-b-c'), K1 is K - 1, l_split(K1).
l_join_sep(0) :- !.
l_join_sep(K) :- \+ \+ atomic_list_concat([a, b, c], '-', _), K1 is K - 1, l_join_sep(K1).
l_join(0) :- !.
l_join(K) :- \+ \+ atomic_list_concat([a, b, c], _), K1 is K - 1, l_join(K1).
l_format_atom(0) :- !.
l_format_atom(K) :- \+ \+ format(atom(_), "~w-~a", [1, x]), K1 is K - 1, l_format_atom(K1).
l_atom_number(0) :- !.
l_atom_number(K) :- \+ \+ atom_number('3.25', _), K1 is K - 1, l_atom_number(K1).
l_char_code(0) :- !.
l_char_code(K) :- \+ \+ char_code(_, 0'a), K1 is K - 1, l_char_code(K1).
l_atom_concat(0) :- !.
l_atom_concat(K) :- \+ \+ atom_concat(abc, def, _), K1 is K - 1, l_atom_concat(K1).
l_msort(0) :- !.
l_msort(K) :- \+ \+ msort([d, b, c, a], _), K1 is K - 1, l_msort(K1).
l_sort(0) :- !.
l_sort(K) :- \+ \+ sort([d, b, c, a], _), K1 is K - 1, l_sort(K1).
l_succ(0) :- !.
l_succ(K) :- \+ \+ succ(3, _), K1 is K - 1, l_succ(K1).
l_plus(0) :- !.
l_plus(K) :- \+ \+ plus(1, 2, _), K1 is K - 1, l_plus(K1).
l_length(0) :- !.
l_length(K) :- \+ \+ length([a, b, c, d], _), K1 is K - 1, l_length(K1).
l_arg(0) :- !.
l_arg(K) :- \+ \+ arg(2, f(a, b, c), _), K1 is K - 1, l_arg(K1).
l_upcase_atom(0) :- !.
l_upcase_atom(K) :- \+ \+ upcase_atom(hello, _), K1 is K - 1, l_upcase_atom(K1).
l_char_type(0) :- !.
l_char_type(K) :- \+ \+ char_type(a, alpha), K1 is K - 1, l_char_type(K1).

% One answer of each goal, so that a wrong fast path fails the run.
answers :-
    number_codes(12345, "12345"),
    atom_codes(hello, "hello"),
    sub_atom(hello_world, 6, 5, 0, world),
    atom_length(hello, 5),
    atom_chars(hello, [h, e, l, l, o]),
    atomic_list_concat([a, b, c], '-', 'a-b-c'),
    atomic_list_concat(['a-b', c], 'a-bc'),
    format(atom('1-x'), "~w-~a", [1, x]),
    atom_number('3.25', 3.25),
    char_code(a, 0'a),
    atom_concat(abc, def, abcdef),
    msort([d, b, c, a, b], [a, b, b, c, d]),
    sort([d, b, c, a, b], [a, b, c, d]),
    succ(3, 4),
    plus(1, 2, 3),
    length([a, b, c, d], 4),
    arg(2, f(a, b, c), b),
    upcase_atom(hello, 'HELLO'),
    char_type(a, alpha).
