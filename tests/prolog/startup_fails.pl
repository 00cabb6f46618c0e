% boot/0 that fails: exit status 255.
boot :- put(0'x), nl, fail.
