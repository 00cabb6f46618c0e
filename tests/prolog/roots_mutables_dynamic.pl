% $mutable terms updated across choicepoints and dynamic clauses asserted,
% called and retracted while terms are built and dropped between them, so
% that the heap checks in between (which in torture mode collect and move
% every area) must keep the trail's value entries and the clause copies.

main :-
    create_mutable(start, M),
    test(updates_undone_by_backtracking,
         ( \+ \+ (updates(M, 1, 200), get_mutable(v(200, L), M), length(L, 200)),
           get_mutable(start, M) )),
    updates(M, 1, 150),
    churn(300),
    test(updates_kept, (get_mutable(v(150, L2), M), sum_(L2, 0, 11325))),
    test(last_retry_update_kept,
         ( ( member(K, [1, 2, 3]), update_mutable(w(K), M), churn(50), K >= 3 -> true ; true ),
           get_mutable(w(3), M) )),
    '$verify_heap',
    assert_many(1, 400),
    churn(200),
    test(clauses_read_back, (findall(S, (fact(I, L3), I mod 50 =:= 0, sum_(L3, 0, S)), Ss), Ss == [1275, 5050, 11325, 20100, 31375, 45150, 61425, 80200])),
    test(logical_update_view, (findall(I, (fact(I, _), I =< 3, retract_later(I)), Is), Is == [1, 2, 3])),
    test(retracted_gone, \+ fact(2, _)),
    test(clause_body_runs, (assertz((double(X, Y) :- churn(5), Y is 2 * X)), double(21, 42))),
    '$verify_heap'.

:- dynamic(fact/2).
:- dynamic(double/2).

updates(_, I, N) :- I > N, !.
updates(M, I, N) :- numlist_(1, I, L), update_mutable(v(I, L), M), churn(1), I1 is I + 1, updates(M, I1, N).

assert_many(I, N) :- I > N, !.
assert_many(I, N) :- numlist_(1, I, L), assertz(fact(I, L)), churn(1), I1 is I + 1, assert_many(I1, N).

retract_later(I) :- churn(20), retract(fact(I, _)), churn(20).

sum_([], S, S).
sum_([X|Xs], S0, S) :- S1 is S0 + X, sum_(Xs, S1, S).

numlist_(I, N, []) :- I > N, !.
numlist_(I, N, [I|Is]) :- I1 is I + 1, numlist_(I1, N, Is).

churn(0) :- !.
churn(N) :- numlist_(1, 20, L), copy_term(f(L, _), _), N1 is N - 1, churn(N1).

test(Name, G) :- ( call(G) -> R = ok ; R = failed ), write(Name), write(': '), write(R), nl.
