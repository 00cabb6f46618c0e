% If-then-else, if-then and negation whose conditions only test their
% variables, which compile to test instructions that branch to the else
% part, and their neighbours that compile to two clauses:
% case(v(X, Y, Z), Body). body_cases.pl turns them into a program that
% runs each body compiled and through call/1.

% Comparisons with a small integer, of two variables, with the constant
% first, on floats and on integers beyond the small range.
case(v(X, Y, _), ( ( X = 1 ; X = 5 ; X = 7.5 ; X = 100000000 ; X = -100000000 ),
                   ( X < 5 -> Y = lt ; X =:= 5 -> Y = eq ; Y = gt ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 5 ; X = 6.0 ), ( X =< 5 -> Y = le ; Y = gt ), ( X =\= 1 -> true ; fail ) )).
case(v(X, Y, _), ( ( X = 4 ; X = 5 ; X = 5.0 ), ( X >= 5 -> Y = ge ; X > 4 -> Y = gt ; Y = no ) )).
case(v(X, Y, Z), ( ( X = 1 ; X = 3 ), ( Y = 2 ; Y = 3.0 ), ( X >= Y -> Z = ge ; X =:= Y - 1 -> Z = near ; Z = lt ) )).
case(v(X, Y, _), ( ( X = 2 ; X = 9 ), ( 3 < X -> Y = above ; 3 =\= X -> Y = below ; Y = three ) )).
case(v(X, Y, _), ( ( X = -3 ; X = 0 ), ( X < -2 -> Y = low ; X =:= 0 -> Y = zero ; Y = mid ) )).

% Type tests, of a variable bound or not, and of a constant.
case(v(X, Y, _), ( ( X = a ; X = 1 ; X = 2.0 ; X = f(b) ; true ),
                   ( atom(X) -> Y = atom ; integer(X) -> Y = integer ; float(X) -> Y = float
                   ; var(X) -> Y = var ; compound(X) -> Y = compound ; Y = other ) )).
case(v(X, Y, Z), ( ( W = a ; W = 3 ; W = f(_) ; W = f(c) ; true ),
                   ( atomic(W) -> X = atomic ; X = not_atomic ),
                   ( number(W) -> Y = number ; callable(W) -> Y = callable ; Y = neither ),
                   ( nonvar(W), ground(W) -> Z = ground ; Z = open ) )).
case(v(X, Y, _), ( ( atom(a) -> X = yes ; X = no ), ( integer(a) -> Y = yes ; Y = no ) )).

% Identity and the standard order, with an unbound variable among them.
case(v(X, Y, _), ( ( X = a ; X = b ; true ), ( X == a -> Y = same ; X \== b -> Y = not_b ; Y = b ) )).
case(v(X, Y, _), ( ( X = 1 ; X = a ; X = f(a) ; X = m ; true ),
                   ( X @< m -> Y = before ; X @>= n -> Y = after ; X @=< m -> Y = m ; Y = between ) )).
case(v(X, Y, Z), ( ( X = a ; X = b ), ( Y = a ; true ), ( X == Y -> Z = same ; Y @> X -> Z = greater ; Z = other ) )).

% Conjunctions of tests; a test and a goal that binds (two clauses).
case(v(X, Y, _), ( ( X = 1 ; X = 4 ; X = 9 ; X = a ), ( integer(X), X > 2, X < 8 -> Y = mid ; Y = out ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 4 ), ( X > 2, Y = big -> true ; Y = small ) )).
case(v(X, Y, _), ( ( X = 2 ; X = 8 ), ( X + 1 > 5 -> Y = big ; Y = small ) )).

% If-then without else, and negation.
case(v(X, Y, _), ( ( X = 1 ; X = 6 ; X = 7 ), ( X > 5 -> Y = big ) )).
case(v(X, Y, _), ( ( X = 1 ; X = a ), ( \+ integer(X) -> Y = not_integer ; Y = integer ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 2 ; X = 3 ), \+ X =:= 2, \+ ( X > 2, X < 3 ), Y = kept )).
case(v(X, Y, _), ( ( X = a ; true ), \+ \+ var(X), Y = was_var )).

% Cuts in the branches: they cut the clause.
case(v(X, Y, _), ( ( X = 1 ; X = 2 ; X = 3 ), ( X >= 2 -> !, Y = cut ; Y = no_cut ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 2 ; X = 3 ), ( X >= 2 -> Y = ge ; !, Y = lt ) )).
case(v(X, Y, Z), ( ( X = 1 ; X = 2 ; X = 3 ), ( Z = p ; Z = q ), ( X >= 2 -> call(true), ! , Y = late ; Y = none ) )).
case(v(X, Y, _), ( ( X = 3 ; X = 4 ), ( X > 3 -> ( Y = a ; Y = b ), ! ; Y = c ) )).

