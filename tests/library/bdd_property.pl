% The properties of library(bdd) over 300 random formulas of a fixed seed
% (bench/bdd/run_properties.sh runs many more).
:- ensure_loaded(bdd_properties).

main :- run(20261217, 300).
