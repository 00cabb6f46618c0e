% Closures over lists: maplist/2..7, foldl/4..6, include/3, exclude/3 and
% partition/4, with closures of the program's own.

main :- cases.

double(X, Y) :- Y is 2 * X.
add3(A, B, C, S) :- S is A + B + C.
sum4(A, B, C, D, S) :- S is A + B + C + D.
cons(X, L, [X|L]).
pair_up(X, Y, P0, [X-Y|P0]).
mix(X, Y, Z, S0, S) :- S is S0 + X * Y - Z.
small(X) :- X < 3.
letter(a).
letter(b).

t(c(maplist(integer, [1, 2, 3]), true)).
t(c(maplist(integer, [1, a]), fail)).
t(c(maplist(integer, []), true)).
t(c(maplist(double, [1, 2, 3], L), L, [[2, 4, 6]])).
t(c(maplist(double, _, [2, 4]), error(instantiation_error))).
t(c(maplist(add3(1), [1, 2], [10, 20], L), L, [[12, 23]])).
t(c(maplist(add3, [1], [2], [3], L), L, [[6]])).
t(c(maplist(sum4, [1], [2], [3], [4], L), L, [[10]])).
t(c(maplist(=, [A, B], [1, 2]), A-B, [1-2])).
t(c((length(L, 2), maplist(letter, L)), L, [[a, a], [a, b], [b, a], [b, b]])).
t(c(maplist(double, [1, 2], [2, 5]), fail)).
t(c(maplist(double, [1, 2], [_]), fail)).
t(c(maplist(call, [true, (X = 1)]), X, [1])).
t(c(maplist(maplist(double), [[1], [2, 3]], L), L, [[[2], [4, 6]]])).
t(c(maplist(user:double, [1], L), L, [[2]])).
t(c(maplist(mix5, [1], [1], [1], [1], [1], [_]), error(existence_error(procedure, mix5/6)))).
t(c(foldl(cons, [a, b, c], [], L), L, [[c, b, a]])).
t(c(foldl(pair_up, [a, b], [1, 2], [], L), L, [[b-2, a-1]])).
t(c(foldl(mix, [1, 2], [3, 4], [5, 6], 0, S), S, [0])).
t(c(foldl(cons, [], z, L), L, [z])).
t(c(include(small, [1, 5, 2, 4], L), L, [[1, 2]])).
t(c(exclude(small, [1, 5, 2, 4], L), L, [[5, 4]])).
t(c(partition(small, [1, 5, 2, 4], I, E), I-E, [[1, 2]-[5, 4]])).
t(c(include(letter, [a, X, c], L), L-X, [[a, a]-a])).
t(c(include(nothing, [1], _), error(existence_error(procedure, nothing/1)))).
