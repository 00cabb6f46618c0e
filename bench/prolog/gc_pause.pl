% Pause times of full collections on large live heaps: for each shape of
% data (a list of integers, a tree of structures, a mix of structures,
% floats, lists and attributed variables) and each size (about 16, 32 and
% 60 MB of live cells), build the data with a little garbage spread
% through it (a sixteenth as much), then collect it several times with
% garbage_collect/0 while it is still live. The first collection slides
% nearly every live cell down over the garbage below it; the next ones find
% everything live. Each line gives the heap in use before and after the
% collections, the time of the first, and the longest and mean time of
% all, in milliseconds of the collector's own clock.
%
% Not a timed benchmark of bench/run.sh: bench/run_gc_pause.sh runs it.

main :-
    '$gc_margin'(_, 1),
    format("~w~t~8|~w~t~14|~w~t~24|~w~t~34|~w~t~40|~w~t~50|~w~t~58|~w~n",
           [shape, 'MB', used_mb, after_mb, gcs, first_ms, max_ms, mean_ms]),
    forall(( member(Shape, [list, tree, mix]), member(MB, [16, 32, 60]) ),
           measure(Shape, MB)).

collections(5).

measure(Shape, MB) :-
    garbage_collect,
    Cells is MB * 1024 * 1024 // 4,
    build(Shape, Cells, Data),
    statistics(global_stack, [Used, _]),
    collections(N),
    collect_times(N, Times, Data),
    Times = [First|_],
    statistics(global_stack, [After, _]),
    max_list(Times, Max),
    sum_list(Times, Sum),
    Mean is Sum / N,
    UsedMB is Used / 1048576,
    AfterMB is After / 1048576,
    format("~w~t~8|~w~t~14|~1f~t~24|~1f~t~34|~w~t~40|~w~t~50|~w~t~58|~1f~n",
           [Shape, MB, UsedMB, AfterMB, N, First, Max, Mean]),
    check(Shape, Data).

% Times of N collections, each the change of the collector's total time.
% Data stays live across all of them.
collect_times(0, [], _) :- !.
collect_times(N, [T|Ts], Data) :-
    statistics(garbage_collection, [_, _, T0]),
    garbage_collect,
    statistics(garbage_collection, [_, _, T1]),
    T is T1 - T0,
    N1 is N - 1,
    collect_times(N1, Ts, Data).

% --- The shapes. Each builds live data of about Cells cells and drops a
% term of the size of a live piece after every sixteenth piece.

build(list, Cells, L) :- K is Cells // 2, int_list(K, L).
build(tree, Cells, T) :- K is Cells // 4, tree(K, T).
build(mix, Cells, L) :- K is Cells // 26, mix_list(K, L).

% Two cells a pair.
int_list(0, []) :- !.
int_list(K, [K|T]) :-
    (   K mod 16 =:= 0
    ->  drop([K])
    ;   true
    ),
    K1 is K - 1,
    int_list(K1, T).

% Four cells a node t(L, K, R).
tree(0, nil) :- !.
tree(K, t(L, K, R)) :-
    K1 is K - 1,
    A is K1 // 2,
    B is K1 - A,
    tree(A, L),
    (   K mod 16 =:= 0
    ->  drop(t(nil, K, nil))
    ;   true
    ),
    tree(B, R).

% About 26 cells an element: the pair, e/4, a float box, a two-element
% list and an attributed variable with its attribute.
mix_list(0, []) :- !.
mix_list(K, [E|T]) :-
    element(K, E),
    (   K mod 16 =:= 0
    ->  element(K, G), drop(G)
    ;   true
    ),
    K1 is K - 1,
    mix_list(K1, T).

element(K, e(K, F, [K, x], V)) :-
    F is K * 0.5,
    put_attr(V, gc_pause, w(K)).

drop(_).

% The data is what was built.
check(list, [K|_]) :- integer(K).
check(tree, t(_, K, _)) :- integer(K).
check(mix, [e(K, F, [K, x], V)|_]) :- float(F), get_attr(V, gc_pause, w(K)).
