% Bignums, floats and cyclic terms held in environments, choicepoints and
% other terms while garbage is built between their uses, so that the heap
% checks in between (which in torture mode collect and move every area)
% must keep box payloads intact and cycles closed.

main :-
    fact(200, F200),
    churn(300),
    fact(200, Again),
    test(bignum_kept, F200 =:= Again),
    fact(199, F199),
    X is F200 // F199,
    test(bignum_arithmetic_after_churn, X =:= 200),
    bigs(1, 60, Bs),
    churn(300),
    test(bignums_in_a_list, (last_(Bs, Last), Last =:= 2 ** 600)),
    test(bignums_in_choicepoints, findall(B, (member(B, Bs), churn(10), B > 2 ** 570), [_, _, _])),
    floats(1, 500, Fs),
    churn(300),
    test(floats_kept, (sum_(Fs, 0.0, S), S =:= 62750.0)),
    test(float_bits_kept, (nth_(250, Fs, F), F =:= 125.25)),
    '$verify_heap',
    C = [a, b, c|C],
    D = node(D, payload(F200)),
    churn(300),
    test(cyclic_list_stays_cyclic, (nth_(3001, C, E), E == a)),
    test(cyclic_structure_kept, (D = node(D1, payload(P)), D1 == D, P =:= F200)),
    test(cyclic_terms_unify, (Y = [a, b, c|Y], C = Y)),
    write(F200), nl,
    '$verify_heap'.

fact(0, 1) :- !.
fact(N, F) :- N1 is N - 1, fact(N1, F1), F is N * F1.

bigs(I, N, []) :- I > N, !.
bigs(I, N, [B|Bs]) :- B is 2 ** (10 * I), churn(2), I1 is I + 1, bigs(I1, N, Bs).

floats(I, N, []) :- I > N, !.
floats(I, N, [F|Fs]) :- F is I / 2 + 0.25, churn(1), I1 is I + 1, floats(I1, N, Fs).

sum_([], S, S).
sum_([X|Xs], S0, S) :- S1 is S0 + X, sum_(Xs, S1, S).

last_([X], X) :- !.
last_([_|Xs], X) :- last_(Xs, X).

nth_(1, [X|_], X) :- !.
nth_(N, [_|Xs], X) :- N1 is N - 1, nth_(N1, Xs, X).

numlist_(I, N, []) :- I > N, !.
numlist_(I, N, [I|Is]) :- I1 is I + 1, numlist_(I1, N, Is).

churn(0) :- !.
churn(N) :- numlist_(1, 20, L), copy_term(f(L, _), _), N1 is N - 1, churn(N1).

test(Name, G) :- ( call(G) -> R = ok ; R = failed ), write(Name), write(': '), write(R), nl.
