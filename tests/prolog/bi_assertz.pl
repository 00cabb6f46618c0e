% assertz/1 and assert/1: a fact of an existing dynamic predicate goes
% the short way, in the type-in module or the one it names; every other
% clause, and every error, the general way. The last cases check what the
% clauses are afterwards.

:- dynamic(fact/1).
:- dynamic(rule/1).
:- dynamic(nullary/0).

main :- cases.

stat(1).

t(c((assertz(fact(1)), assert(fact(2)), assertz(user:fact(3))), true)).
t(c(fact(X), X, [1, 2, 3])).
t(c((assertz(nullary), nullary), true)).
t(c((assertz(fact(f(a, [b|c], 1.5, 1180591620717411303424))), fact(f(A, B, C, D))), A-B-C-D, [a-[b|c]-1.5-1180591620717411303424])).
% Facts in the module they name, not in the type-in module: the first
% makes the predicate, the second finds it.
t(c((assertz(other:kept(x)), assertz(other:kept(y)), other:kept(K)), K, [x, y])).
t(c(current_predicate(kept/1), fail)).
% A rule, a predicate not yet defined, a head qualified twice.
t(c((assertz((rule(X) :- X > 1)), rule(2), \+ rule(0)), true)).
t(c((assertz(fresh(1)), predicate_property(fresh(_), dynamic), call(fresh, 1)), true)).
t(c((assertz(user:other:kept(z)), other:kept(K)), K, [x, y, z])).
% The errors of the general way.
t(c(assertz(_), error(instantiation_error))).
t(c(assertz(user:_), error(instantiation_error))).
t(c(assertz(3), error(type_error(callable, 3)))).
t(c(assertz(user:3), error(type_error(callable, 3)))).
t(c(assertz(stat(2)), error(permission_error(modify, static_procedure, stat/1)))).
t(c(assertz(atom_length(a, 1)), error(permission_error(modify, static_procedure, atom_length/2)))).
t(c(fact(X), X, [1, 2, 3, f(a, [b|c], 1.5, 1180591620717411303424)])).
t(c(other:kept(K), K, [x, y, z])).
