% Messages on user_error: print_message/2 for errors and warnings, and the
% message of an exception that nothing caught.
%
% An error is one line in braces, like the engine's fatal errors:
%   {ERROR: atom_length/2, argument 1: type error: atom expected, found 1}
% naming the predicate and the argument from the error's context. A warning
% is one line that begins "Warning: ", and then "File:Line: " while a
% directive of that line runs. A ball that is not error(_, _) is
% shown as it is: {Uncaught exception: Ball}; the ball of the debugger's
% abort as {Execution aborted}.

print_message(Kind, _) :- var(Kind), !,
    throw(error(instantiation_error, context(print_message/2, 1))).
print_message(error, Term) :- !, '$message_line'('{ERROR: ', Term, '}').
% A warning while a directive of a load runs names the directive's place.
print_message(warning, Term) :- !,
    (   '$bb_get'(prolog, '$consult_directive_at', at(File, Line))
    ->  '$consult_message'(warning, File, Line, message(Term))
    ;   '$message_line'('Warning: ', Term, '')
    ).
print_message(_, _).

'$message_line'(Open, Term, Close) :-
    '$message_flush_output',
    '$display'(user_error, Open),
    '$output'(Old, user_error),
    \+ \+ catch(prolog:'$message_text'(Term), _, true),
    '$output'(_, Old),
    '$display'(user_error, Close),
    nl(user_error).

% The ball of an uncaught exception.
'$print_uncaught'(error(Formal, Context)) :- !, print_message(error, error(Formal, Context)).
'$print_uncaught'('$aborted') :- !,
    '$message_flush_output',
    '$display'(user_error, '{Execution aborted}'),
    nl(user_error).
'$print_uncaught'(Ball) :-
    '$message_flush_output',
    '$display'(user_error, '{Uncaught exception: '),
    writeq(user_error, Ball),
    '$display'(user_error, '}'),
    nl(user_error).

% What the program wrote to user_output comes before a message, also when
% the two streams go to one file or pipe. A flush that fails is the
% message's own subject (lost output), so it must not stop the message.
% The flush is called through a predicate of the library's own, which the
% debugger does not show.
'$message_flush_output' :- catch('$message_flush_user_output', _, true).
'$message_flush_user_output' :- flush_output(user_output).

% --- Message texts, written to the current output ------------------------------------

'$message_text'(error(existence_error(procedure, PI), context(M:PI, _))) :- atom(M), !,
    write('existence error: unknown procedure '),
    '$message_indicator'(M:PI).
'$message_text'(error(Formal, Context)) :- !,
    '$message_context'(Context),
    '$message_formal'(Formal),
    '$message_detail'(Context).
'$message_text'(format(F, Args)) :- !, format(F, Args).
'$message_text'(Term) :- writeq(Term).

% Where the error happened: the predicate and the argument, when known.
'$message_context'(C) :- var(C), !.
'$message_context'(context('$eval'(_), _)) :- !, write('arithmetic: ').
'$message_context'(context(Where, Arg)) :- '$message_where'(Where), !,
    '$message_argument'(Arg),
    write(': ').
'$message_context'(_).

'$message_where'(W) :- var(W), !, fail.
'$message_where'(M:N/A) :- atom(M), atom(N), integer(A), !, '$message_indicator'(M:N/A).
'$message_where'(N/A) :- atom(N), integer(A), !, writeq(N/A).
'$message_where'(M:G) :- atom(M), callable(G), !, functor(G, N, A), '$message_indicator'(M:N/A).
'$message_where'(G) :- callable(G), functor(G, N, A), writeq(N/A).

% Module:Name/Arity without the brackets that writeq would give it.
'$message_indicator'(M:PI) :- !, writeq(M), write(:), writeq(PI).
'$message_indicator'(PI) :- writeq(PI).

'$message_argument'(Arg) :- integer(Arg), Arg > 0, !, write(', argument '), write(Arg).
'$message_argument'(_).

% A context with a message of its own (an atom) adds it at the end.
'$message_detail'(context(_, Message)) :- atom(Message), !, write(' ('), write(Message), write(')').
'$message_detail'(_).

'$message_formal'(instantiation_error) :- !,
    write('instantiation error: not sufficiently instantiated').
'$message_formal'(uninstantiation_error(C)) :- !,
    write('uninstantiation error: expected unbound, found '), writeq(C).
'$message_formal'(type_error(T, C)) :- !,
    write('type error: '), writeq(T), write(' expected, found '), writeq(C).
'$message_formal'(domain_error(D, C)) :- !,
    write('domain error: '), writeq(D), write(' expected, found '), writeq(C).
'$message_formal'(existence_error(procedure, PI)) :- !,
    write('existence error: unknown procedure '), writeq(PI).
'$message_formal'(existence_error(T, C)) :- !,
    write('existence error: '), writeq(T), write(' '), writeq(C), write(' does not exist').
'$message_formal'(permission_error(A, T, C)) :- !,
    write('permission error: cannot '), writeq(A), write(' '), writeq(T), write(' '), writeq(C).
'$message_formal'(representation_error(R)) :- !,
    write('representation error: '), writeq(R).
'$message_formal'(representation_error(R, C)) :- !,
    write('representation error: cannot represent '), writeq(C), write(' as '), writeq(R).
'$message_formal'(evaluation_error(E)) :- !,
    write('evaluation error: '), writeq(E).
'$message_formal'(resource_error(R)) :- '$message_stack'(R, Stack), !,
    write('resource error: out of '), write(Stack).
'$message_formal'(resource_error(R)) :- !,
    write('resource error: not enough '), writeq(R).
'$message_formal'(syntax_error(M)) :- !,
    write('syntax error: '), '$message_syntax'(M).
'$message_formal'(system_error(M)) :- !,
    write('system error: '), write(M).
'$message_formal'(format(M)) :- !,
    write('format error: '), write(M).
'$message_formal'(format_argument_type(L, C)) :- !,
    write('format error: illegal argument to ~'), write(L), write(': '), writeq(C).
'$message_formal'(F) :- writeq(F).

'$message_stack'(local_stack, 'local stack').
'$message_stack'(trail_stack, 'trail stack').
'$message_stack'(choice_stack, 'choicepoint stack').

'$message_syntax'(M) :- atom(M), !, write(M).
'$message_syntax'(M) :- writeq(M).
