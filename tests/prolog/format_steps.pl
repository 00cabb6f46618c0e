% format/2 where plain text, directives that write at once and directives
% that need the term writer or raise an error alternate: the output before
% an error stays written, a text given as an atom goes on after each
% directive where it stopped, and the texts that carry column stops or
% errors behave as the directive tables say. Floats of every magnitude
% under ~e ~f ~g with and without a precision, and their canonical text.

main :-
    f('~w-~q-~a|~w~n', [a, 'B', c, [1, 2]]),
    f("~`xt~w~*t|~3n", [a]),
    f("~*~|~*n", [2]),
    f("~i~i~w~n", [a, b, c]),
    f('~a~s~s~n', [x, "codes", [c, h]]),
    f("~e ~4f ~g ~d ~D ~8|~n", [1, 2.0, 3.5, -7, 1234567]),
    e("ab~wcd~a", [x, f(y)]),
    e('ab~wcd~a', [x, f(y)]),
    e("head ~w ~w", [x]),
    e('tail ~w', [x, y]),
    e("~i", []),
    e("x~*c", [-1, 0'a]),
    e('~a ~w ~z', [a, b]),
    e([0'a, 300], []),
    e([0'a|foo], []),
    floats.

floats :-
    member(V, [0.0, -0.0, 2.5, -2.5, 0.1, 0.30000000000000004, 100000.0, 1.0e15, 1.0e16,
               1.0e22, 123456789.123, 1.0e-5, 5.0e-324, 1.7976931348623157e308, 7]),
    format("~e ~3e ~0e ~f ~0f ~10f ~g ~15g ~2g ", [V, V, V, V, V, V, V, V, V]),
    writeq(V), nl,
    fail.
floats.

f(F, A) :- format(F, A).

e(F, A) :- catch(format(F, A), error(E, _), true), nl, writeq(E), nl.
