% One write names each variable once, even when a collection runs in the
% middle of it and slides the variable's cell: portray/1 below fills the
% heap between the occurrences of X and Y, and the garbage made before
% the term lies below them. The text of a variable depends on its
% address, so the terms go to a file and only their shape is checked.

:- dynamic(portray/1).
portray(busy) :- churn(20000, _), write(busy).

churn(0, []) :- !.
churn(N, [f(N, _)|T]) :- N1 is N - 1, churn(N1, T).

main :-
    churn(100000, _),
    T = f(X, busy, g(X, Y), busy, [Y, X]),
    open('write_names_gc.tmp', write, S),
    current_output(Old),
    set_output(S),
    print(T), write('.'), nl,
    write_term(T, [portray(true), max_depth(10)]), write('.'), nl,
    set_output(Old),
    close(S),
    open('write_names_gc.tmp', read, R),
    read(R, T1), read(R, T2),
    close(R),
    shape(print, T1),
    shape(max_depth, T2).

shape(How, f(A, busy, g(A1, B), busy, [B1, A2])) :-
    var(A), var(B), A \== B, A == A1, A == A2, B == B1, !,
    write(How-ok), nl.
shape(How, T) :- write(How-wrong(T)), nl.
