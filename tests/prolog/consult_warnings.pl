% The loader's messages, each with its file and line: singleton variables,
% discontiguous clauses, a syntax error, directives that fail or raise an
% error, a clause that would redefine a built-in (which stays intact), a
% clause whose head is not callable, a warning that a directive prints
% itself, an initialization goal that fails, and a predicate that a second
% file defines again. Loading goes on after each.
main :-
    consult('fixtures/consult/warnings.pl'),
    findall(X, p(X, _), Ps), length(Ps, NP), write(NP), nl,
    ( p(3, 4) -> write(p34) ; true ), nl,
    findall(X, q(X), Qs), write(Qs), nl,
    findall(X, r(X), Rs), write(Rs), nl,
    ( after_syntax_error -> write(after_syntax_error) ; true ), nl,
    atom_length(abc, L), write(L), nl,
    consult('fixtures/consult/other'),
    findall(W, shared(W), Ws), write(Ws), nl.
