% Round trip: writeq/2 then read/2 gives the same term back, for a corpus
% of terms with operators, quoted atoms, negative numbers, floats, curly
% terms and deep nesting, and for random terms.

main :-
    corpus(Ts),
    round_trip(Ts, 0, Bad0),
    random_terms(2000, 12345, Rs),
    round_trip(Rs, Bad0, Bad1),
    variable_corpus(Vs),
    round_trip(Vs, Bad1, Bad2),
    random_terms(1000, 777, Rs1),
    with_variables(Rs1, Rvs),
    round_trip(Rvs, Bad2, Bad),
    length(Ts, N1), length(Rs, N2),
    write(corpus(N1)), nl, write(random(N2)), nl,
    Bad =:= 0.

% Each term is written as a clause of its own, all to one file, and read
% back in order.
round_trip(Ts, Bad0, Bad) :-
    File = 'write_round_trip.tmp',
    '$open'(File, write, 0, Out),
    write_all(Ts, Out),
    '$close'(Out),
    '$open'(File, read, 0, In),
    read_all(Ts, In, Bad0, Bad),
    read(In, End),
    '$close'(In),
    End == end_of_file.

write_all([], _).
write_all([T|Ts], S) :-
    write_term(S, T, [quoted(true)]), put(S, 0' ), put(S, 0'.), nl(S),
    write_all(Ts, S).

read_all([], _, Bad, Bad).
read_all([T|Ts], S, Bad0, Bad) :-
    catch(read(S, R), E, R = error(E)),
    same(T, R, Bad0, Bad1),
    read_all(Ts, S, Bad1, Bad).

% Each clause read has variables of its own: a term with variables comes
% back as a variant.
same(T, R, Bad, Bad) :- variant(T, R), !.
same(T, R, Bad0, Bad) :-
    write(differs(T)), nl, writeq(T), nl, write(read_as), nl, writeq(R), nl,
    Bad is Bad0 + 1.

corpus([
    -(1), -(-(1)), -(1.0), -(a), -(-(a)), - - - a, 1 - (-1), a - (-1), -(1)^2, -(1^2), (-1)^2,
    -(1) + 2, 1 - (2 - 3), (1 - 2) - 3, 2^3^4, (2^3)^4, a*(b+c), ((a:-b):-c), (p :- (a :- b)),
    f((a:-b)), f((a,b)), f((a;b)), (a:-b,c;d->e), ((a,b),c), a=(b,c), - (1+2), -((a,b)),
    \+ (a,b), \+ (\+a), :-(:-(a)), dynamic(a), 1 mod 2, (a=b)=c, {a,b}, - {a}, -[1], - (-),
    (-)-(-), \+ (-), f(:-), f(-), [-], f(;), [(:-)], f(','), ','(a), '|', f('|'), f(x, -),
    [], {}, '{}'(a), 'hello world', 'A', '_x', 'it''s', '\n\t', '', '/*', '.', ;, !, 'a\\b',
    [a|b], [a, 'B'|c], [[1],[2,3]], '$VAR'(x), f(a, -1), - (- (1.5)), 1.0e10, 1.0e-10, 0.1,
    -1.5, 1.0e300, 2.718281828459045, 0.3333333333333333, 123456789012345678901234567890,
    -123456789012345678901234567890, f(- 1), a- - - b, 1 - 0.0, -(-(-(1))), [a=b, (c,d)],
    f(f(f(f(f(f(f(f(f(f(f(f(f(f(f(f(f(f(f(f(x)))))))))))))))))))),
    ((((((((((a:-b):-c):-d):-e):-f):-g):-h):-i):-j):-k),
    - - - - - - - - - - - 1, '\x7f\', f('\x1\'), a:b:c, (a:b):c, \ \ a, (a|b) , f((a|b))
]).

variant(A, B) :-
    \+ \+ ( term_variables(A, VA), term_variables(B, VB),
            bind_vars(VA, 0, N), bind_vars(VB, 0, N),
            A == B ).

bind_vars([], N, N).
bind_vars(['$V'(N0)|Vs], N0, N) :- N1 is N0 + 1, bind_vars(Vs, N1, N).

