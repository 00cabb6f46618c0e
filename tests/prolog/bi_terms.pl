% Term built-ins: arg/3, functor/3, =../2, compare/3, term_variables/2,
% unify_with_occurs_check/2, subsumes_term/2, cyclic_term/1, the sorting
% predicates and the type tests.

main :- cases.

rev_order(O, A, B) :- compare(O, B, A).
bad_order(bad, _, _).

t(c(arg(1, foo(a, b), X), X, [a])).
t(c(arg(2, foo(a, b), X), X, [b])).
t(c(arg(1, [h|t], X), X, [h])).
t(c(arg(2, [h|t], X), X, [t])).
t(c(arg(1, foo(a, b), a), true)).
t(c(arg(1, foo(a, b), b), fail)).
t(c(arg(0, foo(a, b), _), fail)).
t(c(arg(3, foo(a, b), _), fail)).
t(c(arg(-1, foo(a, b), _), error(domain_error(not_less_than_zero, -1)))).
t(c((arg(1, foo(X, b), Y), Y = u), X, [u])).
t(c(arg(_, foo(a, b), _), error(instantiation_error))).
t(c(arg(1, _, _), error(instantiation_error))).
t(c(arg(a, foo(a, b), _), error(type_error(integer, a)))).
t(c(arg(1, atom, _), error(type_error(compound, atom)))).
t(c(arg(1, 3, _), error(type_error(compound, 3)))).
t(c(functor(foo(a, b, c), N, A), N/A, [foo/3])).
t(c(functor(X, foo, 3), X, [foo(_, _, _)])).
t(c(functor(X, foo, 0), X, [foo])).
t(c(functor(X, 1.5, 0), X, [1.5])).
t(c(functor([_|_], N, A), N/A, ['.'/2])).
t(c(functor(1.5, N, A), N/A, [1.5/0])).
t(c(functor(_, _, 3), error(instantiation_error))).
t(c(functor(_, foo, _), error(instantiation_error))).
t(c(functor(_, foo, a), error(type_error(integer, a)))).
t(c(foo(a, b) =.. L, L, [[foo, a, b]])).
t(c(X =.. [foo, a], X, [foo(a)])).
t(c(X =.. [5], X, [5])).
t(c(5 =.. L, L, [[5]])).
t(c([a|b] =.. L, L, [['.', a, b]])).
t(c(_ =.. _, error(instantiation_error))).
t(c(_ =.. [foo|_], error(instantiation_error))).
t(c(f(a) =.. [f|T], T, [[a]])).
t(c(f(a) =.. [g|_], fail)).
t(c(f(a) =.. [f, b], fail)).
t(c(f(a) =.. foo, error(type_error(list, foo)))).
t(c(f(a) =.. [f, a|b], error(type_error(list, [f, a|b])))).
t(c(compare(O, 1, a), O, [<])).
t(c(compare(O, b, a), O, [>])).
t(c(compare(O, f(X), f(X)), O, [=])).
t(c(compare(O, 1.0, 1), O, [<])).
t(c(compare(O, f(a), g(a, b)), O, [<])).
t(c(compare(O, _, a), O, [<])).
t(c(compare(<, 1, 2), true)).
t(c(compare(=, 1, 2), fail)).
t(c(compare(foo, 1, 2), error(domain_error(order, foo)))).
t(c(compare(1, 1, 2), error(type_error(atom, 1)))).
t(c(term_variables(f(X, g(Y, X), _Z), Vs), f(X, Y, Vs), [f(A, B, [A, B, _])])).
t(c(term_variables(a, Vs), Vs, [[]])).
t(c(term_variables(f(_), foo), error(type_error(list, foo)))).
t(c(unify_with_occurs_check(X, f(Y)), X-Y, [f(Y)-Y])).
t(c(unify_with_occurs_check(X, f(X)), fail)).
t(c(unify_with_occurs_check(f(X, Y), f(Y, g(X))), fail)).
t(c(sort([c, a, b, a], L), L, [[a, b, c]])).
t(c(sort([f(X), 1, a, f(X), 2.0, "s"], L), L, [[2.0, 1, a, f(X), [0's]]])).
t(c(sort([], L), L, [[]])).
t(c(msort([c, a, b, a], L), L, [[a, a, b, c]])).
t(c(sort([b, a], [a|b]), error(type_error(list, [a|b])))).
t(c(sort([a|_], _), error(instantiation_error))).
t(c(sort(foo, _), error(type_error(list, foo)))).
t(c(msort([a|b], _), error(type_error(list, [a|b])))).
t(c(keysort([b-1, a-2, b-0, a-1], L), L, [[a-2, a-1, b-1, b-0]])).
t(c(keysort([a-1, x], _), error(type_error(pair, x)))).
t(c(keysort([a-1, _], _), error(instantiation_error))).
t(c(keysort([a-1], [x]), error(type_error(pair, x)))).
t(c(predsort(rev_order, [1, 3, 2, 3], L), L, [[3, 2, 1]])).
t(c(predsort(bad_order, [1, 2], _), error(domain_error(order, bad)))).
t(c(is_list([a, b]), true)).
t(c(is_list([a|_]), fail)).
t(c(is_list([a|b]), fail)).
t(c(acyclic_term(f(_, g(a))), true)).
t(c((X = f(X), acyclic_term(X)), fail)).
t(c(callable(f(x)), true)).
t(c(callable(1), fail)).
t(c(atomic(1.5), true)).
t(c(compound([a]), true)).
t(c(ground(f(a, [b])), true)).
t(c(ground(f(a, _)), fail)).
t(c(subsumes_term(f(_), f(a)), true)).
t(c(subsumes_term(f(a), f(_)), fail)).
t(c(subsumes_term(f(X, X), f(_, _)), fail)).
t(c(subsumes_term(f(_, _), f(Z, Z)), true)).
t(c(subsumes_term(g(X), g(f(X))), fail)).
t(c((subsumes_term(f(X), f(a)), var(X)), true)).
t(c((X = f(X), cyclic_term(X)), true)).
t(c(cyclic_term(f(_, [a])), fail)).
t(c((numbervars(f(A, B, A)), A-B == '$VAR'(0)-'$VAR'(1)), true)).
t(c(false, fail)).
