% sort/2, msort/2 and keysort/2 against a plain insertion sort over
% pseudo-random lists: every length up to 70 (the merge passes of odd and
% even counts), duplicates, numbers of both kinds, variables and compound
% terms; keysort/2 must keep equal keys in their order. The same for
% lists of integers only, which sort by their values as machine words
% when each fits 64 bits: small ones, boxed ones of one and two digits,
% the ends of the 64-bit range, and in the second pool 2^63, which does
% not fit. Then a list large enough to make the heap grow while the
% result is built.

main :-
    term_pool(Pool),
    check_lengths(0, 70, Pool, 1),
    integer_pool(Ints),
    check_lengths(0, 70, Ints, 5),
    Ints =.. [_|Is], Wide =.. [p, 9223372036854775808|Is],
    check_lengths(0, 70, Wide, 9),
    big_sort.

check_lengths(N, Max, _, _) :- N > Max, !, write(lengths_ok), nl.
check_lengths(N, Max, Pool, Seed0) :-
    random_list(N, Pool, Seed0, Seed1, L),
    check(L),
    N1 is N + 1,
    check_lengths(N1, Max, Pool, Seed1).

check(L) :-
    msort(L, M), ref_msort(L, M0), same(msort, L, M, M0),
    sort(L, S), ref_dedup(M0, S0), same(sort, L, S, S0),
    pairs(L, 0, Ps),
    keysort(Ps, K), ref_keysort(Ps, K0), same(keysort, Ps, K, K0).

same(_, _, X, Y) :- X == Y, !.
same(What, L, X, Y) :- write(mismatch(What, L, X, Y)), nl.

% Keys from the list, values numbering the pairs, so that stability shows.
pairs([], _, []).
pairs([X|Xs], I, [X-I|Ps]) :- I1 is I + 1, pairs(Xs, I1, Ps).

term_pool(p(a, b, 1, 2, 1.0, -3, 2.5, f(x), f(y), g(a, b), [], [a], "ab", Z, Z, _, f(_), 'B', 100000000000)).

integer_pool(p(0, 1, -1, 7, 7, 134217727, 134217728, -134217729, 2147483647, 2147483648, -2147483648,
               -2147483649, 1099511627776, -1099511627776, 9223372036854775807, -9223372036854775808)).

random_list(0, _, S, S, []) :- !.
random_list(N, Pool, S0, S, [X|Xs]) :-
    S1 is (S0 * 1103515245 + 12345) mod 2147483648,
    functor(Pool, _, A),
    I is S1 mod A + 1,
    arg(I, Pool, X),
    N1 is N - 1,
    random_list(N1, Pool, S1, S, Xs).

% Insertion sorts: an element goes after the equal ones already there.
ref_msort(L, S) :- ref_insert_all(L, [], S, compare).
ref_keysort(L, S) :- ref_insert_all(L, [], S, key).

ref_insert_all([], S, S, _).
ref_insert_all([X|Xs], S0, S, How) :- ref_insert(S0, X, How, S1), ref_insert_all(Xs, S1, S, How).

ref_insert([], X, _, [X]).
ref_insert([Y|Ys], X, How, S) :-
    ref_compare(How, O, X, Y),
    ( O = (<) -> S = [X, Y|Ys] ; S = [Y|S1], ref_insert(Ys, X, How, S1) ).

ref_compare(compare, O, X, Y) :- compare(O, X, Y).
ref_compare(key, O, KX-_, KY-_) :- compare(O, KX, KY).

ref_dedup([], []).
ref_dedup([X|Xs], [X|Ys]) :- ref_drop(Xs, X, Rest), ref_dedup(Rest, Ys).

ref_drop([Y|Ys], X, Rest) :- Y == X, !, ref_drop(Ys, X, Rest).
ref_drop(L, _, L).

big_sort :-
    descending(300000, L),
    sort(L, S),
    length(S, N),
    S = [First|_],
    last(S, Last),
    write(big(N, First, Last)), nl,
    findall(K-V, (member(K, [b, a, c]), between(1, 50000, V)), Ps),
    keysort(Ps, Ks),
    Ks = [_, P2|_],
    nth1(50001, Ks, P3),
    write(big_keys(P2, P3)), nl.

descending(0, []) :- !.
descending(N, [N, N|T]) :- N1 is N - 1, descending(N1, T).
