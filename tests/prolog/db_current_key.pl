% current_key/2 over the recorded database: every key with a live record,
% compound keys as skeletons, numbers as their own names, each float and
% big integer its own key, erased records taking their key with them.

main :-
    recordz(k, 1), recordz(f(1, 2), a), recordz(f(3, 4), b), recorda(g(1), c),
    recordz(7, d), recordz([x], e), recordz(2.5, f), recordz(3.5, g),
    recordz(1000000000000000000000000000000, h),
    recordz(gone, i, R1), erase(R1),
    recordz(half, j, R2), recordz(half, k), erase(R2),
    findall(N-K, current_key(N, K), L0),
    msort(L0, L), numbervars(L, 0, _),
    writeq(L), nl,
    cases([
        f - (findall(K2, current_key(f, K2), Ks), Ks = [f(A, B)], var(A), var(B), A \== B),
        g_by_key - (current_key(N1, g(9)), N1 == g),
        integer_name - findall(K1, current_key(7, K1), [7]),
        float_key - findall(N2, current_key(N2, 2.5), [2.5]),
        list_key - (current_key(N3, [_|_]), N3 == '.'),
        bignum_key - current_key(_, 1000000000000000000000000000000),
        erased_key_gone - (\+ current_key(_, gone)),
        erased_one_of_two - current_key(half, half),
        no_such_name - (\+ current_key(nothing, _)),
        after_erase_all - (recorded(k, _, R), erase(R), \+ current_key(k, _))
    ]).

cases([]).
cases([Name - G|Cs]) :-
    ( catch(G, E, (write(Name: E), nl, fail)) -> R = ok ; R = failed ),
    write(Name), write(': '), write(R), nl,
    cases(Cs).
