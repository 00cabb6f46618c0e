% Consulting a program at run time: its clauses are compiled and entered,
% grammar rules translated, dynamic clauses stay dynamic, directives and
% initialization goals run, and operators hold for the rest of the file.
main :-
    consult('fixtures/consult/program'),
    nrev([1, 2, 3], R), write(R), nl,
    max(3, 5, M), write(M), nl,
    findall(C, ( member(X, [3, 30]), classify(X, C) ), Cs), write(Cs), nl,
    findall(W, phrase(greeting, [hello, W]), Ws), write(Ws), nl,
    ( phrase(greeting, [hello|"prolog"]) -> write(codes_match) ; write(codes_differ) ), nl,
    retract(counter(C0)), C1 is C0 + 1, assertz(counter(C1)),
    counter(V), write(V), nl,
    rule(T), writeq(T), nl,
    findall(shape(A, B, F, L), shape(A, B, F, L), Shapes),
    \+ \+ ( numbervars(Shapes, 0, _), write_term(Shapes, [quoted(true), numbervars(true)]) ), nl,
    scaled(2, S1), halved(2, S2), write(S1/S2), nl,
    findall(N1-N2, named(N1, N2), Ns), writeq(Ns), nl,
    ( catch(assertz(app(x, y, z)), error(E, _), true) -> writeq(E), nl ; true ).
