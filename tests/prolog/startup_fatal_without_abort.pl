% A fatal error before aborts are enabled ends the process with 255.
boot :- grow([]).
grow(L) :- grow([x|L]).
reboot(_) :- put(0'r), nl.
