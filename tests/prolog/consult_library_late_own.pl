% Library predicates that the program's clauses call, first while the
% program has none of that name (the library's run), then after the
% program has defined its own (its own run from then on).

main :-
    consult('fixtures/consult/late_own_user.pl'),
    show(joined), show(second),
    consult('fixtures/consult/late_own_defs.pl'),
    show(joined), show(second).

show(G) :- ( call(G, X) -> writeq(G-X) ; writeq(failed(G)) ), nl.
