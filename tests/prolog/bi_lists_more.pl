% More of the list library: append/2, delete/3, the list-as-set
% predicates, sums and extremes, numlist/3, nth0/4, nth1/4,
% permutation/2, flatten/2, select/4, selectchk/3, sort/4 and the pairs.

main :- cases.

t(c(append([[a], [], [b, c]], L), L, [[a, b, c]])).
t(c(append([], L), L, [[]])).
t(c(append([X, [b]], [a, b]), X, [[a]])).
t(c(append(a, _), error(type_error(list, a)))).
t(c(delete([a, b, a, c], a, L), L, [[b, c]])).
t(c(delete([f(1), g(2), f(3)], f(_), L), L, [[g(2)]])).
t(c(delete([], a, L), L, [[]])).
t(c(subtract([a, b, c, a], [a], L), L, [[b, c]])).
t(c(intersection([a, b, c], [c, a, d], L), L, [[a, c]])).
t(c(union([a, b], [b, c], L), L, [[a, b, c]])).
t(c(list_to_set([c, a, c, b, a], S), S, [[c, a, b]])).
t(c(list_to_set([X, Y, X, 1, 1.0], S), S, [[X, Y, 1, 1.0]])).
t(c(list_to_set([a|_], _), error(instantiation_error))).
t(c(sum_list([1, 2.5, 3], S), S, [6.5])).
t(c(sum_list([], S), S, [0])).
t(c(sumlist([1, 2], S), S, [3])).
t(c(sum_list([1, a], _), error(type_error(evaluable, a/0)))).
t(c(max_list([3, 1, 4, 1], M), M, [4])).
t(c(min_list([3, 1, 4, 1], M), M, [1])).
t(c(max_list([], _), fail)).
t(c(min_list([], _), fail)).
t(c(max_member(M, [b, f(a), 3]), M, [f(a)])).
t(c(min_member(M, [b, f(a), 3]), M, [3])).
t(c(max_member(_, []), fail)).
t(c(numlist(1, 4, L), L, [[1, 2, 3, 4]])).
t(c(numlist(3, 3, L), L, [[3]])).
t(c(numlist(4, 1, _), fail)).
t(c(numlist(_, 1, _), error(instantiation_error))).
t(c(numlist(a, 1, _), error(type_error(integer, a)))).
t(c(nth0(1, [a, b, c], X, R), X-R, [b-[a, c]])).
t(c(nth1(1, [a, b, c], X, R), X-R, [a-[b, c]])).
t(c(nth0(I, [a, b], X, R), I-X-R, [0-a-[b], 1-b-[a]])).
t(c(nth1(2, L, x, [a, b]), L, [[a, x, b]])).
t(c(nth0(I, L, x, [a, b]), I-L, [0-[x, a, b], 1-[a, x, b], 2-[a, b, x]])).
t(c(nth0(5, [a], _, _), fail)).
t(c(last_answer(nth0(I, [a, b], X)), I-X, [1-b])).
t(c(last_answer(nth1(I, [a, b], X)), I-X, [2-b])).
t(c(last_answer(nth0(I, [a, b], X, R)), I-X-R, [1-b-[a]])).
t(c(last_answer(nth1(I, [a, b], X, R)), I-X-R, [2-b-[a]])).
t(c(last_answer(nth0(I, L, x, [a, b])), I-L, [2-[a, b, x]])).
t(c(last_answer(nth1(1, L, x, [a])), L, [[x, a]])).
t(c(nth0(a, [a], _, _), error(type_error(integer, a)))).
t(c(permutation([1, 2, 3], P), P, [[1, 2, 3], [1, 3, 2], [2, 1, 3], [2, 3, 1], [3, 1, 2], [3, 2, 1]])).
t(c(permutation(P, [a, b]), P, [[a, b], [b, a]])).
t(c(permutation([a, b], [b, a]), true)).
t(c(permutation([a, b], [a]), fail)).
t(c(permutation([], P), P, [[]])).
t(c(flatten([a, [b, [c, d], []], e], F), F, [[a, b, c, d, e]])).
t(c(flatten([a, [X]], F), F-X, [[a, X]-X])).
t(c(flatten(a, F), F, [[a]])).
t(c(select(b, [a, b, c], x, L), L, [[a, x, c]])).
t(c(select(X, [a, b], y, L), X-L, [a-[y, b], b-[a, y]])).
t(c(selectchk(a, [b, a, a], L), L, [[b, a]])).
t(c(selectchk(z, [b, a], _), fail)).
t(c(sort(0, @>=, [1, 3, 2, 3], L), L, [[3, 3, 2, 1]])).
t(c(sort(0, @=<, [b, a, b], L), L, [[a, b, b]])).
t(c(sort(0, @<, [b, a, b], L), L, [[a, b]])).
t(c(sort(0, @>, [b, a, b], L), L, [[b, a]])).
t(c(sort(1, @<, [f(2, a), f(1, b), f(2, c)], L), L, [[f(1, b), f(2, a)]])).
t(c(sort(1, @>=, [f(1, a), f(2, b), f(1, c)], L), L, [[f(2, b), f(1, a), f(1, c)]])).
t(c(sort(2, @=<, [f(1, b), f(2, a), f(3, b)], L), L, [[f(2, a), f(1, b), f(3, b)]])).
t(c(sort(_, @<, [a], _), error(instantiation_error))).
t(c(sort(a, @<, [a], _), error(type_error(integer, a)))).
t(c(sort(0, bad, [a], _), error(domain_error(order, bad)))).
t(c(sort(1, @<, [a], _), error(type_error(compound, a)))).
t(c(sort(0, @<, [a|_], _), error(instantiation_error))).
t(c(sort(0, @<, [a], foo), error(type_error(list, foo)))).
t(c(pairs_keys_values(P, [a, b], [1, 2]), P, [[a-1, b-2]])).
t(c(pairs_keys_values([a-1, b-2], K, V), K-V, [[a, b]-[1, 2]])).
t(c(pairs_keys([a-1, b-2], K), K, [[a, b]])).
t(c(pairs_values([a-1, b-2], V), V, [[1, 2]])).
t(c(last_answer(pairs_keys_values(P, K, [1, 2])), P-K, [[A-1, B-2]-[A, B]])).
t(c(last_answer(pairs_keys_values(P, [a], V)), P-V, [[a-X]-[X]])).
t(c(last_answer(pairs_keys(P, [a, b])), P, [[a-_, b-_]])).
t(c(last_answer(pairs_values(P, [1])), P, [[_-1]])).
