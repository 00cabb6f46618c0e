% The debugger through the top level (no main/0; the queries and the
% answers at the ports are in debugger_toplevel.in): a traced query shows
% a compiled predicate as one step; spied, each of its recursive calls is
% a box; abort at a port restarts the top level.
nat(0).
nat(s(X)) :- nat(X).
