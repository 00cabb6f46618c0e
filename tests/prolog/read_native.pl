% The native parser against the Prolog parser: each text is read twice,
% once by read_term/3 (where the native parser answers whenever it can)
% and once by the Prolog parser over the clause's token list, and the two
% must agree on every term, its variable names and singletons, and every
% syntax error. The texts: a table of tricky cases under each
% double_quotes setting, then writeq of random terms, which must also
% read back as the terms written.

main :-
    forall(member(DQ, [codes, chars, atom]), corpus_under(DQ)),
    write(corpus_done), nl,
    random_terms(400, 12345),
    write(random_done), nl.

corpus_under(DQ) :-
    '$set_double_quotes'(DQ),
    forall(text(Name, Text), compare_text(DQ-Name, Text)),
    '$set_double_quotes'(codes).

file('read_native.tmp').

compare_text(Name, Text) :-
    file(F),
    '$open'(F, write, 0, W), '$display'(W, Text), '$close'(W),
    read_all(native, Native),
    read_all(prolog, Prolog),
    (   variant(Native, Prolog) -> true
    ;   write('FAIL '), writeq(Name), nl,
        write('  native: '), writeq(Native), nl,
        write('  prolog: '), writeq(Prolog), nl
    ).

read_all(How, Results) :-
    file(F),
    '$open'(F, read, 0, S),
    read_results(How, S, Results),
    '$close'(S).

read_results(How, S, Results) :-
    catch(read_one(How, S, R), error(E, C), error_place(E, C, R)),
    (   R = t(T, _, _), T == end_of_file -> Results = []
    ;   Results = [R|Rs], read_results(How, S, Rs)
    ).

% The two reads are of two streams: an error's place is its line and
% token.
error_place(E, stream(_, Line, Near), error(E, Line, Near)) :- !.
error_place(E, C, error(E, C)).

read_one(native, S, t(T, Names, Singles)) :-
    read_term(S, T, [variable_names(Names), singletons(Singles)]).
read_one(prolog, S, t(T, Names, Singles)) :-
    '$read_code'(S, S, read/1, C),
    '$read_clause_tokens'(S, C, none, Tokens, End, Lines),
    Lines = [_-Line|_],
    '$clause_term'(End, Tokens, S, Lines, error-read_term/3, T, Vars),
    '$variable_names'(Vars, Names),
    '$singletons'(Vars, Singles).

variant(A, B) :-
    \+ \+ ( copy_term(A, A1), copy_term(B, B1),
            numbervars(A1, 0, N), numbervars(B1, 0, N),
            A1 == B1 ).

% --- The table -------------------------------------------------------------------

text(atoms, 'a. [] . \'[]\'. {} . \'{}\'. \'hello world\'. \'\'. \'a\\nb\'. !. ; . ').
text(numbers, '0. 12. -12. - 12. -(12). - (12). 1.5. -1.5e10. 0\'a. -0\'a. 0x1f. -0b101. 16\'ff. 123456789012345678901234567890. -123456789012345678901234567890. 33554431. 33554432. -33554432. -33554433. ').
text(short_integers, '999999999. -999999999. 100000000. 000000007. -0. 0000000000012. 1000000000. -33554431. f(-5, - 5, 3-4, 3 - 4, a-1). [1,-2|-3]. 2 ** -1. ').
text(float_forms, '1.0e-300. 2.5E+3. 1.0Inf. 1.5NaN. ').
text(dot_functor, '\'.\'(a, 0). f(\'.\'(X, Y), \'.\'(1, \'.\'(2, []))). \'.\'(a). \'.\'(a, b, c). - \'.\'(1, 2). ').
text(strings, '"". "abc". f("x", "y"). ["a"|"b"]. "a\\"b". ').
text(variables, 'f(X, Y, X, _, _, _Z, Y). g(_). h(A, B) :- A = B, C. [X|Xs]. ').
text(compounds, 'f(a). f(a, b, c). \'hello\'(x). [](x). {}(x). f((a, b)). f((a :- b)). f(- 1). f(-(1)). f(- a). ').
text(lists, '[a]. [a, b | c]. [a|[b|[c]]]. [(a, b)]. [a :- b]. [- , +]. [-]. ').
text(curly, '{a}. {a, b}. { a :- b }. \'{}\'(a, b). ').
text(prefix_ops, '- a. - - a. \\+ a. \\+ (a, b). - (1). -(-(1)). - - 1. :- a. ?- b. dynamic foo/1. -(a, b). - (a, b). ').
text(prefix_as_atoms, '- . f(-). f(- , a). [-|-]. - = a. \\+ = a. (-) - (-). f(:-). - + 1. ').
text(infix_ops, 'a + b * c. (a + b) * c. a - b - c. a ^ b ^ c. a = b. a :- b, c ; d -> e. a-1. a - 1. a -1. a- -1. 1 - -1. a = \\+ b. x is 1 + 2 * 3 - 4 / 5 mod 2. ').
text(comma_and_bar, 'a , b. (a | b). f((a | b)). a :- b | c. \',\'(a, b). f(\',\'). \'|\'(a, b). ').
text(priorities, 'f(a :- b). f((a :- b)). - (a :- b). \\+ \\+ a. - - - a. a = (b = c). (a = b) = c. 1 + (2 + 3). ').
text(quoted_ops, '\'-\'(1). \'-\' 1. - (-1). \'+\'(a, b). a \'+\' b. \'\\\\+\' a. ').
text(postfix_free, 'f(x) . f (x). f(a)(b). ').
text(errors, 'f(a. a :- . f(,). [a,]. (a. a b c. 1 2. f(a) g. a = b = c. - - . ) . ] . } . {a . "abc. ').
text(errors_then_good, 'f(. ok1. a b. ok2. ').
text(long_args, Text) :-
    count_list(1, 300, L), atomic_list_concat(L, ',', Args),
    atomic_list_concat(['f(', Args, '). g(', Args, ') . '], Text).
