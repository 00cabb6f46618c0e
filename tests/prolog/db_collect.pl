% findall/3,4, bagof/3, setof/3 with ^ and free-variable grouping, forall/2,
% and exceptions leaving a collection.

main :-
    test(findall_order, findall(X, member(X, [c, a, b, a]), [c, a, b, a])),
    test(findall_empty, findall(X, fail, [])),
    test(findall_tail, (findall(X, member(X, [1, 2]), L0, [3]), L0 == [1, 2, 3])),
    test(findall_copies, (findall(X, member(X, [A, A]), [P, Q]), P \== Q, var(P), var(A))),
    test(findall_sharing, (findall(T, member(T, [f(X, X, g(Y), Y)]), [f(P1, P2, g(P3), P4)]),
                           P1 == P2, P3 == P4, P1 \== P3)),
    test(findall_numbers, findall(X, member(X, [1.5, -7, 123456789012345678901234567890, 'a b', "cd"]),
                                  [1.5, -7, 123456789012345678901234567890, 'a b', "cd"])),
    % Solutions larger than the store's chunks between small ones, then
    % enough of them to fill many chunks: all come back whole and in order.
    findall(L, (member(N, [1, 10000, 2, 5000]), numlist_(1, N, L)), Ls),
    test(findall_large_solutions, lengths_lasts(Ls, [1, 10000, 2, 5000])),
    findall(X-Y, (between(1, 30000, X), Y is X * X), Sq),
    test(findall_many_solutions, squares(Sq, 1, 30001)),
    test(findall_nested, findall(L, (member(N, [1, 2]), findall(N-M, member(M, [a, b]), L)),
                                 [[1-a, 1-b], [2-a, 2-b]])),
    % A variable that lives in a list cell's head, reached both through
    % the list and through references, stays one variable in the copy.
    forall(shared_case(Name, T, Copy, Check), test(Name, (findall(T, true, [C]), C = Copy, call(Check)))),
    test(findall_cyclic_structure, (Cy = f(Cy, CV), findall(Cy-CV, true, [f(Cy1, CV1)-CV2]),
                                    Cy1 = f(_, CV3), CV1 == CV2, CV3 == CV2)),
    test(findall_cyclic_list, (CL = [CW|CL], findall(CL-CW, true, [[CW1, CW2|_]-CW3]),
                               CW1 == CW3, CW2 == CW3, var(CW3))),
    test(findall_attributed, (put_attr(AV, m, val), findall(f(AV, AV), true, [f(AP, AQ)]),
                              AP == AQ, AV \== AP, get_attr(AP, m, val))),
    test(findall_copies_are_variants, random_variants(300)),
    catch(findall(X, (member(X, [1, 2]), X > 1, throw(stop(X))), _), B, true),
    test(exception_from_findall, B == stop(2)),
    test(findall_after_exception, findall(X, member(X, [z]), [z])),
    test(bagof_fails_on_empty, \+ bagof(X, fail, _)),
    findall(K-Vs, bagof(V, member(K-V, [b-1, a-2, b-3, c-4]), Vs), G1),
    test(bagof_groups, G1 == [a-[2], b-[1, 3], c-[4]]),
    test(bagof_caret, bagof(V, K^member(K-V, [b-1, a-2, b-3]), [1, 2, 3])),
    findall(K-S, setof(V, member(K-V, [b-3, a-2, b-1, b-3]), S), G2),
    test(setof_groups, G2 == [a-[2], b-[1, 3]]),
    test(setof_sorted_unique, setof(X, member(X, [c, b, a, b, 1, 2.0, f(x)]), [2.0, 1, a, b, c, f(x)])),
    findall(W-L, bagof(X, member(X-W, [1-f(Z), 2-g, 3-f(Z)]), L), R),
    test(bagof_grouped_by_variant, R = [g-[2], f(_)-[1, 3]]),
    test(setof_big, (numlist_(1, 2000, Ns), reverse(Ns, Rs), setof(N, member(N, Rs), S2), S2 == Ns)),
    test(forall_true, forall(member(X, [1, 2, 3]), X > 0)),
    test(forall_false, \+ forall(member(X, [1, -2, 3]), X > 0)).

numlist_(L, H, []) :- L > H, !.
numlist_(L, H, [L|T]) :- L1 is L + 1, numlist_(L1, H, T).

lengths_lasts([], []).
lengths_lasts([L|Ls], [N|Ns]) :- length(L, N), last(L, N), lengths_lasts(Ls, Ns).

squares([], N, N).
squares([X-Y|Ps], X, N) :- Y =:= X * X, X1 is X + 1, squares(Ps, X1, N).

show(Name, T) :- write(Name), put(0':), put(0' ), writeq(T), nl.
test(Name, G) :- ( call(G) -> R = ok ; R = failed ), show(Name, R).

shared_case(findall_list_head_variable, f(L, X), f([A|_], B), A == B) :- L = [X|_].
shared_case(findall_alias_through_head, f(X, L, Z, Y), f(P, [Q|R], S, T), (P == Q, Q == T, R == S, P \== R)) :-
    X = Y, L = [Y|Z].
shared_case(findall_bound_head_reached_twice, t(L, L2, A), t([P, Q, R], [S], T), (P == R, R == S, S == T, P \== Q)) :-
    L = [A, _|L2], L2 = [A].

% Terms of lists, partial lists and structures over a few variables, some
% of them then bound to each other or to subterms: findall/3's copy of each
% is a variant of it.
random_variants(N) :-
    nb_setval(db_collect_seed, 12345),
    forall(between(1, N, _), random_variant).
random_variant :-
    Vs = [_, _, _, _, _], random_term(4, Vs, T1), random_term(3, Vs, T2), T = t(T1, T2, Vs),
    bind_some(Vs, [x, [y|_], T1, T2|Vs]),
    ( acyclic_term(T) -> findall(T, true, [C]), variant(C, T) ; true ).
variant(A, B) :- \+ \+ (numbervars(A, 0, N), numbervars(B, 0, N), A == B).
random_below_(N, X) :-
    nb_getval(db_collect_seed, S), S1 is (S * 1103515245 + 12345) mod 2147483648,
    nb_setval(db_collect_seed, S1), X is (S1 >> 8) mod N.
random_term(0, Vs, T) :- !, random_below_(4, K), ( K =:= 0 -> T = a ; K =:= 1 -> T = 7 ; random_member_(Vs, T) ).
random_term(D, Vs, T) :-
    D1 is D - 1, random_below_(6, K),
    (   K =:= 0 -> random_term(D1, Vs, H), random_term(D1, Vs, R), T = [H|R]
    ;   K =:= 1 -> random_term(D1, Vs, A), random_term(D1, Vs, B), T = f(A, B, A)
    ;   K =:= 2 -> random_member_(Vs, T)
    ;   K =:= 3 -> random_term(D1, Vs, H), random_member_(Vs, V), T = [H|V]
    ;   K =:= 4 -> random_term(D1, Vs, A), T = g(A, 1.5)
    ;   random_term(0, Vs, T)
    ).
random_member_(Vs, V) :- length(Vs, L), random_below_(L, I), nth0(I, Vs, V).
bind_some([], _).
bind_some([V|Vs], Pool) :-
    (   var(V), random_below_(3, 0) -> random_member_(Pool, W), ( W == V -> true ; V = W )
    ;   true
    ),
    bind_some(Vs, Pool).
