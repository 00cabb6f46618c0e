% Errors and warnings as one-line messages on user_error, and an error
% that nothing catches, which ends the run as uncaught.

main :-
    m(error, error(type_error(atom, 1), context(atom_length/2, 1))),
    m(error, error(instantiation_error, context(foo(_, _), 2))),
    m(error, error(domain_error(write_option, bad), context(write_term/2, 2))),
    m(error, error(existence_error(procedure, foo/0), context(user:foo/0, 0))),
    m(error, error(existence_error(stream, s), context(write/2, 1))),
    m(error, error(permission_error(output, stream, user_input), context(put(user_input, 0'a), 1))),
    m(error, error(representation_error(max_arity), context(functor/3, 3))),
    m(error, error(evaluation_error(zero_divisor), context('$eval'(1//0), 1))),
    m(error, error(resource_error(memory), _)),
    m(error, error(resource_error(local_stack), _)),
    m(error, error(resource_error(trail_stack), _)),
    m(error, error(resource_error(choice_stack), _)),
    m(error, error(syntax_error(operator_expected), context(read/1, _))),
    m(error, error(system_error('No such file or directory'), context(open/3, 0))),
    m(error, error(format('not enough arguments'), context(format/2, _))),
    m(error, error(odd(thing), context(p/1, 1, extra))),
    m(error, something_else(1)),
    m(warning, format("~w clauses of ~q are not together", [2, p/1])),
    m(warning, error(type_error(integer, a), context(succ/2, 1))),
    m(informational, not_shown),
    catch(print_message(_, x), error(E, _), (writeq(E), nl)),
    X = 1, atom_length_of(X).

m(Kind, Term) :- print_message(Kind, Term).

atom_length_of(X) :- X > foo.
