% Global variables (nb_setval/2, b_setval/2 and their getters), flag/3,
% and copy_term/3 with attributed and frozen variables.

main :- cases.

t(c((nb_setval(k1, f(a)), nb_getval(k1, V)), V, [f(a)])).
t(c((nb_setval(k2, 1), ( nb_setval(k2, 2), fail ; true ), nb_getval(k2, V)), V, [2])).
t(c((b_setval(k3, 1), ( b_setval(k3, 2), fail ; true ), b_getval(k3, V)), V, [1])).
t(c((b_setval(k4, 1), b_setval(k4, 2), b_getval(k4, V)), V, [2])).
t(c(( ( b_setval(k5, 1), fail ; true ), catch(b_getval(k5, V), _, V = none) ), V, [none])).
t(c((nb_setval(k6, g(X)), X = 1, nb_getval(k6, V)), V, [g(_)])).
t(c(nb_getval(no_such_key, _), error(existence_error(variable, no_such_key)))).
t(c(nb_setval(_, 1), error(instantiation_error))).
t(c(nb_setval(f(x), 1), error(type_error(atom, f(x))))).
t(c((flag(f1, Old, Old + 5), flag(f1, V, V)), Old-V, [0-5])).
t(c((flag(f2, _, 3), flag(f2, O, O * 2), flag(f2, N, N)), O-N, [3-6])).
t(c(flag(f3, _, foo), error(type_error(evaluable, foo/0)))).
t(c(flag(_, _, 1), error(instantiation_error))).
t(c((put_attr(X, colour, red), copy_term(f(X, _), C, Gs)), C-Gs, [f(A, _)-[put_attr(A, colour, red)]])).
t(c((put_attr(X, m, 1), copy_term(X, C, _), get_attr(C, m, _)), fail)).
t(c((freeze(X, write(x)), copy_term(X, C, Gs)), C-Gs, [A-[freeze(A, write(x))]])).
t(c((dif(X, Y), copy_term(X-Y, C, Gs)), C-Gs, [(A-B)-[dif(A, B)]])).
t(c(copy_term(f(X, X, _), C, Gs), C-Gs, [f(A, A, _)-[]])).
t(c(copy_term(a, C, Gs), C-Gs, [a-[]])).
