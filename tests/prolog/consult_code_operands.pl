% The items of the operands of every instruction of a set of compiled
% clauses come out the same from $code_operands/8, the native that
% code_items/4 uses, as from the Prolog of items_operands/8: clauses of
% calls, lists and structures, arithmetic and comparisons, large and
% negative numbers, cuts, and if-then-else chains (which branch, or
% become clauses of local predicates).
main :-
    findall(I, ( clause_case(C), instruction_of(C, I) ), Is),
    (   Is == [] -> write(no_instructions), nl ; true ),
    forall(member(I, Is), check(I)),
    write(done), nl.

clause_case((app([], L, L))).
clause_case((app([X|Xs], L, [X|Ys]) :- app(Xs, L, Ys))).
clause_case((p(X, [Y|T], Z) :- X > 3, ( Y =:= X * 2 -> Z is X + Y * 7 ; Y < 0 -> Z = neg(Y) ; Z = f(X, T) ), p(Y, T, _))).
clause_case((q(A, B) :- A = f(g(1, -5), [a, b|B], 2.5, 100000000000000000000), r(A), !, s(B), A \== B)).
clause_case((r(X) :- ( integer(X), X >= 0 -> true ; atom(X) -> fail ; \+ X = [] ), t(X, Y), u(Y, X))).
clause_case((s(X, Y) :- catch(t(X), E, (print(E), fail)), Y is max(X, 3) mod 7, Y =\= 2)).
clause_case((t(L, N) :- length(L, N0), N is N0 << 2, N > -70000, functor(T, f, N0), arg(1, T, L))).

instruction_of((H :- B), I) :- !, instruction_of(H, B, I).
instruction_of(H, I) :- instruction_of(H, true, I).

instruction_of(H, B, I) :-
    functor(H, Name, A),
    comp_clauses([H-B], 1, Name/A, plain, compactcode, Items),
    member(clause(_, Code, _, _), Items),
    member(I, Code),
    ins_op(I, _, Kinds), Kinds \= [none].

check(I) :-
    ins_op(I, _, Kinds),
    I =.. [_|Args],
    items_operands(Kinds, Args, 0, B1, 0, C1, Is1, []),
    (   '$code_operands'(Kinds, I, 0, B2, 0, C2, Is2, [])
    ->  ( B1-C1-Is1 == B2-C2-Is2 -> true ; write(differ(I, B1-C1-Is1, B2-C2-Is2)), nl )
    ;   Kinds = [_|_], member(box, Kinds) -> true
    ;   write(no_native(I)), nl
    ).
