% The ports of traced calls, every port leashed and every answer a creep
% (debugger_ports.in): the recursion of a dynamic predicate, depth by
% depth; redo ports when a later goal fails back into one that left
% choicepoints, and a '?' on such an exit; the fail ports of a call that
% finds no clause, passed up through the boxes of its ancestors. Built-ins
% are one step.
:- dynamic nat/1, mem/2.

main :-
    assertz(nat(0)),
    assertz((nat(s(X)) :- nat(X))),
    assertz(mem(X, [X|_])),
    assertz((mem(X, [_|T]) :- mem(X, T))),
    trace,
    user:nat(s(s(0))),
    (   user:mem(b, [a,b,b]), fail ; true ),
    (   user:nat(s(a)) -> true ; true ),
    notrace,
    write(done), nl.
