% A fatal error before aborts are enabled ends the process with 255.
boot :- '$make_bytecode_object'(4, 1, [], _).
reboot(_) :- put(0'r), nl.
