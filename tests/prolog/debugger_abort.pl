% An abort that no catcher takes ends the run as an uncaught exception,
% reported as an aborted execution, without exception ports on the way
% out of the boxes it passes (the answer is in debugger_abort.in).
main :-
    trace,
    call(outer),
    write(not_reached), nl.

outer :- call(inner).

inner.
