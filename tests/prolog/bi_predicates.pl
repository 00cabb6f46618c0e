% The program's predicates seen from inside: current_predicate/1,2 and
% predicate_property/2.

:- dynamic(counter/1).
:- dynamic(empty/0).

main :- cases.

colour(red).
colour(green).
colour(blue).
pair(_, _).

t(c(current_predicate(colour/1), true)).
t(c(current_predicate(colour/A), A, [1])).
t(c(current_predicate(counter/1), true)).
t(c(current_predicate(empty/0), true)).
t(c(current_predicate(nothing/3), fail)).
% The library's predicates are not the program's.
t(c(current_predicate(append/3), fail)).
t(c(current_predicate(atom_length/2), fail)).
t(c((current_predicate(N/2), N == pair), true)).
t(c(current_predicate(user:colour/1), true)).
t(c(current_predicate(4), error(type_error(predicate_indicator, 4)))).
t(c(current_predicate(colour/a), error(type_error(predicate_indicator, colour/a)))).
t(c(current_predicate(1/2), error(type_error(predicate_indicator, 1/2)))).
t(c(current_predicate(colour, H), H, [colour(_)])).
t(c(current_predicate(pair, pair(a, b)), true)).
t(c(current_predicate(1, _), error(type_error(atom, 1)))).
t(c(predicate_property(colour(_), number_of_clauses(N)), N, [3])).
t(c(predicate_property(colour(_), static), true)).
t(c(predicate_property(colour(_), dynamic), fail)).
t(c(predicate_property(colour(_), built_in), fail)).
t(c(predicate_property(counter(_), dynamic), true)).
t(c((assertz(counter(1)), assertz(counter(2)), predicate_property(counter(_), number_of_clauses(N)),
     retractall(counter(_))), N, [2])).
t(c(predicate_property(atom_length(_, _), built_in), true)).
t(c(predicate_property(atom_length(_, _), visible), true)).
t(c(predicate_property(nothing(_), _), fail)).
t(c(predicate_property(user:colour(_), defined), true)).
t(c((predicate_property(H, dynamic), H == counter(_)), fail)).
t(c((predicate_property(H, dynamic), functor(H, counter, 1)), true)).
t(c(predicate_property(3, _), error(type_error(callable, 3)))).
