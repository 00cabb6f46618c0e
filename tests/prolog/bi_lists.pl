% List predicates and integer enumeration: length/2 in every mode,
% append/3, member/2, memberchk/2, reverse/2, nth0/3, nth1/3, last/2,
% between/3, succ/2 and plus/3.

main :- cases.

t(c(length([a, b, c], N), N, [3])).
t(c(length([], N), N, [0])).
t(c(length(L, 2), L, [[_, _]])).
t(c(length([a|T], 3), T, [[_, _]])).
t(c(length([a, b], 3), fail)).
t(c(length([a, b|_T], 1), fail)).
t(c((length(L, N), N >= 2, !), L-N, [[_, _]-2])).
t(c((length([a|T], N), N >= 3, !), T-N, [[_, _]-3])).
t(c((length([a|T], N), N > 1, !), T-N, [[_]-2])).
t(c(length(_, -1), error(domain_error(not_less_than_zero, -1)))).
t(c(length(_, a), error(type_error(integer, a)))).
t(c(length([a|b], _), error(type_error(list, [a|b])))).
t(c(length(_, 99999999999999999999), error(resource_error(memory)))).
t(c(length([a|_], 536870913), error(resource_error(memory)))).
t(c(append([a], [b], L), L, [[a, b]])).
t(c(append(X, Y, [1, 2]), X+Y, [[]+[1, 2], [1]+[2], [1, 2]+[]])).
t(c(member(X, [a, b]), X, [a, b])).
t(c(member(c, [a, b]), fail)).
t(c(memberchk(X, [a, b]), X, [a])).
t(c(memberchk(c, [a, b]), fail)).
t(c(reverse([1, 2, 3], L), L, [[3, 2, 1]])).
t(c(reverse([], L), L, [[]])).
t(c(reverse(L, [1, 2, 3]), L, [[3, 2, 1]])).
t(c(reverse([a|T], [b, a]), T, [[b]])).
t(c(reverse([a, b], [b]), fail)).
t(c(reverse(foo, _), fail)).
t(c(select(X, [a, b], R), X-R, [a-[b], b-[a]])).
t(c(last_answer(select(X, [a, b], R)), X-R, [b-[a]])).
t(c(select(x, L, [a]), L, [[x, a], [a, x]])).
t(c(select(c, [a, b], _), fail)).
t(c(nth0(1, [a, b, c], X), X, [b])).
t(c(nth1(1, [a, b, c], X), X, [a])).
t(c(nth0(3, [a, b, c], _), fail)).
t(c(nth1(0, [a, b, c], _), fail)).
t(c(nth0(I, [a, b], X), I-X, [0-a, 1-b])).
t(c(nth1(I, [a, b], X), I-X, [1-a, 2-b])).
t(c(nth1(I, [a, b, a], a), I, [1, 3])).
t(c(nth0(a, [a], _), error(type_error(integer, a)))).
t(c(last([1, 2, 3], X), X, [3])).
t(c(last([], _), fail)).
t(c(between(1, 3, X), X, [1, 2, 3])).
t(c(between(3, 1, _), fail)).
t(c(between(3, 3, X), X, [3])).
t(c(between(-2, -1, X), X, [-2, -1])).
t(c(between(9999999999999999999998, 9999999999999999999999, X), X,
     [9999999999999999999998, 9999999999999999999999])).
t(c((between(1, infinite, X), X > 1, !), X, [2])).
t(c(between(1, 3, 2), true)).
t(c(between(1, 3, 4), fail)).
t(c((between(1, inf, X), X > 2, !), X, [3])).
t(c(between(_, 3, _), error(instantiation_error))).
t(c(between(1, _, _), error(instantiation_error))).
t(c(between(a, 3, _), error(type_error(integer, a)))).
t(c(between(1, b, _), error(type_error(integer, b)))).
t(c(between(1, 3, c), error(type_error(integer, c)))).
t(c(succ(3, X), X, [4])).
t(c(succ(X, 4), X, [3])).
t(c(succ(_, 0), fail)).
t(c(succ(_, _), error(instantiation_error))).
t(c(succ(a, _), error(type_error(integer, a)))).
t(c(succ(-1, _), error(domain_error(not_less_than_zero, -1)))).
t(c(plus(1, 2, X), X, [3])).
t(c(plus(1, X, 3), X, [2])).
t(c(plus(X, 2, 3), X, [1])).
t(c(plus(_, _, 3), error(instantiation_error))).
t(c(plus(a, 1, _), error(type_error(integer, a)))).
