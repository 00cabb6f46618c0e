% A fatal error once aborts are enabled restarts the engine, which calls
% reboot/1 with 3 in place of boot/0; its success ends the run with 0.
boot :- '$enable_abort', grow([]).
grow(L) :- grow([x|L]).
reboot(3) :- put(0'r), put(0'3), nl.
