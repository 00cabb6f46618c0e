% format/2 where plain text, directives that write at once and directives
% that need the term writer or raise an error alternate: the output before
% an error stays written, a text given as an atom goes on after each
% directive where it stopped, and the texts that carry column stops or
% errors behave as the directive tables say.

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
    e([0'a|foo], []).

f(F, A) :- format(F, A).

e(F, A) :- catch(format(F, A), error(E, _), true), nl, writeq(E), nl.