variable_corpus([
    X, f(X), f(X, Y, X), [X|Y], [X, Y, X], - X, -(-(X)), X - Y, X - (-1), - (X - Y), X = Y,
    (X :- Y, Z), (X ; Y -> Z), \+ X, {X}, {X, Y}, '$VAR'(X), f(_, _), [_|_], X^Y^X,
    X + 1.5, a:X:b, (X, Y), f((X :- Y)), X =.. [Y|Z], g(X, 'A', "s", [X|'B'])
]).

% Random terms with some leaves made variables: the atom zz and every
% integer that divides by 7 become one of three shared variables.
with_variables([], []).
with_variables([T0|Ts0], [T|Ts]) :-
    Pool = v(_, _, _),
    with_vars(T0, Pool, T),
    with_variables(Ts0, Ts).

with_vars(zz, v(V, _, _), V) :- !.
with_vars(I, Pool, V) :- integer(I), I mod 7 =:= 0, !, K is abs(I) mod 3 + 1, arg(K, Pool, V).
with_vars(T0, Pool, T) :- compound(T0), !,
    T0 =.. [F|As0],
    with_vars_list(As0, Pool, As),
    T =.. [F|As].
with_vars(T, _, T).

with_vars_list([], _, []).
with_vars_list([A0|As0], Pool, [A|As]) :- with_vars(A0, Pool, A), with_vars_list(As0, Pool, As).

% --- Random terms --------------------------------------------------------------------

random_terms(0, _, []) :- !.
random_terms(N, Seed0, [T|Ts]) :-
    random_term(4, T, Seed0, Seed),
    N1 is N - 1,
    random_terms(N1, Seed, Ts).

next(S0, S, R, N) :- S is (S0 * 1103515245 + 12345) mod 2147483648, R is (S >> 8) mod N.

random_term(0, T, S0, S) :- !, random_leaf(T, S0, S).
random_term(D, T, S0, S) :-
    next(S0, S1, K, 10),
    random_kind(K, D, T, S1, S).

random_kind(K, _, T, S0, S) :- K < 3, !, random_leaf(T, S0, S).
random_kind(K, D, T, S0, S) :- K < 8, !,
    next(S0, S1, I, 25),
    functor_of(I, F, A),
    D1 is D - 1,
    random_args(A, D1, As, S1, S),
    T =.. [F|As].
random_kind(8, D, T, S0, S) :- !,
    next(S0, S1, A, 4),
    D1 is D - 1,
    random_args(A, D1, T, S1, S).
random_kind(_, D, {T}, S0, S) :- D1 is D - 1, random_term(D1, T, S0, S).

random_args(0, _, [], S, S) :- !.
random_args(N, D, [T|Ts], S0, S) :-
    random_term(D, T, S0, S1),
    N1 is N - 1,
    random_args(N1, D, Ts, S1, S).

random_leaf(T, S0, S) :-
    next(S0, S1, K, 4),
    random_leaf(K, T, S1, S).

random_leaf(0, T, S0, S) :- !, next(S0, S, I, 24), atom_of(I, T).
random_leaf(1, T, S0, S) :- !, next(S0, S, I, 2001), T is I - 1000.
random_leaf(2, T, S0, S) :- !, next(S0, S, I, 100000), T is (I - 50000) / 7.0.
random_leaf(_, T, S0, S) :- next(S0, S, I, 3), big_of(I, T).

big_of(0, 12345678901234567890).
big_of(1, -98765432109876543210).
big_of(2, 0).

atom_of(I, A) :- nth0(I, [a, 'B', [], {}, '|', ',', (-), (+), (:-), (;), '!', 'hello world', '\\',
                          'x''y', (\+), (mod), (is), (=), '', '.', '/*', (^), '\n', zz], A).

functor_of(I, F, A) :- nth0(I, [(-)/1, (+)/1, (-)/2, (+)/2, (*)/2, (^)/2, (:-)/2, (:-)/1,
                                (;)/2, (',')/2, (->)/2, (=)/2, (\+)/1, (mod)/2, (is)/2, (:)/2,
                                f/1, g/2, h/3, (dynamic)/1, 'A b'/2, ({})/1, (\)/1,
                                (**)/2, (=..)/2], F/A).
