% write/1, print/1, write_canonical/1 and write_term/2,3 with their
% options and errors, numbervars/3, a portray/1 hook and operators that a
% program declares in directives (they hold when the program runs, compiled
% ahead of time or consulted).

:- op(100, xf, ++).
:- op(700, xfx, and).
:- op(200, xfy, 'my op').

main :-
    T = f('A', 'b c', [1, 2], {x}, - (1), a+b, '$VAR'(1), "ab"),
    write(T), nl,
    print(T), nl,
    writeq(T), nl,
    write_canonical(T), nl,
    Q = q('it''s', 'a\\b', '\n'),
    writeq(Q), nl, print(Q), nl, write_canonical(Q), nl,
    write_term(T, []), nl,
    write_term(T, [quoted(true)]), nl,
    write_term(T, [quoted(true), ignore_ops(true)]), nl,
    write_term(T, [numbervars(true)]), nl,
    write_term(T, [numbervars(false), quoted(true)]), nl,
    write_term([1, 2, 3, 4, 5, 6], [max_depth(3)]), nl,
    write_term(f(g(h(i(j)))), [max_depth(3)]), nl,
    write_term([[1, 2, 3], [4, 5, 6]], [max_depth(3)]), nl,
    write_term(f(g(h(i(j)))), [max_depth(0)]), nl,
    write_term(user_output, p(q), [portray(false)]), nl,
    write(user_output, out), nl(user_output),
    writeq(user_error, err('E')), nl(user_error),
    write_canonical(user_output, [a|'B']), nl,
    print(user_output, x), nl,
    V = g(X, Y, X, Z), numbervars(V, 0, End), writeq(V-End), nl,
    W = h(_, _), numbervars(W, 25, End2), print(W-End2), nl,
    numbervars(abc, 3, End3), writeq(End3), nl,
    N = f('$VAR'('Foo'), '$VAR'('_G1'), '$VAR'(x), '$VAR'('a b'), '$VAR'('X y')),
    print(N), nl, writeq(N), nl, write_canonical(N), nl,
    Y == '$VAR'(1), Z == '$VAR'(2),
    write_term(portrayed(secret, [secret]), [portray(true)]), nl,
    print(portrayed(secret, [secret, 2])), nl,
    writeq(portrayed(secret)), nl,
    writeq([a++, (a++)++, -(a)++, -(a++), 1 and 2, a and (b,c), f(and), - (and), 1 'my op' 'B']), nl,
    variable_names,
    errors.

% variable_names/1 names the listed variables for one write; the others
% and the bindings stay as they were.
variable_names :-
    T = f(X, Y, X, 'a b', - Z, [Z|W]),
    write_term(T, [variable_names(['X'=X, 'Zed'=Z, 'Again'=X, 'Bound'=b])]), nl,
    write_term(T, [quoted(true), variable_names(['X'=X, 'W'=W]),
                   variable_names(['Y'=Y])]), nl,
    var(X), var(Y), var(Z), var(W).

portray(secret) :- write('<hidden>').

errors :-
    e(write_term(a, _)),
    e(write_term(a, [quoted(true)|_])),
    e(write_term(a, foo)),
    e(write_term(a, [_])),
    e(write_term(a, [bad(true)])),
    e(write_term(a, [quoted(maybe)])),
    e(write_term(a, [quoted(_)])),
    e(write_term(a, [max_depth(-1)])),
    e(write_term(a, [variable_names(_)])),
    e(write_term(a, [variable_names(['X'=_|_])])),
    e(write_term(a, [variable_names([_='X'])])),
    e(write_term(a, [variable_names(['X'])])),
    e(write_term(a, [variable_names([1=_])])),
    e(write_term(_, a, [])),
    e(write_term(nostream, a, [])),
    e(write(_, a)),
    e(write(nostream, a)),
    e(writeq(user_input, a)),
    e(print(foo, a)),
    e(write_canonical(foo, a)),
    e(numbervars(f(_), _, _)),
    e(numbervars(f(_), a, _)).

e(G) :- catch((G, write(succeeded)), error(E, _), writeq(E)), nl.
