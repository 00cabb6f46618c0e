% Every read built-in names itself in the context of its errors: past the
% end of a stream, a stream that is an output stream, is not one or is
% missing, bad options, and a syntax error (which names the stream, line
% and token instead). Each case prints the error's formal term and
% context, with the stream terms of the fixture's streams shown as in/1.

main :-
    File = 'read_error_context.tmp',
    open(File, write, Out),
    write(Out, 'a.\nb(.\nc.\n'),
    close(Out),
    forall(case(G, Setup), run_case(File, G, Setup)),
    open(File, write, Empty),
    close(Empty).

% Setup: at_end, the stream read past its last term; bad, at its syntax
% error; none, not opened at all. A goal with a variable stream argument
% reads the fixture's stream, as an argument or as the current input.
case(read(S, _), at_end(S)).
case(read(_), at_end(current)).
case(read_term(S, _, []), at_end(S)).
case(read_term(_, []), at_end(current)).
case(read_term(S, _, [variable_names(_)]), at_end(S)).
case(read(S, _), bad(S)).
case(read(_), bad(current)).
case(read_term(S, _, []), bad(S)).
case(read_term(_, [singletons(_)]), bad(current)).
case(read(user_output, _), none).
case(read_term(user_error, _, []), none).
case(read(_, _), none).
case(read_term(_, _, []), none).
case(read(foo(1), _), none).
case(read_term(foo(1), _, []), none).
case(read(no_such_alias, _), none).
case(read_term(no_such_alias, _, []), none).
case(read_term(user_input, _, foo), none).
case(read_term(_, foo), none).
case(read_term(user_input, _, [bad]), none).
case(read_term(_, [bad]), none).
case(read_term(user_input, _, [_]), none).
case(read_term(user_input, _, _), none).
case(read_term(_, [a|b]), none).
case(read_term(user_input, _, [syntax_errors(bad)]), none).

run_case(File, G, Setup) :-
    set_up(Setup, File, In),
    catch(( G, R = no_error ), error(F, C), R = error(F, C)),
    show(R, In, Shown),
    functor(G, N, A),
    writeq(N/A - Shown), nl,
    clean_up(Setup, In).

set_up(none, _, none).
set_up(at_end(S), File, In) :-
    open(File, read, In),
    read(In, a),
    catch(read(In, _), error(syntax_error(_), _), true),
    read(In, c),
    read(In, end_of_file),
    bind_stream(S, In).
set_up(bad(S), File, In) :-
    open(File, read, In),
    read(In, a),
    bind_stream(S, In).

bind_stream(S, In) :- var(S), !, S = In.
bind_stream(current, In) :- set_input(In).

clean_up(none, _) :- !.
clean_up(_, In) :- set_input(user_input), close(In).

show(error(F, stream(S, Line, Near)), S, error(F, stream(in, Line, Near))) :- !.
show(error(permission_error(A, T, S), C), S, error(permission_error(A, T, in), C)) :- !.
show(R, _, R).
