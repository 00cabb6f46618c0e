% boot/0 that succeeds: exit status 0.
boot :- put(0'o), put(0'k), nl.
