% Cyclic answers through the top level (no main/0; the queries are in
% toplevel_cyclic.in): each is shown finitely, by the name whose value a
% cycle comes back to, or by a name _S1, ... with a binding of its own.