text(deep, Text) :-
    copies(1500, 'f(', Os), copies(1500, ')', Cs),
    append(Os, [a|Cs], Parts), atomic_list_concat(Parts, T0),
    atomic_list_concat([T0, '. [', T0, ']. '], Text).
text(long_conjunction, Text) :-
    copies(2000, g, Gs), atomic_list_concat(Gs, ', ', Body),
    atomic_list_concat(['h :- ', Body, '. '], Text).
text(many_variables, Text) :-
    count_list(1, 500, L), findall(V, (member(I, L), number_codes(I, Cs), atom_codes(V, [0'V|Cs])), Vs),
    atomic_list_concat(Vs, ', ', A), atomic_list_concat(['f(', A, ', ', A, ', W). '], Text).

count_list(I, N, []) :- I > N, !.
count_list(I, N, [I|Is]) :- I1 is I + 1, count_list(I1, N, Is).

copies(0, _, []) :- !.
copies(N, X, [X|Xs]) :- N1 is N - 1, copies(N1, X, Xs).

% --- Random terms ------------------------------------------------------------------

random_terms(0, _) :- !.
random_terms(N, Seed0) :-
    random_term(4, T, Seed0, Seed),
    file(F),
    '$open'(F, write, 0, W), writeq(W, T), '$display'(W, ' .\n'), '$close'(W),
    read_all(native, Native),
    read_all(prolog, Prolog),
    (   Native = [t(Back, _, _)], variant(Back, T), variant(Native, Prolog) -> true
    ;   write('FAIL random '), writeq(T), nl,
        write('  native: '), writeq(Native), nl,
        write('  prolog: '), writeq(Prolog), nl
    ),
    N1 is N - 1,
    random_terms(N1, Seed).

next(S0, S, R, Max) :- S is (S0 * 1103515245 + 12345) mod 2147483648, R is (S >> 8) mod Max.

random_term(0, T, S0, S) :- !, random_leaf(T, S0, S).
random_term(D, T, S0, S) :-
    next(S0, S1, K, 10),
    (   K < 3 -> random_leaf(T, S1, S)
    ;   D1 is D - 1,
        next(S1, S2, F, 12),
        random_functor(F, Name, Arity),
        length(Args, Arity),
        random_args(Args, D1, S2, S),
        (   Name == '.' -> Args = [H, Tl], T = [H|Tl]
        ;   T =.. [Name|Args]
        )
    ).

random_args([], _, S, S).
random_args([A|As], D, S0, S) :- random_term(D, A, S0, S1), random_args(As, D, S1, S).

random_functor(0, -, 1).
random_functor(1, -, 2).
random_functor(2, +, 2).
random_functor(3, *, 2).
random_functor(4, ^, 2).
random_functor(5, ',', 2).
random_functor(6, '.', 2).
random_functor(7, '{}', 1).
random_functor(8, f, 3).
random_functor(9, \+, 1).
random_functor(10, (:-), 2).
random_functor(11, '|', 2).

random_leaf(T, S0, S) :-
    next(S0, S, K, 12),
    leaf(K, T).

leaf(0, a).
leaf(1, []).
leaf(2, -).
leaf(3, 'Q a').
leaf(4, 7).
leaf(5, -7).
leaf(6, -2.5).
leaf(7, 100000000000000000000).
leaf(8, -100000000000000000000).
leaf(9, _).
leaf(10, '{}').
leaf(11, (:-)).
