% aggregate_all/3 with count, sum, max, min, bag and set.

main :- cases.

score(ann, 3).
score(bob, 7).
score(cid, 7).
score(dan, 1).

t(c(aggregate_all(count, score(_, _), N), N, [4])).
t(c(aggregate_all(count, fail, N), N, [0])).
t(c(aggregate_all(sum(S), score(_, S), T), T, [18])).
t(c(aggregate_all(sum(S), fail, T), T, [0])).
t(c(aggregate_all(sum(X), member(X, [1, 2.5]), T), T, [3.5])).
t(c(aggregate_all(max(S), score(_, S), M), M, [7])).
t(c(aggregate_all(min(S), score(_, S), M), M, [1])).
t(c(aggregate_all(max(S), fail, _), fail)).
t(c(aggregate_all(min(S), fail, _), fail)).
t(c(aggregate_all(max(S, W), score(W, S), M), M, [max(7, bob)])).
t(c(aggregate_all(min(S, W), score(W, S), M), M, [min(1, dan)])).
t(c(aggregate_all(bag(W), score(W, 7), L), L, [[bob, cid]])).
t(c(aggregate_all(set(S), score(_, S), L), L, [[1, 3, 7]])).
t(c(aggregate_all(bag(X), fail, L), L, [[]])).
t(c(aggregate_all(max(X), member(X, [a]), _), error(type_error(evaluable, a/0)))).
t(c(aggregate_all(_, true, _), error(instantiation_error))).
t(c(aggregate_all(foo, true, _), error(domain_error(aggregate_template, foo)))).
