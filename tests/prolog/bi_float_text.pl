% Float texts at the edges of the double range, in every place that turns
% text into a float. A text beyond the largest double names no float: the
% conversions refuse it as any bad number text (number_codes/2 and
% number_chars/2 with a syntax error, atom_number/2 by failing), and the
% reader reports a syntax error at the number and goes on after the
% clause. An underflow gives the denormal or zero it rounds to.

main :- cases, read_fixture.

t(c(number_codes(_, "1.0e400"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "-1.0e400"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, " 1.0e+400"), error(syntax_error(illegal_number)))).
t(c(number_codes(_, "1.7976931348623159e308"), error(syntax_error(illegal_number)))).
t(c(number_chars(_, ['1', '.', '0', e, '4', '0', '0']), error(syntax_error(illegal_number)))).
t(c(number_codes(1.0, "1.0e400"), error(syntax_error(illegal_number)))).
t(c(atom_number('1.0e400', _), fail)).
t(c(atom_number('-1.0e400', _), fail)).
t(c(atom_number(' 1.0e400', _), fail)).
t(c(term_to_atom(_, 'f(1.0e400)'), error(syntax_error('illegal number')))).
t(c(read_term_from_atom('g(2.0e400)', _, []), error(syntax_error('illegal number')))).
t(c(term_to_atom(T, 'f(1.0e-400)'), T, [f(0.0)])).
t(c(term_to_atom(T, 'f(-1.0e-400)'), T, [f(-0.0)])).

t(c(number_codes(X, "1.7976931348623157e308"), X, [1.7976931348623157e308])).
t(c(number_codes(X, "1.7976931348623158e308"), X, [1.7976931348623157e308])).
t(c(number_codes(X, "-1.7976931348623157e308"), X, [-1.7976931348623157e308])).
t(c(number_codes(X, "1.0e-400"), X, [0.0])).
t(c(number_codes(X, " 4.9e-324"), X, [4.9e-324])).
t(c(atom_number('2.5e-320', X), X, [2.5e-320])).
t(c(atom_number('1.0e308', X), X, [1.0e308])).
t(c(number_chars(X, ['1', '.', '5', 'E', '3']), X, [1500.0])).

% The source text of one clause per line, read with read/2 and with
% read_term/3: an out-of-range float is a syntax error on its line, named
% as the text showed it, and the next clause reads.
read_fixture :-
    File = 'bi_float_text.tmp',
    open(File, write, Out),
    forall(fixture_line(L), ( write(Out, L), nl(Out) )),
    close(Out),
    forall(member(How, [read, read_term]),
           ( open(File, read, In), read_all(How, In), close(In) )),
    open(File, write, Empty),
    close(Empty).

fixture_line('a(1.0e400).').
fixture_line('b(x, -1.0e400).').
fixture_line('c(1.0e-400, 4.9e-324).').
fixture_line('d(1.7976931348623157e308).').
fixture_line('e([1, 2.0e99999]).').
fixture_line('f(X) :- X is 1.0e309 * 2.').
fixture_line('g.').

read_all(How, In) :-
    catch(read_one(How, In, T), error(syntax_error(_), stream(_, Line, Near)), T = error(Line, Near)),
    writeq(How-T), nl,
    ( T == end_of_file -> true ; read_all(How, In) ).

read_one(read, In, T) :- read(In, T).
read_one(read_term, In, T) :- read_term(In, T, [variable_names(_)]).
