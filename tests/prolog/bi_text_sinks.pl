% Output captured as text, format/3 to a sink and with_output_to/2: the
% text of each sink, failure and errors, and the current output put back
% after every way the goal can end (success, failure, an error, a goal
% that closes the stream it writes to).

main :- cases.

t(c(format(atom(A), "~w-~a", [1, y]), A, ['1-y'])).
t(c(format(codes(C), "~w-~a", [1, y]), C, [[0'1, 0'-, 0'y]])).
t(c(format(chars(C), "~w-~a", [1, y]), C, [['1', -, y]])).
t(c(format(atom(A), "", []), A, [''])).
% The directives that need nothing of the Prolog side, and a single
% argument given without its list.
t(c(format(atom(A), "~a~~~c~s~n~e ~i~w ~r", [x, 0'y, "zz", 1.5, skipped, f(a), 255]), A,
    ['x~yzz\n1.500000e+00 f(a) 377'])).
t(c(format(chars(C), "~d~8|", [12]), C, [['1', '2', ' ', ' ', ' ', ' ', ' ', ' ']])).
t(c(format(atom(A), "~w", x), A, [x])).
t(c(format(atom(A), [], []), A, [''])).
t(c(with_output_to(atom(A), format("", [])), A, [''])).
t(c(format(atom(_), [], [x]), error(format('too many arguments')))).
t(c(format(atom(abc), "abc", []), true)).
t(c(format(atom(abd), "abc", []), fail)).
t(c(format(codes([0'a|T]), "ab", []), T, [[0'b]])).
t(c(format(atom(A), "~p~t~6|~q", [x, 'Y']), A, ['x     \'Y\''])).
t(c(format(atom(A), "~w", [f(X, X)]), A, ['f(_G0,_G0)']), skip).
t(c(format(atom(_), "~d", [a]), error(format_argument_type(d, a)))).
t(c(format(atom(_), "~a~a", [x]), error(format('not enough arguments')))).
t(c(format(atom(_), "~a", [x, y]), error(format('too many arguments')))).
t(c(format(_, "x", []), error(instantiation_error))).
t(c(format(string(_), "x", []), error(domain_error(stream_or_alias, string(_))))).
t(c(with_output_to(atom(A), (write(a), write(b))), A, [ab])).
t(c(with_output_to(codes(C), write(ab)), C, [[0'a, 0'b]])).
t(c(with_output_to(chars(C), write(ab)), C, [[a, b]])).
t(c(with_output_to(atom(A), ( member(X, [1, 2]), write(X) )), A-X, ['1'-1])).
t(c(with_output_to(atom(x), write(y)), fail)).
t(c(with_output_to(atom(_), fail), fail)).
t(c(with_output_to(atom(_), throw(ball)), error(_)), skip).
t(c(with_output_to(atom(_), atom_length(_, _)), error(instantiation_error))).
t(c(with_output_to(atom(A), format(atom(B), "~w", [in])), A-B, [''-in])).
t(c(format(atom(A), "~w", [x]), A, [x])).
t(c(with_output_to(_, true), error(instantiation_error))).
t(c(with_output_to(foo, true), error(domain_error(output_sink, foo)))).
% A text longer than an atom can hold, or with a NUL byte, is refused for
% atom(A) as atom_codes/2 refuses it; codes(Cs) takes it.
t(c(with_output_to(atom(_), forall(between(1, 70000, _), put_char(a))), error(representation_error(max_atom_length)))).
t(c(( with_output_to(codes(C), forall(between(1, 70000, _), put_char(a))), length(C, N) ), N, [70000])).
t(c(with_output_to(atom(_), put_code(0)), error(representation_error(character_code)))).
t(c(format(atom(_), "a~cb", [0]), error(representation_error(character_code)))).
% The current output is the one before, however the goal ended.
t(c(restored(with_output_to(atom(_), write(x))), true)).
t(c(restored(with_output_to(atom(_), fail)), true)).
t(c(restored(with_output_to(atom(_), throw(ball))), true)).
t(c(restored(format(atom(_), "~d", [a])), true)).
t(c(restored(format(atom(_), "~w", [x])), true)).
% A goal that closes its own output stream: the capture fails, or passes
% the goal's exception on.
t(c(with_output_to(atom(_), ( current_output(S), close(S) )), fail)).
t(c(catch(with_output_to(atom(_), ( current_output(S), close(S), throw(ball) )), B, true), B, [ball])).
t(c(restored(with_output_to(atom(_), ( current_output(S), close(S) ))), true)).

% G's outcome does not matter: the current output after it must be the
% one before.
restored(G) :-
    current_output(S0),
    catch(( G -> true ; true ), _, true),
    current_output(S),
    S == S0.
