% Deep recursion and exceptions thrown far below their catcher while terms
% are built on the way, so that the heap checks in between (which in
% torture mode collect and move every area) must keep long environment
% chains, many choicepoints and the ball.

main :-
    test(deep_non_tail_recursion, (len_build(100000, L), len(L, N), N == 100000)),
    test(deep_with_choicepoints, (countdown(20000, Cs), length(Cs, 20000))),
    test(ball_from_far_below,
         catch(dive(30000), ball(Depth, Term), (Depth == 0, Term = t(Xs), len(Xs, 1000)))),
    test(ball_rethrown_through_cleanups,
         catch(catch(dive(5000), ball(D, T), (churn(100), throw(again(D, T)))), again(0, t(Ys)), len(Ys, 1000))),
    test(error_from_far_below,
         catch(dive_error(20000), error(type_error(evaluable, Culprit), _), Culprit == foo/0)),
    test(state_after_catch, (len_build(1000, L2), len(L2, 1000))),
    '$verify_heap'.

len_build(0, []) :- !.
len_build(N, [f(N, _)|T]) :- N1 is N - 1, len_build(N1, T), true.

len(L, N) :- len(L, 0, N).
len([], N, N).
len([_|T], N0, N) :- N1 is N0 + 1, len(T, N1, N).

% A choicepoint per level: the second clause is never needed.
countdown(0, []) :- !.
countdown(N, [g(N)|T]) :- pick(N, N1), countdown(N1, T).
countdown(_, []).
pick(N, N1) :- N1 is N - 1.
pick(_, 0).

dive(0) :- numlist_(1, 1000, L), throw(ball(0, t(L))).
dive(N) :- N1 is N - 1, churn(1), dive(N1), true.

dive_error(0) :- X is foo + 1, write(X).
dive_error(N) :- N1 is N - 1, dive_error(N1), true.

numlist_(I, N, []) :- I > N, !.
numlist_(I, N, [I|Is]) :- I1 is I + 1, numlist_(I1, N, Is).

churn(0) :- !.
churn(N) :- numlist_(1, 20, L), copy_term(f(L, _), _), N1 is N - 1, churn(N1).

test(Name, G) :- ( call(G) -> R = ok ; R = failed ), write(Name), write(': '), write(R), nl.
