% op/3 and current_op/3: the standard table, definitions, removals and
% the standard's errors. Each case is Goal and what it must give: true
% (with the bindings checked inside Goal), fail, or the error term.

main :-
    case(Name, Goal, Want),
    outcome(Goal, Got),
    report(Name, Got, Want),
    fail.
main.

outcome(Goal, Got) :-
    catch(( call(Goal) -> Got = true ; Got = fail ), error(E, _), Got = E).

report(Name, Want, Want) :- !, write(ok), put(0' ), write(Name), nl.
report(Name, Got, Want) :-
    write('FAIL '), write(Name), write(': got '), writeq(Got),
    write(', expected '), writeq(Want), nl.

case(standard_minus, all_ops(-, [200-fy, 500-yfx]), true).
case(standard_clause, all_ops(:-, [1200-fx, 1200-xfx]), true).
case(standard_comma, current_op(1000, xfy, ','), true).
case(standard_is, current_op(700, xfx, is), true).
case(standard_power, current_op(200, xfx, **), true).
case(standard_caret, current_op(200, xfy, ^), true).
case(standard_negation, current_op(900, fy, \+), true).
case(standard_no_bar, current_op(_, _, '|'), fail).
case(not_an_operator, current_op(_, _, foo), fail).
case(priority_700_includes_eq, (current_op(700, T, =), T == xfx), true).
case(define_infix, (op(700, xfx, ===>), current_op(700, xfx, ===>)), true).
case(redefine_infix_type, (op(710, yfx, ===>), all_ops(===>, [710-yfx])), true).
case(remove_infix, (op(0, yfx, ===>), \+ current_op(_, _, ===>)), true).
case(define_list, (op(300, fx, [aa, bb]), current_op(300, fx, aa), current_op(300, fx, bb)), true).
case(prefix_beside_infix, (op(200, fy, ===>), op(700, xfx, ===>), all_ops(===>, [200-fy, 700-xfx])), true).
case(postfix, (op(100, yf, ++), current_op(100, yf, ++)), true).
case(prefix_and_postfix_share, (op(100, fx, ++), all_ops(++, [100-fx, 100-yf])), true).
case(remove_standard, (op(0, xfx, **), \+ current_op(_, _, **), op(200, xfx, **)), true).
case(bar_infix, (op(1100, xfy, '|'), current_op(1100, xfy, '|'), op(0, xfy, '|')), true).
case(enumerate_defined, (op(555, xfx, qq), current_op(P, T, qq), P-T == 555-xfx), true).
case(op_priority_unbound, op(_, xfx, foo), instantiation_error).
case(op_specifier_unbound, op(700, _, foo), instantiation_error).
case(op_name_unbound, op(700, xfx, _), instantiation_error).
case(op_name_list_unbound_element, op(700, xfx, [foo, _]), instantiation_error).
case(op_name_partial_list, op(700, xfx, [foo|_]), instantiation_error).
case(op_priority_not_integer, op(a, xfx, foo), type_error(integer, a)).
case(op_priority_too_big, op(1201, xfx, foo), domain_error(operator_priority, 1201)).
case(op_priority_negative, op(-1, xfx, foo), domain_error(operator_priority, -1)).
case(op_specifier_not_atom, op(700, 1, foo), type_error(atom, 1)).
case(op_specifier_unknown, op(700, yfy, foo), domain_error(operator_specifier, yfy)).
case(op_name_not_atom, op(700, xfx, 1), type_error(list, 1)).
case(op_name_element_not_atom, op(700, xfx, [foo, 1]), type_error(atom, 1)).
case(op_comma, op(1000, xfy, ','), permission_error(modify, operator, ',')).
case(op_comma_removed, op(0, xfy, ','), permission_error(modify, operator, ',')).
case(op_comma_in_list, op(700, xfx, [foo, ',']), permission_error(modify, operator, ',')).
case(op_list_checked_first, (catch(op(700, xfx, [zz1, ',']), _, true), \+ current_op(_, _, zz1)), true).
case(op_bar_prefix, op(1100, fy, '|'), permission_error(create, operator, '|')).
case(op_bar_low, op(700, xfx, '|'), permission_error(create, operator, '|')).
case(op_empty_list, op(700, xfx, []), true).
case(op_empty_list_name, op(700, xfx, '[]'), true).
case(op_curly, op(700, xfx, '{}'), permission_error(create, operator, '{}')).
case(op_infix_over_postfix, (op(100, xf, pp), op(700, xfx, pp)), permission_error(create, operator, pp)).
case(op_postfix_over_infix, op(100, xf, =), permission_error(create, operator, =)).
case(current_op_bad_priority, current_op(1201, _, _), domain_error(operator_priority, 1201)).
case(current_op_bad_priority_type, current_op(a, _, _), domain_error(operator_priority, a)).
case(current_op_bad_specifier, current_op(_, yfy, _), domain_error(operator_specifier, yfy)).
case(current_op_bad_name, current_op(_, _, 1), type_error(atom, 1)).
% Hundreds of new names: every one is found again and written as an
% operator.
case(many_names, many_ops(300), true).

many_ops(N) :-
    numbered_names(N, Names),
    op(710, xfx, Names),
    forall(member(Name, Names), current_op(710, xfx, Name)),
    findall(Name, (current_op(710, xfx, Name), memberchk(Name, Names)), Found),
    length(Found, N),
    last(Names, Last),
    T =.. [Last, x, y],
    writeq(T - (T, -T)), nl,
    op(0, xfx, Names),
    \+ current_op(_, _, Last).

numbered_names(0, []) :- !.
numbered_names(N, [Name|Names]) :-
    number_codes(N, Cs),
    atom_codes(Name, [0'o, 0'p|Cs]),
    M is N - 1,
    numbered_names(M, Names).

% The operators of Name, sorted by priority.
all_ops(Name, Want) :-
    ops_of(Name, [], Got0),
    sort_pairs(Got0, Got),
    Got == Want.

ops_of(Name, Seen, All) :-
    current_op(P, T, Name),
    \+ memberchk(P-T, Seen),
    !,
    ops_of(Name, [P-T|Seen], All).
ops_of(_, All, All).

sort_pairs([], []).
sort_pairs([X|Xs], S) :- sort_pairs(Xs, S0), insert(X, S0, S).

insert(X, [], [X]).
insert(X, [Y|Ys], [X, Y|Ys]) :- X @=< Y, !.
insert(X, [Y|Ys], [Y|Zs]) :- insert(X, Ys, Zs).
