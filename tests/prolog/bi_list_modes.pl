% succ/2, plus/3, arg/3, length/2, msort/2, sort/2 and is_list/1 at the
% edges of their first clauses, which take the common modes without the
% checks of the clauses behind them; and cyclic lists, which the list walk
% under length/2, is_list/1 and the sorts must see as lists that are not
% proper instead of walking for ever.

main :- cases.

t(c(succ(3, X), X, [4])).
t(c(succ(X, 4), X, [3])).
t(c(succ(33554431, X), X, [33554432])).
t(c(succ(3, 4), true)).
t(c(succ(3, 5), fail)).
t(c(succ(_, 0), fail)).
t(c(succ(3, a), error(type_error(integer, a)))).
t(c(succ(_, -2), error(domain_error(not_less_than_zero, -2)))).
t(c(succ(-1, _), error(domain_error(not_less_than_zero, -1)))).
t(c(succ(_, _), error(instantiation_error))).
t(c(plus(1, 2, X), X, [3])).
t(c(plus(1, X, 3), X, [2])).
t(c(plus(33554431, 1, X), X, [33554432])).
t(c(plus(1, 2, 4), fail)).
t(c(plus(1, 2, a), error(type_error(integer, a)))).
t(c(plus(1.0, 2, _), error(type_error(integer, 1.0)))).
t(c(arg(2, f(a, b, c), X), X, [b])).
t(c(arg(2, [a|b], X), X, [b])).
t(c(arg(1, f(a), b), fail)).
t(c(arg(4, f(a), _), fail)).
t(c(arg(0, f(a), _), fail)).
t(c(arg(1.0, f(a), _), error(type_error(integer, 1.0)))).
t(c(arg(1, 3, _), error(type_error(compound, 3)))).
t(c(length([a, b], N), N, [2])).
t(c(length([], N), N, [0])).
t(c((length([a|T], N), N >= 3, !), T-N, [[_, _]-3])).
t(c(length([a, b], 1), fail)).
t(c(length([a], 1.0), error(type_error(integer, 1.0)))).
t(c(length([a], -1), error(domain_error(not_less_than_zero, -1)))).
t(c(length([a, b|c], _), error(type_error(list, [a, b|c])))).
t(c(msort([c, a, b, a], S), S, [[a, a, b, c]])).
t(c(sort([c, a, b, a], S), S, [[a, b, c]])).
t(c(msort([b, a], foo), error(type_error(list, foo)))).
t(c(msort([c|_], _), error(instantiation_error))).
t(c((L = [a|L], is_list(L)), fail)).
t(c((L = [a, b|L], catch(length(L, _), error(type_error(list, _), _), true)), true)).
t(c((L = [a|L], catch(msort(L, _), error(type_error(list, _), _), true)), true)).
