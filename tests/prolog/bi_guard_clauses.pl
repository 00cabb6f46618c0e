% Clauses that start with arithmetic comparisons and a cut, as in
% `X =< Y, !`: the guard holds, fails into the next clause, falls to a
% later guard, or is not of small integers (floats, big integers, unbound
% or non-numeric operands, which raise their errors); each with the
% predicate's other solutions and bindings as they would be with a
% choicepoint.

main :- cases.

% Three guarded clauses and a catch-all; the registers the first ones see
% must reach the later ones unchanged.
sign(X, Y, S) :- X < Y, !, S = less.
sign(X, Y, S) :- X > Y, !, S = greater.
sign(X, X, equal).
sign(_, _, other).

% A guard against constants (put in registers beyond the arguments).
band(X, B) :- X < 10, X >= 0, !, B = low.
band(X, B) :- 100 > X, !, B = mid.
band(_, high).

% A guard whose cut ends the clause, then clauses with more solutions.
pick(X, Y) :- X =:= 0, !.
pick(_, a).
pick(_, b).

% An indexed predicate: the first argument selects the chain, the guard
% follows the first-argument match.
ix(a, N, R) :- N > 0, !, R = pos.
ix(a, _, R) :- R = other_a.
ix(b, N, R) :- N =\= 0, !, R = nonzero.
ix(b, _, zero).
ix(X, _, R) :- R = any(X).

% A later clause binds the first argument, entered after a failed guard.
first(X, Y) :- Y > 5, !, X = big.
first(small, _).
first(other, _).

% The tak function, whose first clause is such a guard.
tak(X, Y, Z, A) :- X =< Y, !, Z = A.
tak(X, Y, Z, A) :-
    X1 is X - 1, Y1 is Y - 1, Z1 is Z - 1,
    tak(X1, Y, Z, A1), tak(Y1, Z, X, A2), tak(Z1, X, Y, A3),
    tak(A1, A2, A3, A).

t(c(sign(1, 2, S), S, [less])).
t(c(sign(2, 1, S), S, [greater])).
t(c(sign(3, 3, S), S, [equal, other])).
t(c(sign(-5, -5, S), S, [equal, other])).
t(c(sign(1.0, 2, S), S, [less])).
t(c(sign(2, 1.5, S), S, [greater])).
t(c(sign(100000000000000000000, 1, S), S, [greater])).
t(c(sign(1, 100000000000000000000, S), S, [less])).
t(c(sign(1, Y, Y), error(instantiation_error))).
t(c(sign(a, 1, _), error(type_error(evaluable, a/0)))).
t(c(sign(1 + 1, 2, S), S, [other])).
t(c(band(5, B), B, [low])).
t(c(band(-1, B), B, [mid])).
t(c(band(10, B), B, [mid])).
t(c(band(100, B), B, [high])).
t(c(band(5.5, B), B, [low])).
t(c(pick(0, Y), Y, [_])).
t(c(pick(1, Y), Y, [a, b])).
t(c(pick(0.0, Y), Y, [_])).
t(c(ix(a, 1, R), R, [pos])).
t(c(ix(a, 0, R), R, [other_a, any(a)])).
t(c(ix(b, 0, R), R, [zero, any(b)])).
t(c(ix(b, 2, R), R, [nonzero])).
t(c(ix(c, 2, R), R, [any(c)])).
t(c(ix(X, 1, R), X-R, [a-pos])).
t(c(ix(X, 0, R), X-R, [a-other_a, b-zero, X-any(X)])).
t(c(first(X, 9), X, [big])).
t(c(first(X, 1), X, [small, other])).
t(c(first(other, 1), true)).
t(c(first(big, 1), fail)).
t(c(tak(18, 12, 6, A), A, [7])).
t(c(tak(24, 16, 8, A), A, [9])).
