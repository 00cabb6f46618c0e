% Atom and number text: atom_codes/2, atom_chars/2, char_code/2,
% atom_length/2, atom_concat/3, sub_atom/5, number_codes/2,
% number_chars/2, atom_number/2, atomic_list_concat/2,3, name/2 and the
% character conversion table.

main :- cases.

t(c(atom_codes(abc, L), L, [[0'a, 0'b, 0'c]])).
t(c(atom_codes('', L), L, [[]])).
t(c(atom_codes(A, [0'x, 0'y]), A, [xy])).
t(c(atom_codes(A, []), A, [''])).
t(c(atom_codes(abc, [0'a|T]), T, [[0'b, 0'c]])).
t(c(atom_codes(_, [0'a|_]), error(instantiation_error))).
t(c(atom_codes(_, [0'a, _]), error(instantiation_error))).
t(c(atom_codes(_, foo), error(type_error(list, foo)))).
t(c(atom_codes(_, [a]), error(representation_error(character_code)))).
t(c(atom_codes(_, [0]), error(representation_error(character_code)))).
t(c(atom_codes(f(a), _), error(type_error(atom, f(a))))).
t(c(atom_codes(12, _), error(type_error(atom, 12)))).
t(c(atom_chars(abc, L), L, [[a, b, c]])).
t(c(atom_chars(A, [x, y]), A, [xy])).
t(c(atom_chars(_, [a|_]), error(instantiation_error))).
t(c(atom_chars(_, [ab]), error(type_error(character, ab)))).
t(c(atom_chars(_, [1]), error(type_error(character, 1)))).
t(c(char_code(a, X), X, [0'a])).
t(c(char_code(X, 0'b), X, [b])).
t(c(char_code(a, 0'b), fail)).
t(c(char_code(_, _), error(instantiation_error))).
t(c(char_code(ab, _), error(type_error(character, ab)))).
t(c(char_code(_, x), error(type_error(integer, x)))).
t(c(char_code(_, 256), error(representation_error(character_code)))).
t(c(char_code(_, 0), error(representation_error(character_code)))).
t(c(char_code(a, x), error(type_error(integer, x)))).
t(c(char_code(a, 256), error(representation_error(character_code)))).
t(c(atom_length(hello, N), N, [5])).
t(c(atom_length('', N), N, [0])).
t(c(atom_length(abc, 2), fail)).
t(c(atom_length(_, _), error(instantiation_error))).
t(c(atom_length(12, _), error(type_error(atom, 12)))).
t(c(atom_length(abc, foo), error(type_error(integer, foo)))).
t(c(atom_length(abc, -1), error(domain_error(not_less_than_zero, -1)))).
t(c(atom_concat(ab, cd, X), X, [abcd])).
t(c(atom_concat(X, cd, abcd), X, [ab])).
t(c(atom_concat(ab, X, abcd), X, [cd])).
t(c(atom_concat(ab, _X, xbcd), fail)).
t(c(atom_concat(X, Y, abc), X+Y, [''+abc, a+bc, ab+c, abc+''])).
t(c(last_answer(atom_concat(X, Y, ab)), X+Y, [ab+''])).
t(c(last_answer(atom_concat(X, b, ab)), X, [a])).
t(c(last_answer(atom_concat(a, X, ab)), X, [b])).
t(c(atom_concat(X, abc, bc), fail)).
t(c(atom_concat(_, b, _), error(instantiation_error))).
t(c(atom_concat(a, _, _), error(instantiation_error))).
t(c(atom_concat(f(a), b, _), error(type_error(atom, f(a))))).
t(c(atom_concat(a, 1, _), error(type_error(atom, 1)))).
t(c(atom_concat(a, b, 3), error(type_error(atom, 3)))).
t(c(sub_atom(abc, B, 2, A, S), B-A-S, [0-1-ab, 1-0-bc])).
t(c(sub_atom(abracadabra, B, _, A, abra), B-A, [0-7, 7-0])).
t(c(sub_atom(abc, 1, L, 0, S), L-S, [2-bc])).
t(c(sub_atom(abc, B, L, A, S), B-L-A-S, [0-0-3-'', 0-1-2-a, 0-2-1-ab, 0-3-0-abc, 1-0-2-'', 1-1-1-b, 1-2-0-bc, 2-0-1-'', 2-1-0-c, 3-0-0-''])).
t(c(sub_atom(abc, 4, _, _, _), fail)).
t(c(sub_atom(abc, _, _, _, abcd), fail)).
t(c(sub_atom(_, _, _, _, _), error(instantiation_error))).
t(c(sub_atom(f(a), _, _, _, _), error(type_error(atom, f(a))))).
t(c(sub_atom(abc, _, _, _, 1), error(type_error(atom, 1)))).
t(c(sub_atom(abc, a, _, _, _), error(type_error(integer, a)))).
t(c(sub_atom(abc, _, -1, _, _), error(domain_error(not_less_than_zero, -1)))).
t(c(number_codes(N, "33"), N, [33])).
t(c(number_codes(N, " 33"), N, [33])).
t(c(number_codes(N, "-25"), N, [-25])).
t(c(number_codes(N, "3.5"), N, [3.5])).
t(c(number_codes(N, "1.0e10"), N, [1.0e10])).
t(c(number_codes(N, "0x1f"), N, [31])).
t(c(number_codes(N, "0o17"), N, [15])).
t(c(number_codes(N, "0b101"), N, [5])).
t(c(number_codes(N, "0'a"), N, [97])).
t(c(number_codes(N, "0'''"), N, [39])).
t(c(number_codes(N, "0'\\n"), N, [10])).
t(c(number_codes(N, "123456789012345678901234567890"), N, [123456789012345678901234567890])).
t(c(number_codes(33, L), L, [[0'3, 0'3]])).
t(c(number_codes(-1.5, L), L, [[0'-, 0'1, 0'., 0'5]])).
t(c(number_codes(33, " 33"), true)).
t(c(number_codes(_, "3 "), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "foo"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "1e10"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "1."), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "+1"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "- 1"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, ""), error(syntax_error(illegal_number)))).
t(c(number_codes(_, [0'1|_]), error(instantiation_error))).
t(c(number_codes(a, _), error(type_error(number, a)))).
t(c(number_codes(_, [0'1, a]), error(representation_error(character_code)))).
t(c(number_chars(N, ['4', '2']), N, [42])).
t(c(number_chars(N, [' ', '1', '.', '5']), N, [1.5])).
t(c(number_chars(42, L), L, [['4', '2']])).
t(c(number_chars(_, [a]), error(syntax_error(illegal_number)))).
t(c(number_chars(_, ['1', _]), error(instantiation_error))).
t(c(number_chars(_, [1]), error(type_error(character, 1)))).
t(c(number_chars(_, foo), error(type_error(list, foo)))).
t(c(atom_number('12', N), N, [12])).
t(c(atom_number('-1.5', N), N, [-1.5])).
t(c(atom_number('0x10', N), N, [16])).
t(c(atom_number(foo, _), fail)).
t(c(atom_number(A, 7), A, ['7'])).
t(c(atom_number(_, _), error(instantiation_error))).
t(c(atom_number(_, foo), error(type_error(number, foo)))).
t(c(atomic_list_concat([a, 1, 'B', 2.5], A), A, ['a1B2.5'])).
t(c(atomic_list_concat([], A), A, [''])).
t(c(atomic_list_concat([a, _], _), error(instantiation_error))).
t(c(atomic_list_concat([a, f(x)], _), error(type_error(atomic, f(x))))).
t(c(atomic_list_concat([a, b, c], '-', A), A, ['a-b-c'])).
t(c(atomic_list_concat(L, '-', 'a-b--c'), L, [[a, b, '', c]])).
t(c(atomic_list_concat(L, ',', abc), L, [[abc]])).
t(c(atomic_list_concat([a, B], '-', 'a-b'), B, [b])).
t(c(atomic_list_concat(_, '', abc), error(domain_error(non_empty_atom, '')))).
t(c(atomic_list_concat(_, _, abc), error(instantiation_error))).
t(c(atomic_list_concat(_, '-', _), error(instantiation_error))).
t(c(atomic_list_concat(foo, '-', _), error(type_error(list, foo)))).
t(c(atomic_list_concat([a|b], '-', 'a-b'), error(type_error(list, [a|b])))).
t(c(name(foo, L), L, [[0'f, 0'o, 0'o]])).
t(c(name(-12, L), L, [[0'-, 0'1, 0'2]])).
t(c(name(X, [0'1, 0'2]), X, [12])).
t(c(name(X, [0'1, 0'x]), X, ['1x'])).
t(c(name(X, []), X, [''])).
t(c(name(_, _), error(instantiation_error))).
t(c(name(f(x), _), error(type_error(atomic, f(x))))).
t(c(name(_, [0'a|b]), error(type_error(list, [0'a|b])))).
t(c((char_conversion(a, b), current_char_conversion(a, X)), X, [b])).
t(c((char_conversion(a, a), current_char_conversion(a, _)), fail)).
t(c((char_conversion(q, r), current_char_conversion(X, r), char_conversion(q, q)), X, [q])).
t(c(char_conversion(_, b), error(instantiation_error))).
t(c(char_conversion(a, bb), error(representation_error(character)))).
t(c(current_char_conversion(ab, _), error(representation_error(character)))).
