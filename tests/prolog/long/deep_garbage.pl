% A recursion two million deep that drops a little garbage at each level:
% the live heap stays small while the local stack grows large. Each
% collection scans the whole local stack, so the heap must grow with it;
% at a heap sized by its live data alone the run took over a thousand
% collections. Prints the count when it is not below 100.

main :-
    deep(2000000),
    statistics(garbage_collection, [Count|_]),
    (   Count < 100 -> write(ok) ; write(collections(Count)) ), nl.

deep(0) :- !.
deep(N) :- garbage(N), N1 is N - 1, deep(N1), done.

garbage(N) :- _ = f(N, g(N, N), [N, N, N], h(N, N, N, N)).

done.
