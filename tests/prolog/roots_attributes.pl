% Attributed variables, their suspended goals and dif/2 constraints kept
% across much allocation, so that the heap checks in between (which in
% torture mode collect and move every area) must keep them; then woken.

main :-
    frozen_list(1, 300, Vs),
    churn(400),
    '$verify_heap',
    bind_all(Vs),
    findall(N, woke(N), Ns),
    test(all_woken_in_order, numlist_(1, 300, Ns)),
    big_term(2000, Big),
    freeze(W, check_sum(W, Big)),
    churn(400),
    test(goal_holding_a_big_term, (W = 2001000, next)),
    dif(P, Q),
    churn(200),
    test(dif_still_checked, \+ (P = x(Big), Q = x(Big), next)),
    test(dif_still_allows, (P = 1, Q = 2, next)),
    freeze(R, R2 = woken),
    test(wake_undone_on_backtracking, (\+ (churn(100), R = 1, next, fail), var(R), var(R2))),
    test(goal_still_suspended, (frozen(R, G), G \== true)),
    '$verify_heap'.

:- dynamic(woke/1).

frozen_list(I, N, []) :- I > N, !.
frozen_list(I, N, [V|Vs]) :- freeze(V, assertz(woke(I))), churn(2), I1 is I + 1, frozen_list(I1, N, Vs).

bind_all([]).
bind_all([V|Vs]) :- V = go, churn(1), bind_all(Vs).

check_sum(W, Big) :- sum_term(Big, 0, S), S =:= W.

big_term(N, t(L)) :- numlist_(1, N, L).
sum_term(t(L), S0, S) :- sum_list_(L, S0, S).
sum_list_([], S, S).
sum_list_([X|Xs], S0, S) :- S1 is S0 + X, sum_list_(Xs, S1, S).

numlist_(I, N, []) :- I > N, !.
numlist_(I, N, [I|Is]) :- I1 is I + 1, numlist_(I1, N, Is).

% Garbage: terms built and dropped.
churn(0) :- !.
churn(N) :- numlist_(1, 20, L), copy_term(f(L, _), _), N1 is N - 1, churn(N1).

next.

test(Name, G) :- ( call(G) -> R = ok ; R = failed ), write(Name), write(': '), write(R), nl.
