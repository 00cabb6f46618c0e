% The unknown flag decides what a call of an undefined predicate does:
% error raises an existence error, fail fails, warning prints a warning
% and fails. A dynamic predicate without clauses is not undefined.

:- dynamic(declared/1).

main :-
    try(fail, no_such(1)),
    try(warning, no_such(2)),
    try(warning, call(no_such_either)),
    try(error, no_such(3)),
    try(fail, declared(_)),
    try(error, declared(_)),
    set_prolog_flag(unknown, error).

try(Flag, Goal) :-
    set_prolog_flag(unknown, Flag),
    catch(( call(Goal) -> R = true ; R = false ), error(E, _), R = E),
    writeq(Flag-R), nl.
