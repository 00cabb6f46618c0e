% qcompile/1 writes a quick-load file beside the source; consulting that
% file loads the same program without compiling it: clauses, grammar
% rules, dynamic clauses, operators, directives and initialization goals;
% consulting it again replaces the clauses.
main :-
    qcompile('fixtures/consult/program'),
    consult('fixtures/consult/program.ql'),
    nrev([1, 2, 3], R), write(R), nl,
    findall(C, ( member(X, [3, 30]), classify(X, C) ), Cs), write(Cs), nl,
    findall(W, phrase(greeting, [hello, W]), Ws), write(Ws), nl,
    retract(counter(C0)), C1 is C0 + 1, assertz(counter(C1)),
    counter(V), write(V), nl,
    X1 = '===>'(a, b), rule(T), ( T == X1 -> write(operator_kept) ; write(T) ), nl,
    findall(shape(A, B, F, L), shape(A, B, F, L), Shapes),
    \+ \+ ( numbervars(Shapes, 0, _), write_term(Shapes, [quoted(true), numbervars(true)]) ), nl,
    consult('fixtures/consult/program.ql'),
    findall(L1, app(L1, _, [a, b]), Ls), write(Ls), nl.