% Choices inside the branches; a nested if-then-else in each.
case(v(X, Y, _), ( ( X = 1 ; X = 9 ), ( X < 5 -> ( Y = a ; Y = b ) ; ( Y = c ; Y = d ) ) )).
case(v(X, Y, _), ( ( X = -1 ; X = 2 ; X = 7 ), ( X > 0 -> ( X > 3 -> Y = big ; Y = small ) ; ( atom(X) -> Y = atom ; Y = neg ) ) )).

% Chains and nests of test conditions, one clause for all: with a
% condition that binds in the middle (two clauses from there on), an
% if-then or a negation at the end, a cut in a middle branch, and an
% if-then-else in a then part.
case(v(X, Y, _), ( ( X = 1 ; X = 2 ; X = 3 ; X = a ),
                   ( X == 1 -> Y = one ; X = 2, Y = two -> true ; integer(X) -> Y = int ; Y = other ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 2 ; X = 3 ), ( X < 2 -> Y = low ; X < 3 -> Y = mid ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 2 ; X = a ), ( X == 1 -> Y = one ; \+ atom(X) ), ( var(Y) -> Y = none ; true ) )).
case(v(X, Y, Z), ( ( X = 1 ; X = 2 ; X = 3 ), ( Z = p ; Z = q ), ( X < 2 -> Y = low ; X < 3 -> !, Y = mid ; Y = high ) )).
case(v(X, Y, _), ( ( X = 1 ; X = 5 ; X = 9 ; X = a ),
                   ( integer(X) -> ( X < 3 -> Y = small ; X < 7 -> Y = medium ; Y = large ) ; Y = none ) )).

% A construct followed by one last goal, which goes into each branch: of
% an if-then-else, a chain, an if-then and a negation, the goal binding
% what the branches bound or failing.
case(v(X, Y, Z), ( ( X = 1 ; X = 6 ), ( X > 5 -> Y = big ; Y = small ), Z = f(Y) )).
case(v(X, Y, Z), ( ( X = 1 ; X = 2 ; X = 3 ), ( X < 2 -> Y = low ; X < 3 -> Y = mid ; Y = high ), Z = Y )).
case(v(X, Y, _), ( ( X = 1 ; X = 6 ), ( X > 5 -> Y = big ), atom(Y) )).
case(v(X, Y, Z), ( ( X = 1 ; X = a ), ( Z = p ; Z = q ), \+ integer(X), Y = X )).
case(v(X, Y, _), ( ( X = 1 ; X = 2 ), ( X > 1 -> Y = two ; true ), integer(Y) )).

% Variables first seen in one branch and used after the construct.
case(v(X, Y, Z), ( ( X = 1 ; X = 6 ), ( X > 5 -> Z = big ; W = small, Z = W ), Y = Z )).
case(v(X, Y, _), ( ( X = 1 ; X = 6 ), ( X > 5 -> V = set ; true ), ( var(V) -> Y = unset ; Y = V ) )).
case(v(X, Y, Z), ( ( X = 2 ; X = 3 ), ( X =:= 2 -> A = f(Z) ; A = g(Z) ), A = f(Y), Z = z )).

% A condition on a variable that only the condition holds, and one on the
% same variable twice.
case(v(X, Y, _), ( ( var(W) -> X = fresh ; X = bound ), ( W == W -> Y = same ; Y = differs ) )).
case(v(X, Y, _), ( ( X = 2 ; X = 2.5 ), ( X =:= X, X >= X -> Y = reflexive ; Y = not ) )).

% Conditions on expressions, evaluated into temporaries first: with an
% integer operand, of two variables, a float constant (two clauses), and
% a function of its own.
case(v(X, Y, _), ( ( X = 3 ; X = 4 ; X = -5 ), ( X mod 2 =:= 0 -> Y = even ; Y = odd ) )).
case(v(X, Y, Z), ( ( X = 1 ; X = 4 ), ( Y = 2 ; Y = 3 ), ( X + 1 > Y * 2 -> Z = more ; abs(X - Y) < 2 -> Z = near ; Z = far ) )).
case(v(X, Y, _), ( ( X = 2 ; X = 3 ), ( X * 0.5 > 1 -> Y = above ; Y = below ) )).
case(v(X, Y, _), ( ( X = 7 ; X = 8 ), ( X // 2 =:= 4, max(X, 5) >= 8 -> Y = yes ; Y = no ) )).
