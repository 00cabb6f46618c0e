% writeq/1 of operator terms, atoms, numbers, lists and curly terms: each
% case is written on a line of its own; write_operators.out holds the text
% that reads back as the same term.

main :- forall_cases(0).

forall_cases(N) :- case(N, T), !, writeq(T), nl, N1 is N + 1, forall_cases(N1).
forall_cases(_).

case(N, T) :- cases(Ts), nth0(N, Ts, T).

cases([
    % prefix minus and numbers
    -(1), -(-(1)), -(1.0), -(-(1.0)), -(a), -(-(a)), - - - a, -(-(-(1))), +(1), f(- 1), f(a, -1),
    1 - (-1), a - (-1), a - (-(-(b))), 1 - 0.0 - -0.0, -(0.0), -(-0.0),
    -(1)^2, -(1^2), (-1)^2, -(1) + 2, (- 1) + 2,
    % brackets: priorities and associativity
    1 - (2 - 3), (1 - 2) - 3, 2^3^4, (2^3)^4, a*(b+c), (a*b)+c, ((a:-b):-c), (p :- (a :- b)),
    a-(b:-c), f((a:-b)), f((a,b)), f((a;b)), f((a->b)), (a:-b,c;d->e), (a->b;c), ((a,b),c), (a,(b,c)),
    a=(b,c), - (1+2), -((a,b)), \+ (a,b), \+a, \+ (\+a), :-(a), :-(:-(a)), dynamic(a), 1 mod 2, a rem b,
    (a=b)=c, f(a=b, c), [a=b, (c,d)], {a,b}, - {a}, -[1], - (-), (-)-(-), \+ (-),
    % operators as atoms
    f(:-), f(-), [-], f(;), [(:-)], (:-), (-), f(x, -), f(','), ','(a), '|', f('|'),
    % atoms
    [], '[]', {}, '{}'(a), '{}'((a,b)), 'hello world', 'A', '_x', 'it''s', '\n', '', a1, 'a-b', '/*', '.', ;, !,
    [a|b], [a,b|[]], [a, 'B'|c], [[1],[2,3]], "abc", '$VAR'(1), '$VAR'(27), '$VAR'(-1), '$VAR'(x),
    % numbers
    0, -0, 123456789012345678901234567890, -123456789012345678901234567890, 1.0e10, 0.1, 1.0e-10,
    -1.5, 0.3333333333333333, 1.0e300, 5.0e-324, 2.718281828459045, 100.0
]).
