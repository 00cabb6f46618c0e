% The writer's native path against the Prolog one: every term of a corpus
% and a few thousand random ones are written with each option set twice,
% once plainly and once with portray(true), which takes the Prolog clauses
% (no portray/1 is defined), and the two texts must be the same.

main :-
    open('write_paths.tmp', write, S),
    corpus(Ts),
    ( member(T, Ts), options(O), compare_writes(S, T, O), fail ; true ),
    ( between(1, 3000, I), random_term(I, 4, T), options(O), compare_writes(S, T, O), fail ; true ),
    close(S),
    open('write_paths.tmp', read, In),
    check_lines(In, 0, N),
    close(In),
    delete_file('write_paths.tmp'),
    write(compared(N)), nl.

options([quoted(true)]).
options([]).
options([quoted(true), ignore_ops(true)]).
options([numbervars(true)]).
options([quoted(true), numbervars(false)]).

compare_writes(S, T, O) :-
    write_term(S, T, O), nl(S),
    write_term(S, T, [portray(true)|O]), nl(S).

check_lines(In, N0, N) :-
    read_line(In, A),
    ( A == end ->
        N = N0
    ;   read_line(In, B),
        fresh_names_dropped([0' |A], A1), fresh_names_dropped([0' |B], B1),
        ( A1 == B1 -> true ; atom_codes(X, A), atom_codes(Y, B), write(differ(X, Y)), nl ),
        N1 is N0 + 1,
        check_lines(In, N1, N)
    ).

% A collection between the two writes may move the term's variables, and
% a variable is named by where it lives: _123 is compared as _.
fresh_names_dropped([], []).
fresh_names_dropped([C, 0'_|Cs], [C, 0'_|Ds]) :-
    \+ name_code(C), !,
    digits_dropped(Cs, Rest),
    fresh_names_dropped(Rest, Ds).
fresh_names_dropped([C|Cs], [C|Ds]) :- fresh_names_dropped(Cs, Ds).

digits_dropped([D|Cs], Rest) :- D >= 0'0, D =< 0'9, !, digits_dropped(Cs, Rest).
digits_dropped(Cs, Cs).

name_code(C) :- ( C >= 0'a, C =< 0'z ; C >= 0'A, C =< 0'Z ; C >= 0'0, C =< 0'9 ; C =:= 0'_ ), !.

read_line(In, L) :- get_code(In, C), ( C == -1 -> L = end ; line_rest(C, In, L) ).
line_rest(10, _, []) :- !.
line_rest(C, In, [C|Cs]) :- get_code(In, D), line_rest(D, In, Cs).

corpus([a, 'A', 'a b', [], '[]', {}, '{}', ',', '|', ';', !, -, +, 'hello'(world), - 1, -(1), -(-(1)),
        - a, -(-(a)), 1 - -1, a - (-1), a-(-(1)), 2 ** -1, - (1 + 2), \+ a, \+ (\+ a),
        (a :- b, c ; d -> e), (a , b), f((a, b)), f(;, '|', '[]'), [a|b], [a, b|c], [-], [- a],
        {a, b}, '{}'(x, y), '$VAR'(0), '$VAR'(27), '$VAR'(x), '$VAR'('Foo'), '$VAR'(-1), '$VAR'(a, b),
        - (2) ^ 2, (-2) ^ 2, -(2.5), - 2.5, 1.0e10, -0.0, 123456789012345678901234567890,
        -123456789012345678901234567890, f(-), (- - -), (:- a), (a :- b), f(:-), [:-], - (:-),
        a = \+, \+ (=), (a = b) = c, a = (b = c), 1 + 2 + 3, 1 + (2 + 3), 1 * (2 + 3), (1 * 2) + 3,
        2 - (3 - 4), (a ; b ; c), ((a -> b) -> c), f((a ; b)), f((a :- b)), [(a :- b)], [a = b, c],
        'é', '\\', 'don''t', "codes", f(_, _X, Y, Y), (p :- \+ q), - - a, \ \ a, @(a),
        (dynamic foo/1), (a | b), f((a | b)), 'end' + 'of', 0'a, f(' '), - ' ', a- - - b, 1.5e-300]).

random_term(Seed, Depth, T) :- S is Seed * 7919 mod 1000003, rt(S, Depth, T, _).

rt(S0, D, T, S) :-
    next(S0, S1),
    K is S1 mod 10,
    ( D =< 0 ; K < 3 ), !,
    leaf(S1, T, S).
rt(S0, D, T, S) :-
    next(S0, S1),
    ops(Ops),
    length(Ops, N),
    I is S1 mod N + 1,
    nth1(I, Ops, F/A),
    D1 is D - 1,
    args(A, S1, D1, As, S),
    T =.. [F|As].

args(0, S, _, [], S) :- !.
args(N, S0, D, [T|Ts], S) :- rt(S0, D, T, S1), N1 is N - 1, args(N1, S1, D, Ts, S).

leaf(S0, T, S) :-
    next(S0, S),
    leaves(Ls),
    length(Ls, N),
    I is S mod N + 1,
    nth1(I, Ls, T).

leaves([a, 'B', 'x y', [], {}, -, +, ',', '|', 1, -1, 2.5, -2.5, 0, _, '\\+', '$VAR'(1), '$VAR'(30), 'é', ';', :-, *, (dynamic)]).
ops([(-)/1, (+)/1, (\+)/1, (-)/2, (+)/2, (*)/2, (**)/2, (^)/2, (=)/2, (:-)/2, (:-)/1, (',')/2,
     (;)/2, ('|')/2, (->)/2, f/1, g/2, h/3, '{}'/1, '.'/2, '$VAR'/1, (dynamic)/1, (?-)/1, (\)/1,
     ('x y')/2, (@)/1]).

next(S0, S) :- S is (S0 * 1103515245 + 12345) mod 2147483648.
