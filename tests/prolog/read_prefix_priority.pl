% Prefix operators as operands: a prefix operator term has its operator's
% priority, and a place that allows less takes the operator as an atom,
% so that an operand after it is a syntax error (the right side of = is
% at most 699, \+ is 900). The answers are those of a reader that keeps
% to the standard here; both the native parser and the Prolog parser
% below it (which reads the clauses the native one gives up on) must
% give them.

main :-
    case(Text, Want),
    outcome(Text, Got),
    report(Text, Got, Want),
    fail.
main :- write(done), nl.

outcome(Text, Got) :-
    catch(( read_term_from_atom(Text, T, []), Got = T ), error(E, _), error_kind(E, Got)).

error_kind(syntax_error(_), syntax_error) :- !.
error_kind(E, E).

report(_, Got, Want) :- Got == Want, !.
report(Text, Got, Want) :-
    write('FAIL '), write(Text), write(': got '), writeq(Got),
    write(', expected '), writeq(Want), nl.

case('x = \\+ a', syntax_error).
case('x = (\\+ a)', x = (\+ a)).
case('x = \\+ (a)', syntax_error).
case('x = \\+ (a, b)', syntax_error).
case('x = \\+(a, b)', x = \+(a, b)).
case('x = a = \\+ b', syntax_error).
case('x = - a', x = -(a)).
case('x = - - a', x = -(-(a))).
case('x = - - - a', x = -(-(-(a)))).
case('x = \\+ \\+ a', syntax_error).
case('\\+ \\+ a', \+ \+ a).
case('f(:- a)', syntax_error).
case('f((:- a))', f((:- a))).
case('f(?- a)', syntax_error).
case('[:- a]', syntax_error).
case('[- a]', [-(a)]).
case('[a|\\+ b]', [a|\+ b]).
case('(a :- \\+ b)', (a :- \+ b)).
case('(a , \\+ b)', (a, \+ b)).
case('(- a = b)', (-(a) = b)).
case('(\\+ a = b)', \+ (a = b)).
case('x = f(\\+)', x = f(\+)).
case('x = (\\+)', x = (\+)).
case('x = f(- , a)', x = f(-, a)).
case('x = [-]', x = [-]).
case('- (1)', -(1)).
case('(?- a)', (?- a)).
case('x = (a :- dynamic b)', x = (a :- dynamic(b))).
case('x = f(dynamic a)', syntax_error).
