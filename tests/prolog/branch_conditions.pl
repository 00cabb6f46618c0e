% Errors in the conditions of if-then-else, if-then and negation that
% compile to test instructions: each raises what the comparison called as
% a goal raises, the error term naming the comparison's goal.
main :-
    forall(case(Name, Goal), run(Name, Goal)).

run(Name, Goal) :-
    catch(( Goal -> R = true ; R = false ), E, error_result(E, R)),
    write(Name), write(': '), writeq(R), nl.

error_result(error(Formal, context(Culprit0, _)), caught(Formal, Culprit)) :- !,
    copy_term(Culprit0, Culprit),
    numbervars(Culprit, 0, _).
error_result(E, caught(E)).

case(unbound_first, lt(_, r)).
case(unbound_second, le(1, _)).
case(not_evaluable, lt(foo, r)).
case(constant_first, gt_constant(_)).
case(two_registers, eq(2, a)).
case(float_and_atom, ne(1.5, b)).
case(after_a_test, typed(a)).
case(in_negation, negated(_)).
case(in_if_then, if_then(x)).
case(nested_else, nested(3, _)).
case(literal_atom, literal_atom).
case(unbound_in_expression, sum(_)).
case(atom_in_expression, sum(a)).
case(expression_second, sum_second(1)).
case(true_branch, lt(4.5, lt)).
case(else_branch, lt(5, ge)).

lt(X, R) :- ( X < 5 -> R = lt ; R = ge ).
le(X, Y) :- ( X =< Y -> true ; fail ).
gt_constant(X) :- ( 5 > X -> true ; true ).
eq(X, Y) :- ( X =:= Y -> true ; true ).
ne(X, Y) :- ( X =\= Y -> true ; true ).
typed(X) :- ( atom(X), X > 1 -> true ; true ).
negated(X) :- \+ X > 1.
if_then(X) :- ( X >= 0 -> true ).
literal_atom :- ( foo < 5 -> true ; true ).
sum(X) :- ( X + 1 > 2 -> true ; true ).
sum_second(X) :- ( X < 2 * foo -> true ; true ).
nested(X, Y) :- ( X < 2 -> true ; Y > 1 -> true ; true ).
