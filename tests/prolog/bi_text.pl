% Case and character classes: upcase_atom/2, downcase_atom/2,
% char_type/2 and code_type/2.

main :- cases.

t(c(upcase_atom('Hello World 1', U), U, ['HELLO WORLD 1'])).
t(c(downcase_atom('Hello World 1', L), L, ['hello world 1'])).
t(c(upcase_atom(12, U), U, ['12'])).
t(c(upcase_atom('', U), U, [''])).
t(c(upcase_atom(abc, 'ABC'), true)).
t(c(upcase_atom(abc, abc), fail)).
t(c(upcase_atom(_, _), error(instantiation_error))).
t(c(upcase_atom(f(x), _), error(type_error(atomic, f(x))))).
t(c(char_type(a, alpha), true)).
t(c(char_type('1', alpha), fail)).
t(c(char_type('_', alpha), fail)).
t(c(char_type('1', alnum), true)).
t(c(char_type('7', digit(W)), W, [7])).
t(c(char_type(a, digit(_)), fail)).
t(c(char_type(' ', space), true)).
t(c(char_type('\n', space), true)).
t(c(char_type('\n', white), fail)).
t(c(char_type('\t', white), true)).
t(c(char_type('A', upper(L)), L, [a])).
t(c(char_type(X, upper(b)), X, ['B'])).
t(c(char_type(a, lower(U)), U, ['A'])).
t(c(char_type('A', lower(_)), fail)).
t(c(char_type('.', punct), true)).
t(c(char_type('_', punct), true)).
t(c(char_type(a, punct), fail)).
t(c(char_type('_', csym), true)).
t(c(char_type('1', csymf), fail)).
t(c(char_type('_', csymf), true)).
t(c(char_type(' ', graph), fail)).
t(c(char_type('~', graph), true)).
t(c(char_type('\n', end_of_line), true)).
t(c(char_type('A', to_lower(L)), L, [a])).
t(c(char_type(a, to_lower(L)), L, [a])).
t(c(char_type('1', to_upper(U)), U, ['1'])).
t(c(findall(C, char_type(C, digit(_)), Cs), Cs, [['0', '1', '2', '3', '4', '5', '6', '7', '8', '9']])).
% Every type of a character, in the order the types are tried.
t(c(findall(T, char_type(a, T), Ts), Ts,
    [[alpha, alnum, lower, lower('A'), csym, csymf, graph, to_lower(a), to_upper('A')]])).
t(c(findall(T, char_type(' ', T), Ts), Ts, [[space, white, to_lower(' '), to_upper(' ')]])).
t(c(findall(T, code_type(0'_, T), Ts), Ts, [[punct, csym, csymf, graph, to_lower(0'_), to_upper(0'_)]])).
t(c(code_type(0'a, alpha), true)).
t(c(code_type(0'A, to_lower(L)), L, [0'a])).
t(c(code_type(0'3, digit(W)), W, [3])).
t(c(code_type(a, alpha), true)).
t(c(char_type(ab, alpha), error(type_error(character, ab)))).
t(c(char_type(a, nonsense), error(domain_error(char_type, nonsense)))).
t(c(code_type(300, alpha), error(representation_error(character_code)))).
