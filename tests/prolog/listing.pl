% portray_clause/1,2 and listing/0,1: variables named by appearance, _ for
% a variable that occurs once, a body's goals one to a line and the
% control constructs laid out by column.

:- dynamic(fact/2).
:- dynamic(rule/1).

main :-
    assertz(fact(a, "x")),
    assertz(fact('B c', [1, 2])),
    assertz((rule(X) :- fact(X, _), \+ X = a)),
    assertz((rule(X) :- ( X > 1 -> Y = big ; X < 0 -> Y = neg ; Y = small ), write(Y))),
    assertz((rule(X) :- ( X = 1 ; X = 2 ), !)),
    portray_clause(foo(Z, _, Z, _)),
    portray_clause((h(Z) :- a(Z), b)),
    portray_clause((h :- true)),
    portray_clause((h :- (a ; b -> c), d)),
    portray_clause((h :- (a -> b))),
    portray_clause((h(A) :- A = (p :- q), call((r, s)))),
    portray_clause(user_output, [a, 'B', "c", 1.5, -1, - 1, f(-)]),
    portray_clause('$VAR'(1)),
    listing(fact/2),
    listing(rule),
    listing(nothing),
    listing.
