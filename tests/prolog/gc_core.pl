% The collector seen from Prolog: terms survive collections intact,
% bindings and $mutable values behave on backtracking as without them,
% attributed variables still wake, and a deterministic loop that drops
% what it builds stays in a small heap.

main :-
    '$gc_usage'([C0, _, _]),
    small_loop,
    '$gc_margin'(_, 1),
    survivors,
    early_reset,
    mutables,
    wake_ups,
    far_exception,
    '$gc_usage'([C1, Bytes, _]),
    ( C1 > C0, Bytes > 0 -> write(collected), nl ; write(no_collections(C0, C1)), nl ),
    traced.

% Floats, bignums, shared variables and cyclic terms across collections.
survivors :-
    X = f(1.5e300, 123456789012345678901234567890, [A, B, A], g(B), "text"),
    C = c(C, X),
    garbage(2000),
    garbage_collect,
    garbage(2000),
    garbage_collect,
    X = f(F, I, [A1, B1, A2], g(B2), S),
    write(F-I-S), nl,
    ( A1 == A2, B1 == B2, A1 \== B1 -> write(shared) ; write(not_shared) ), nl,
    C = c(C1, _),
    ( C1 == C -> write(cyclic) ; write(not_cyclic) ), nl.

% A binding made after a choicepoint and reachable from nothing else is
% undone by the collection; backtracking still finds the variable unbound.
early_reset :-
    V = v(X),
    (   X = bound(big(1, 2, 3)), garbage(1000), garbage_collect, fail
    ;   V = v(Y), ( var(Y) -> write(reset_ok) ; write(Y) ), nl
    ).

% Updates before and after a choicepoint, a collection in between, then
% backtracking: the values are those a run without collections gives.
mutables :-
    create_mutable(start, M),
    update_mutable(before, M),
    (   member(K, [1, 2, 3]),
        update_mutable(first(K), M),
        garbage(500), garbage_collect,
        update_mutable(second(K), M),
        get_mutable(V, M), write(V), nl,
        fail
    ;   get_mutable(V, M), write(after(V)), nl
    ).

% Suspended goals survive a collection and wake afterwards.
wake_ups :-
    freeze(X, (write(woken(X)), nl)),
    dif(Y, 1),
    garbage(1000), garbage_collect,
    X = 7,
    ( Y = 1, write(dif_broken) ; write(dif_held) ), nl.

% An exception thrown deep down, after many collections, carries its ball.
far_exception :-
    catch(deep(2000), ball(N, T), true),
    write(caught(N, T)), nl.

deep(0) :- !, garbage(100), garbage_collect, throw(ball(0, [1.25, 99999999999999])).
deep(N) :- garbage(10), N1 is N - 1, deep(N1), write(never).

% A deterministic loop of 300000 steps that builds a term and drops it:
% some 20 MB without collections, with the default margin.
small_loop :-
    loop(300000, 0, S),
    '$termheap_usage'([Used, _]),
    write(sum(S)), nl,
    ( Used < 4000000 -> write(heap_small) ; write(heap_grew(Used)) ), nl.

loop(0, S, S) :- !.
loop(N, S0, S) :-
    T = t(N, [N, N], f(N), 2.5),
    arg(1, T, V),
    S1 is S0 + V mod 7,
    N1 is N - 1,
    loop(N1, S1, S).

garbage(0) :- !.
garbage(N) :- _ = junk(N, [a, b, c], 3.0), N1 is N - 1, garbage(N1).

% The terse trace writes "{GC}" for each collection.
traced :-
    '$gc_trace'(Old, terse),
    garbage_collect,
    garbage_collect,
    '$gc_trace'(_, Old).
