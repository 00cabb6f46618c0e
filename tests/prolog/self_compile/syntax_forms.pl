% Source forms that a reader, a writer of numbers or a grammar-rule
% translation may take differently: the boot file's compiler must make
% the same bytes of them wherever it runs.
:- op(700, xfx, ===>).
:- op(200, xfy, ::).

floats([0.1, 1.0e10, 1.5e-300, -0.0, 0.0, 3.0e100, 123456789.125, 2.5, 3.141592653589793]).
ints([33554431, 33554432, -33554432, -33554433, 123456789012345678901234567890, -7, 0'a, 0' , 16'ff, 2'1010]).
texts(["abc", "", 'a\nb', 'it''s', [], '[]', {}, '{}', 'hello world']).
ops([a ===> b, a::b::c, - 1, -(1), - (1), -(-(1)), a- -1, a-(-1), 1 - 2 - 3, 2**3, -a, \+a,
     f(;), f((:-)), (a:-b,c;d->e), [a|b], '|'(a,b), (a|b), p:q/2, m:n:o, (a,b), {a,b}]).

g --> [a], ( b | c ), !, {x}, \+ d, call(e, 1).
g, [z] --> b ; c.
b --> [].
c --> "xy".
d --> [].

e(_, S, S).
x.
mutable_literal('$mutable'(_, 7)).
