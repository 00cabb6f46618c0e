% Clauses whose terms push more than a call's heap margin: a first
% argument of a long list (the run of unify instructions before the
% clause's heap check), a structure around one, the list elsewhere in the
% head and in a body goal. Each loads, and calling it builds or matches
% the whole term.
main :-
    File = 'fixtures/consult/long_terms_scratch.pl',
    open(File, write, S),
    upto(40000, L),
    forall(member(C, [first(L), wrapped(f(L, end)), second(x, L), (built(X) :- X = L),
                      (called(N) :- length(L, N))]),
           ( writeq(S, C), write(S, '.'), nl(S) )),
    close(S),
    consult(File),
    first(A), length(A, NA), last(A, LA),
    wrapped(f(B, E)), length(B, NB),
    second(x, C2), length(C2, NC),
    built(D), length(D, ND),
    called(NE),
    write([NA, LA, NB, E, NC, ND, NE]), nl,
    ( first(L) -> write(matched) ; write(not_matched) ), nl,
    upto(39999, Short),
    ( first(Short) -> write(matched) ; write(not_matched) ), nl.

upto(N, L) :- upto(1, N, L).
upto(I, N, []) :- I > N, !.
upto(I, N, [I|L]) :- I1 is I + 1, upto(I1, N, L).
