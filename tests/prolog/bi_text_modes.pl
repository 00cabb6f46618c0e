% The text built-ins at the edges of their one-call modes: each case here
% is one that the native first clause takes, or one just outside it that
% the clauses behind must still decide (a bound argument of the wrong type,
% a list with a bad element or a partial end, bytes of UTF-8, the empty
% atom, atoms at the length limit, number texts with layout or a sign,
% boxed integers, bignums and floats that must read back).

main :- cases.

% A text of N bytes 'a' as a code list.
a_codes(N, Cs) :- length(Cs, N), maplist(=(0'a), Cs).

t(c(atom_length(abc, 3), true)).
t(c(atom_length(abc, 1.0), error(type_error(integer, 1.0)))).
t(c(atom_length('\xC3\\xA9\', N), N, [2])).
t(c((a_codes(65535, Cs), atom_codes(A, Cs), atom_length(A, N)), N, [65535])).
t(c((a_codes(65536, Cs), atom_codes(_, Cs)), error(representation_error(max_atom_length)))).
t(c((a_codes(40000, Cs), atom_codes(A, Cs), atom_concat(A, A, _)),
    error(representation_error(max_atom_length)))).
t(c((a_codes(40000, Cs), atom_codes(A, Cs), atomic_list_concat([A, A], _)),
    error(representation_error(max_atom_length)))).

t(c(atom_codes(_, [0'a, 0'b|foo]), error(type_error(list, [0'a, 0'b|foo])))).
t(c(atom_codes(_, [0'a, 256]), error(representation_error(character_code)))).
t(c(atom_codes(_, [0'a, -1]), error(representation_error(character_code)))).
t(c(atom_codes(abc, [0'a, 0'b, 0'd]), fail)).
t(c(atom_codes(A, [0xC3, 0xA9]), A, ['\xC3\\xA9\'])).
t(c(atom_chars(_, [a, '']), error(type_error(character, '')))).
t(c(atom_chars(_, [a|b]), error(type_error(list, [a|b])))).
t(c(atom_chars(abc, [a, X, c]), X, [b])).
t(c(atom_chars(abc, [a, b]), fail)).
t(c(atom_chars('\xC3\\xA9\', L), L, [['\xC3\', '\xA9\']])).
t(c(atom_chars(A, []), A, [''])).
t(c(char_code('', _), error(type_error(character, '')))).
t(c(char_code(_, 255.0), error(type_error(integer, 255.0)))).
t(c(char_code(X, 255), X, ['\xFF\'])).

t(c(number_codes(N, " -12"), N, [-12])).
t(c(number_codes(N, "\n\t12"), N, [12])).
t(c(number_codes(N, "007"), N, [7])).
t(c(number_codes(N, "-0"), N, [0])).
t(c((number_codes(N, "-0.0"), number_codes(N, L)), L, ["-0.0"])).
t(c(number_codes(N, "1.5e+3"), N, [1500.0])).
t(c(number_codes(N, "1.5E3"), N, [1500.0])).
t(c(number_codes(N, "2.5e-3"), N, [0.0025])).
t(c((number_codes(N, "0.30000000000000004"), N =:= 0.1 + 0.2), true)).
t(c(number_codes(N, "33554431"), N, [33554431])).
t(c(number_codes(N, "33554432"), N, [33554432])).
t(c(number_codes(N, "-33554433"), N, [-33554433])).
t(c(number_codes(N, "-123456789012345678901234567890"), N, [-123456789012345678901234567890])).
t(c(number_codes(N, "-0x10"), N, [-16])).
t(c(number_codes(N, " 0'a"), N, [0'a])).
t(c(number_codes(3, "3"), true)).
t(c(number_codes(3, "4"), fail)).
t(c(number_codes(3.0, "3"), fail)).
t(c(number_codes(a, "3"), error(type_error(number, a)))).
t(c(number_codes(_, "1.5e"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "1.5e+"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "-"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "--1"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "1.5.5"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, [0'1, 0]), error(representation_error(character_code)))).
t(c(number_codes(-7, L), L, [[0'-, 0'7]])).
t(c(number_codes(1.0e10, L), L, [[0'1, 0'0, 0'0, 0'0, 0'0, 0'0, 0'0, 0'0, 0'0, 0'0, 0'0, 0'., 0'0]])).
t(c((X is 2 ^ 70, number_codes(X, L), number_codes(Y, L)), Y, [1180591620717411303424])).
t(c(number_chars(N, [' ', '-', '1', '.', '0', 'e', '-', '5']), N, [-1.0e-5])).
t(c(number_chars(_, ['1', a]), error(syntax_error(illegal_number)))).
t(c(number_chars(_, ['1', 0'2]), error(type_error(character, 0'2)))).
t(c(number_chars(0.1, L), L, [['0', '.', '1']])).
t(c(atom_number(' 12', N), N, [12])).
t(c(atom_number('12 ', _), fail)).
t(c(atom_number('', _), fail)).
t(c(atom_number('-', _), fail)).
t(c(atom_number('1e5', _), fail)).
t(c(atom_number('0''a', N), N, [0'a])).
t(c(atom_number('12', 12.0), fail)).
t(c(atom_number('3.25', N), N, [3.25])).

t(c(sub_atom(abc, 1, 5, _, _), fail)).
t(c(sub_atom(abc, 0, 1, _, b), fail)).
t(c(sub_atom(abc, 1, 1, 1, b), true)).
t(c(sub_atom(abc, 1, 1, 0, _), fail)).
t(c(sub_atom(abc, 2, L, 0, S), L-S, [1-c])).
t(c(sub_atom(abc, B, L, 1, S), B-L-S, [0-2-ab, 1-1-b, 2-0-''])).
t(c(sub_atom(abc, B, 1, A, S), B-A-S, [0-2-a, 1-1-b, 2-0-c])).
t(c(sub_atom(abc, 1, L, A, S), L-A-S, [0-2-'', 1-1-b, 2-0-bc])).
t(c(sub_atom(abc, B, L, A, ''), B-L-A, [0-0-3, 1-0-2, 2-0-1, 3-0-0])).
t(c(sub_atom(aaa, B, L, A, aa), B-L-A, [0-2-1, 1-2-0])).
t(c(sub_atom(abc, B, 2, A, bc), B-A, [1-0])).
t(c(sub_atom(abc, _, 3, _, bc), fail)).
t(c(sub_atom(abc, B, L, 0, c), B-L, [2-1])).
t(c(sub_atom(abc, 0, _, _, bc), fail)).
t(c(sub_atom(abc, B, 0, 0, S), B-S, [3-''])).
t(c(sub_atom('', B, L, A, S), B-L-A-S, [0-0-0-''])).
t(c(sub_atom(abc, 3, L, A, S), L-A-S, [0-0-''])).
t(c(sub_atom(abc, _, 4, _, _), fail)).
t(c(sub_atom(abc, _, _, 4, _), fail)).
t(c(sub_atom(abcd, B, L, 2, S), B-L-S, [0-2-ab, 1-1-b, 2-0-''])).
t(c((sub_atom(abc, B, L, _, S), L > 1, !), B-L-S, [0-2-ab])).
t(c((sub_atom(abc, B, L, A, S), B = 1, L = 1), A-S, [1-b])).
t(c(sub_atom(abc, 1.0, _, _, _), error(type_error(integer, 1.0)))).
t(c(sub_atom(abc, _, _, -1, _), error(domain_error(not_less_than_zero, -1)))).

t(c(atomic_list_concat([a, 12345678901234567890], A), A, [a12345678901234567890])).
t(c(atomic_list_concat([a, -1.5e10, 7], '-', A), A, ['a--15000000000.0-7'])).
t(c(atomic_list_concat([1, b], '-', '1-b'), true)).
t(c(atomic_list_concat(L, '-', '1-b'), L, [['1', b]])).
t(c(atomic_list_concat(L, aa, aaa), L, [['', a]])).
t(c(atomic_list_concat(L, '--', 'a---b'), L, [[a, '-b']])).
t(c(atomic_list_concat(L, '-', '-a-'), L, [['', a, '']])).
t(c(atomic_list_concat(L, '-', ''), L, [['']])).
t(c(atomic_list_concat([a|T], '-', 'a-b'), T, [[b]])).
t(c(atomic_list_concat([a, b], '-', ab), fail)).
t(c(atomic_list_concat([], '-', A), A, [''])).
t(c(atomic_list_concat([a, b], 1, _), error(type_error(atom, 1)))).
t(c(atomic_list_concat([a, b|c], _), error(type_error(list, [a, b|c])))).

t(c(atom_concat(abc, _, ab), fail)).
t(c(atom_concat(_, abc, bc), fail)).
t(c(atom_concat('', '', X), X, [''])).
t(c(atom_concat(X, '', abc), X, [abc])).
t(c(atom_concat(abc, def, abcdeg), fail)).
t(c(atom_concat(a, b, f(x)), error(type_error(atom, f(x))))).

t(c(upcase_atom('\xC3\\xA9\', U), U, ['\xC3\\xA9\'])).
t(c(upcase_atom(mIxEd_9, U), U, ['MIXED_9'])).
t(c(upcase_atom(1.5, U), U, ['1.5'])).
t(c(upcase_atom(abc, f(x)), error(type_error(atom, f(x))))).
t(c(downcase_atom('ABC', 'ABC'), fail)).
t(c(char_type(a, to_lower(a)), true)).
t(c(char_type('A', upper(a)), true)).
t(c(char_type(a, upper(_)), fail)).
t(c(char_type(z, lower(U)), U, ['Z'])).
t(c(code_type(0, space), fail)).
t(c(code_type(a, to_upper(U)), U, [0'A])).
t(c(code_type(0'7, digit(W)), W, [7])).
t(c(char_type(a, alpha(_)), error(domain_error(char_type, alpha(_))))).
