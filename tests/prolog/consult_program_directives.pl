% The directives of a program compiled ahead of time run when it starts,
% in order, as they do when it is consulted: goals, declarations, loading
% a module; initialization goals after the other directives; a directive
% that fails or raises an error is reported and the others run. The
% messages name the directive's file and line, also those that a
% directive prints itself and those of an initialization goal.
:- write(first_directive), nl.
:- initialization((write(init_one), nl)).
:- assertz(counted(1)), assertz(counted(2)).
:- use_module('fixtures/modules/fm_c').
:- fail.
:- atom_length(_, _).
:- initialization(later_defined).
:- forall(counted(X), (write(counted(X)), nl)).
:- dynamic(counted/1).
:- print_message(warning, format('the directive warns: ~w', [here])).
:- set_prolog_flag(unknown, warning), \+ no_such_goal, set_prolog_flag(unknown, error).
:- initialization(fail).

later_defined :- s(X), write(later_defined(X)), nl.

main :- findall(X, counted(X), L), write(main(L)), nl.
