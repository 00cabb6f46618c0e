% A deterministic loop of 100 million iterations that builds a term and
% drops it at each one: the collector must keep the heap at the size of
% what is live, a few megabytes, however long the loop runs. While no
% collection happens (no collector) it says so and stops after a million.

main :-
    loop(1000000),
    (   catch('$gc_usage'([Collections|_]), _, fail), Collections > 0
    ->  loop(99000000),
        '$termheap_usage'([Used, Free]),
        Size is Used + Free,
        (   Size =< 8388608 -> write(ok) ; write(heap_size(Size)) ), nl
    ;   write('skipped: no collections'), nl
    ).

loop(0) :- !.
loop(N) :-
    T = f(N, [N, x, y], g(N, h(N))),
    use(T),
    N1 is N - 1,
    loop(N1).

use(f(_, [_|_], g(_, _))).
