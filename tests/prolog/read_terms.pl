% read_term/3 on texts written to a scratch file: each case is the text of
% one or more clauses and the terms (or errors) that reading them in turn
% must give, as the standard reads them. Expected terms are written in
% canonical form; variables are compared up to renaming.

main :-
    case(Name, Text, Want),
    read_text(Text, Got),
    report(Name, Got, Want),
    fail.
main.

report(Name, Got, Want) :- same(Got, Want), !, write(ok), put(0' ), write(Name), nl.
report(Name, Got, Want) :-
    write('FAIL '), write(Name), write(': got '), writeq(Got),
    write(', expected '), writeq(Want), nl.

% Every term of Text up to the end of the file; a syntax error is given as
% syntax_error and reading goes on.
read_text(Text, Terms) :-
    File = 'read_terms.tmp',
    '$open'(File, write, 0, Out),
    '$display'(Out, Text),
    '$close'(Out),
    '$open'(File, read, 0, In),
    read_all(In, Terms),
    '$close'(In).

read_all(In, Terms) :-
    catch(read_term(In, T, []), error(syntax_error(_), _), T = syntax_error),
    read_more(T, In, Terms).

read_more(end_of_file, _, []) :- !.
read_more(T, In, [T|Ts]) :- read_all(In, Ts).

same(A, B) :- \+ \+ ( number_vars(A, 0, N), number_vars(B, 0, N), A == B ).

number_vars(V, N0, N) :- var(V), !, V = '$V'(N0), N is N0 + 1.
number_vars(T, N0, N) :- compound(T), !, T =.. [_|As], number_vars_list(As, N0, N).
number_vars(_, N, N).
number_vars_list([], N, N).
number_vars_list([A|As], N0, N) :- number_vars(A, N0, N1), number_vars_list(As, N1, N).

% Numbers and negative numerals.
case(integer, '42. ', [42]).
case(negative_integer, '-42. ', [-42]).
case(minus_space_integer, '- 42. ', ['-'(42)]).
case(minus_of_paren, '-(42). ', ['-'(42)]).
case(minus_space_paren, '- (42). ', ['-'(42)]).
case(negative_float, '-1.5. ', [-1.5]).
case(float_exponent, '1.5e10. 1.0E-3. 2.5e+2. ', [1.5e10, 0.001, 250.0]).
case(float_needs_fraction, '1.e5. ', [syntax_error]).
case(char_code, '0''a. 0'' . 0''\\n. 0''''''. ', [97, 32, 10, 39]).
case(char_code_escapes, '0''\\t. 0''\\\\. 0''\\''. 0''\\x41\\. 0''". ', [9, 92, 39, 65, 34]).
case(prefixed_integers, '0x1F. 0xff. 0o17. 0b101. -0x10. 0x0. 0xFFFFFFFFFFFFFFFFFFFF. ',
     [31, 255, 15, 5, -16, 0, 1208925819614629174706175]).
case(prefix_without_digit, '0xg. 0b2. 0o8. 0x. 00x1. 0X1. ',
     [syntax_error, syntax_error, syntax_error, syntax_error, syntax_error, syntax_error]).
case(prefix_then_name, 'f(0x1, 0xa) . [0b11|0o7]. ', [f(1, 10), [3|7]]).
case(radix, '16''ff. 2''1010. 36''zz. ', [255, 10, 1295]).
case(radix_bad_digit, '2''12. ', [syntax_error]).
case(huge_integer, '123456789012345678901234567890. ', [123456789012345678901234567890]).
case(negative_huge, '-123456789012345678901234567890. ', [-123456789012345678901234567890]).
case(infix_minus_number, 'a-1. a - 1. a- 1. a -1. ', ['-'(a, 1), '-'(a, 1), '-'(a, 1), '-'(a, 1)]).
case(infix_minus_negative, 'a - -1. a- -1. ', ['-'(a, -1), '-'(a, -1)]).
case(minus_minus, '- -1. -(-1). - - 1. ', ['-'(-1), '-'(-1), '-'('-'(1))]).
case(minus_atom, '-a. - a. -(a). ', ['-'(a), '-'(a), '-'(a)]).
case(number_then_dot, 'X = 1.e. ', [syntax_error]).
% Atoms, quoting and escapes.
case(quoted_atom, '''hello world''. ''''. ''it''''s''. ', ['hello world', '', 'it''s']).
case(escapes, '''a\\nb''. ''\\x41''. ''\\101''. ''\\\\''. ''\\''''. ''\\^A\\e''. ', ['a\nb', 'A', 'A', '\\', '''', '\x01\\x1b\']).
case(closed_escapes, '''\\x41\\''. ''\\101\\''. ''\\x01\\\\x1b\\''. ''\\7\\9''. ', ['A', 'A', '\x01\\x1b\', '\7\9']).
case(continuation, '''ab\\\ncd''. ', [abcd]).
case(symbol_atoms, '+ . ** . \\+ . ''-''. ', [+, **, \+, -]).
case(solo_atoms, '!. ;. [] . {} . ', [!, ;, [], {}]).
case(empty_list_functor, '''[]''. ', [[]]).
case(curly, '{a}. {a, b}. ''{}''(x). ', ['{}'(a), '{}'(','(a, b)), '{}'(x)]).
case(strings_codes, '"abc". "". "a""b". ', [[97, 98, 99], [], [97, 34, 98]]).
case(lists, '[a]. [a, b|c]. [a|[b]]. [[]]. ', [[a], [a, b|c], [a, b], [[]]]).
case(list_tail_var, '[a|T]. ', [[a|_]]).
case(list_missing_close, '[a, b. ', [syntax_error]).
case(list_bar_twice, '[a|b|c]. ', [syntax_error]).
% Compound terms and operators.
case(functional, 'f(a, b, c). f(g(h)). ', [f(a, b, c), f(g(h))]).
case(functional_space, 'f (a). ', [syntax_error]).
case(operators_as_functors, '+(1, 2). -(1). ;(a, b). '',''(a, b). ', ['+'(1, 2), '-'(1), ';'(a, b), ','(a, b)]).
case(priority_left_assoc, '1 - 2 - 3. ', ['-'('-'(1, 2), 3)]).
case(priority_right_assoc, '2 ^ 3 ^ 4. a :- b, c, d. ', ['^'(2, '^'(3, 4)), ':-'(a, ','(b, ','(c, d)))]).
case(priority_mixed, 'a + b * c - d. a * (b + c). ', ['-'('+'(a, '*'(b, c)), d), '*'(a, '+'(b, c))]).
case(xfx_chain, 'a = b = c. ', [syntax_error]).
case(xfx_power, '2 ** 3 ** 4. ', [syntax_error]).
case(clause, 'a :- b, c ; d -> e. ', [':-'(a, ';'(','(b, c), '->'(d, e)))]).
case(directive, ':- dynamic foo/1. ?- go. ', [':-'(dynamic('/'(foo, 1))), '?-'(go)]).
case(negation, '\\+ a = b. \\+ \\+ a. ', ['\\+'('='(a, b)), '\\+'('\\+'(a))]).
case(prefix_op_as_atom, 'f(-). f(-, +). [-]. - = a. X = - . ', [f(-), f(-, +), [-], '='(-, a), '='(_, -)]).
case(prefix_op_before_infix, 'f(- , a). ', [f(-, a)]).
case(operator_in_parens, 'X = (:-). f((a :- b)). ', ['='(_, ':-'), f(':-'(a, b))]).
case(argument_priority, 'f(a :- b). ', [syntax_error]).
case(comma_argument, 'f((a, b)). f(a, (b, c)). ', [f(','(a, b)), f(a, ','(b, c))]).
case(bar_disjunction, '(a | b). ', [';'(a, b)]).
case(curly_priority, '{a :- b}. ', ['{}'(':-'(a, b))]).
case(postfix_none, 'a b. ', [syntax_error]).
case(variable_functor, 'X(a). ', [syntax_error]).
% Variables.
case(variables_shared, 'f(X, Y, X). ', [f(A, _, A)]).
case(anonymous_fresh, 'f(_, _). ', [f(_, _)]).
case(underscore_named, 'f(_A, _A). ', [f(B, B)]).
% Layout, comments and the end of a clause.
case(comments, 'a. % line\n/* block */ b. ', [a, b]).
case(end_before_comment, 'a.% comment\nb. ', [a, b]).
case(end_at_eof, 'a.', [a]).
case(no_end_at_eof, 'a', [syntax_error]).
case(empty_clause, ' . ', [syntax_error]).
case(only_layout, '   \n  ', []).
case(only_comment, '% nothing here', []).
case(slash_atom, 'a / b. // . ', ['/'(a, b), //]).
% Errors do not stop the next read.
case(error_then_next, 'f(. g. ', [syntax_error, g]).
case(unbalanced_close, 'f(a)). b. ', [syntax_error, b]).
case(unbalanced_open, 'f((a). b. ', [syntax_error, b]).
case(unknown_start, ') . b. ', [syntax_error, b]).
case(eof_in_quoted, 'a. ''abc', [a, syntax_error]).
case(eof_in_string, 'a. "abc', [a, syntax_error]).
case(eof_in_block_comment, 'a. /* abc', [a, syntax_error]).
case(eof_after_char_code, 'a. 0''', [a, syntax_error]).
case(eof_in_term, 'a. f(a, ', [a, syntax_error]).
