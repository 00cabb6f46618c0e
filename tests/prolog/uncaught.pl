% An exception that nothing catches is shown and ends the run as uncaught.

main :- write(before), nl, p(X), write(not_reached(X)), nl.
p(X) :- X = 1, throw(oops(X, [a])).
