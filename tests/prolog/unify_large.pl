% Large numbers (floats and bignums, stored in the code) as the last
% argument of a structure, unified in write mode (the argument unbound) and
% in read mode, followed by further head unifications and body goals.

h1(f(X, 1.5), Y, X-Y).
h2(f(g(Z), 123456789012345678901234567890), Z, [Z]).
h3(f(a, g(b, -2.5)), [c|T], T).
h4(f(2.5), g(h(X), 3.25), X).
h5(X, Y) :- Y = f(k(X), 7.75), Y = f(_, Z), Z > 7.
b1(X) :- X = p(q(1.0e10), r(s(99999999999999999999))), X = p(q(A), _), A > 1.
b2(L) :- L = [x(0.5), y(a, 1.25), z(c(-0.0))].

case(h1w) :- h1(A, B, C), B = 1, A = f(X, _), X = 2, write(A/C), nl.
case(h1r) :- h1(f(3, 1.5), 4, C), write(C), nl.
case(h1f) :- ( h1(f(3, 2.5), 4, _) -> write(wrong) ; write(fails) ), nl.
case(h2w) :- h2(A, 7, L), write(A-L), nl.
case(h2r) :- h2(f(g(8), 123456789012345678901234567890), Z, L), write(Z-L), nl.
case(h3w) :- h3(A, [c, d], T), write(A-T), nl.
case(h3r) :- h3(f(a, g(b, -2.5)), [c|e], T), write(T), nl.
case(h4w) :- h4(A, B, X), X = 1, write(A+B), nl.
case(h4r) :- h4(f(2.5), g(h(x), 3.25), X), write(X), nl.
case(h5) :- h5(1, Y), write(Y), nl.
case(b1) :- b1(X), write(X), nl.
case(b2) :- b2(L), write(L), nl.

main :-
    member(N, [h1w, h1r, h1f, h2w, h2r, h3w, h3r, h4w, h4r, h5, b1, b2]),
    write(N), write(': '),
    ( catch(case(N), E, (write(E), nl)) -> true ; write(failed), nl ),
    fail.
main.
