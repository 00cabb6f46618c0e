% The library modules load, each one's predicates are there under its
% name as well as everywhere, and a program may define any of them itself,
% even after calling it.

main :-
    forall(member(L, [lists, apply, aggregate, ordsets, assoc, pairs]),
           ( use_module(library(L)) -> true ; write(failed(L)), nl )),
    apply:maplist(succ, [1, 2], L1), write(L1), nl,
    lists:sum_list(L1, S), write(S), nl,
    aggregate:aggregate_all(count, member(_, L1), N), write(N), nl,
    ordsets:ord_union([a], [b], U), write(U), nl,
    assoc:list_to_assoc([k-v], A), assoc:get_assoc(k, A, V), write(V), nl,
    pairs:pairs_keys([x-1], K), write(K), nl,
    forall(( member(M, [lists, apply, aggregate, ordsets, assoc, pairs]),
             '$module_exports'(M, PIs), member(PI, PIs), \+ '$consult_redefinable'(PI) ),
           ( write(not_redefinable(PI)), nl )),
    catch(use_module(library(no_such_folder/no_such_library)), error(E, _), true),
    write(E), nl,
    consult('fixtures/consult/shadow.pl'),
    shadow_first(X), write(X), nl.
