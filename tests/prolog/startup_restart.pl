% A fatal error once aborts are enabled restarts the engine, which calls
% reboot/1 with 3 in place of boot/0; its success ends the run with 0. The
% fatal error: a code object whose counter count is wrong.
boot :- '$enable_abort', '$make_bytecode_object'(4, 1, [], _).
reboot(3) :- put(0'r), put(0'3), nl.
