% A call of a dynamic predicate unifies the goal with each clause's head:
% atoms, numbers in boxes, nested and shared structures, a variable that
% the head names twice, an attributed variable whose goal the binding
% wakes, arguments held in the caller's frame, and a head that does not
% match, which leaves no binding behind.

:- dynamic(d/3).

main :- cases.

d(a, 1, x).
d(f(X, g(X)), [1, 2|T], T).
d(Y, Y, same).
d(1.5, 12345678901234567890, big).

via_frame(V) :- d(a, N, V0), N == 1, V = V0.

t(c(d(a, N, V), N-V, [1-x, a-same])).
t(c(d(f(p, G), L, T), G-L-T, [g(p)-[1, 2|A]-A, B-f(p, B)-same])).
t(c(d(q, Z, same), Z, [q])).
t(c(d(F, B, big), F-B, [f(C, g(C))-[1, 2|big], 1.5-12345678901234567890])).
t(c(d(1.5, 12345678901234567890, K), K, [big])).
t(c(d(f(p, g(q)), [_|_], x), fail)).
t(c((X = f(Z, Z2), \+ d(X, [3|_], x), var(Z), var(Z2)), true)).
t(c((freeze(V, W = woken(V)), d(V, 1, x)), W, [woken(a)])).
t(c(via_frame(V), V, [x])).
