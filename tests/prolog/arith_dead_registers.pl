% Compiled arithmetic whose results need the heap to move or be collected:
% an operand that one instruction consumes is dead across its heap request,
% and a later instruction that keeps a higher register alive must not hand
% the stale word to the collector. Numbers of four and eight megabytes make
% the heap grow during the second instruction.

main :-
    A is 1 << (1 << 25), C is A * 3, X is msb(C),
    write(X), nl,
    B is 1 << (1 << 25) * (1 << (1 << 25)), Y is msb(B),
    write(Y), nl,
    D is (1 << (1 << 24)) + (1 << (1 << 24)) + 1, Z is msb(D),
    write(Z), nl.
