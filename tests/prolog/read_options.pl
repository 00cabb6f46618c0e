% read_term/2,3 options, the double_quotes setting, the errors of the
% arguments, the syntax error term, and reading from user_input (the text
% in read_options.in). Each case is Goal and what it must give: true (with
% the bindings checked inside Goal), fail, or the error term.

main :-
    case(Name, Goal, Want),
    outcome(Goal, Got),
    report(Name, Got, Want),
    fail.
main :- from_user_input.

outcome(Goal, Got) :-
    catch(( call(Goal) -> Got = true ; Got = fail ), error(E, _), Got = E).

report(Name, Want, Want) :- !, write(ok), put(0' ), write(Name), nl.
report(Name, Got, Want) :-
    write('FAIL '), write(Name), write(': got '), writeq(Got),
    write(', expected '), writeq(Want), nl.

% Reading the terms of Text with Opts; In is open on the text meanwhile.
with_text(Text, In, Goal) :-
    File = 'read_options.tmp',
    '$open'(File, write, 0, Out),
    '$display'(Out, Text),
    '$close'(Out),
    '$open'(File, read, 0, In),
    catch(Goal, E, ('$close'(In), throw(E))),
    !,
    '$close'(In).
with_text(_, In, _) :- '$close'(In), fail.

read_one(Text, T, Opts) :- with_text(Text, In, read_term(In, T, Opts)).

case(variable_names, (read_one('f(X, _, Y, X, _Z). ', T, [variable_names(Vs)]),
        T = f(A, _, B, _, C), Vs == ['X'=A, 'Y'=B, '_Z'=C]), true).
case(variables, (read_one('f(X, _, Y, X). ', T, [variables(Vs)]),
        T = f(A, D, B, _), Vs == [A, D, B]), true).
case(singletons, (read_one('f(X, _, Y, X, _Z). ', T, [singletons(Vs)]),
        T = f(_, _, B, _, C), Vs == ['Y'=B, '_Z'=C]), true).
case(all_three, (read_one('g(A, B, A). ', T, [singletons(S), variables(V), variable_names(N)]),
        T = g(X, Y, X), S == ['B'=Y], V == [X, Y], N == ['A'=X, 'B'=Y]), true).
case(no_variables, (read_one('foo. ', T, [variable_names(N), singletons(S), variables(V)]),
        T == foo, N == [], S == [], V == []), true).
case(end_of_file_options, (read_one('', T, [variable_names(N), variables(V)]),
        T == end_of_file, N == [], V == []), true).
case(syntax_errors_fail, read_one('f(. ', _, [syntax_errors(fail)]), fail).
case(syntax_errors_quiet, read_one('f(. ', _, [syntax_errors(quiet)]), fail).
case(syntax_errors_error, read_one('f(. ', _, [syntax_errors(error)]), syntax_error('unexpected end of clause')).
case(syntax_errors_default, read_one('f(. ', _, []), syntax_error('unexpected end of clause')).
case(syntax_errors_dec10, (read_one('f(. g(X). ', T, [syntax_errors(dec10), variable_names(N)]),
        T = g(A), N == ['X'=A]), true).
case(error_context, (catch(with_text('a.\n\nf(a\n  b). ', In, (read(In, _), read(In, _))),
        error(syntax_error(_), stream(S, Line, Near)), true),
        S = '$stream'(_), Line == 4, Near == b), true).
case(error_at_end, (catch(read_one('f(a, ', _, []), error(syntax_error(M), stream(_, _, Near)), true),
        M == 'end of file in clause', Near == end_of_clause), true).
case(next_read_after_error, (with_text('f(. g. ', In, (catch(read(In, _), _, true), read(In, T))), T == g), true).
% The end is given once; with the default eof_action(error) a read after
% it is past the end.
case(end_of_file_then_past_end, (with_text('a. ', In, (read(In, a), read(In, E1), read(In, _))),
        E1 == end_of_file), permission_error(input, past_end_of_stream, _)).
case(read_after_comment_end, (with_text('a.%c\nb.', In, (read(In, A), read(In, B))), A-B == a-b), true).
case(double_quotes_codes, (read_one('"ab". ', T, []), T == [0'a, 0'b]), true).
case(double_quotes_chars, (dq(chars, read_one('"ab". ', T, [])), T == [a, b]), true).
case(double_quotes_atom, (dq(atom, read_one('"ab". ', T, [])), T == ab), true).
case(double_quotes_empty_atom, (dq(atom, read_one('"". ', T, [])), T == ''), true).
case(double_quotes_bad_value, '$set_double_quotes'(string), fail).
case(double_quotes_value, ('$double_quotes'(V), V == codes), true).
case(options_unbound, read_one('a. ', _, _), instantiation_error).
case(options_partial, read_one('a. ', _, [variables(_)|_]), instantiation_error).
case(option_unbound, read_one('a. ', _, [_]), instantiation_error).
case(options_not_list, read_one('a. ', _, foo), type_error(list, foo)).
case(option_unknown, read_one('a. ', _, [foo(1)]), domain_error(read_option, foo(1))).
case(option_bad_syntax_errors, read_one('a. ', _, [syntax_errors(maybe)]), domain_error(read_option, syntax_errors(maybe))).
case(stream_unbound, read(_, _), instantiation_error).
case(stream_not_a_stream, read(foo(1), _), domain_error(stream_or_alias, foo(1))).
case(stream_output, read(user_output, _), permission_error(input, stream, user_output)).
case(stream_closed, ('$open'('read_options.tmp', read, 0, S), '$close'(S), read(S, _)), existence_error(stream, S)).
case(alias_reads_on, (with_alias('a. f(. b. ', (read(ro_in, A),
        catch(read(ro_in, _), error(syntax_error(_), stream(S, L, _)), true),
        read(ro_in, B), read(ro_in, E1),
        catch(read(ro_in, _), error(permission_error(input, past_end_of_stream, _), _), E2 = past))),
        A-B-E1-E2-L == a-b-end_of_file-past-1, S = '$stream'(_)), true).
case(read1_from_current_input, (with_text('a.\nf(. b. ', In, ('$input'(I0, In),
        read(A), catch(read(_), error(syntax_error(_), stream(S, L, _)), true), read(B), read(E),
        '$input'(_, I0))),
        A-B-E-L == a-b-end_of_file-2, S == In), true).
case(input_restored, ('$input'(I0, I0), read_one('a. ', _, []), '$input'(I1, I1), I0 == I1), true).
case(input_restored_after_error, ('$input'(I0, I0), catch(read_one('f(. ', _, []), _, true),
        '$input'(I1, I1), I0 == I1), true).

% Goal with the text open under the alias ro_in.
with_alias(Text, Goal) :-
    with_text(Text, In, true),
    open('read_options.tmp', read, _, [alias(ro_in)]),
    catch(Goal, E, (close(ro_in), throw(E))),
    !,
    close(ro_in).
with_alias(_, _) :- close(ro_in), fail.

% Goal with the double_quotes setting at Value.
dq(Value, Goal) :-
    '$double_quotes'(Old),
    '$set_double_quotes'(Value),
    ( catch(Goal, E, ('$set_double_quotes'(Old), throw(E))) -> R = true ; R = false ),
    '$set_double_quotes'(Old),
    R == true.

% Each term with its variables bound to their names.
from_user_input :-
    read_term(T, [variable_names(Vs)]),
    bind_names(Vs),
    writeq(T), nl,
    T \== end_of_file,
    !,
    from_user_input.
from_user_input.

bind_names([]).
bind_names([N=N|Vs]) :- bind_names(Vs).
