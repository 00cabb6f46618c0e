% Global variables and flags, kept in the blackboards of modules of their
% own. nb_setval/2 stores a copy of the value that backtracking keeps;
% b_setval/2 sets one that backtracking takes back, with an undo goal
% that puts the old value (or none) back; both get a copy of the value
% with nb_getval/2 and b_getval/2. flag/3 keeps a number per key.

nb_setval(K, V) :-
    '$global_key'(K, nb_setval/2),
    '$bb_put'('$global_variables', K, V).

b_setval(K, V) :-
    '$global_key'(K, b_setval/2),
    (   '$bb_get'('$global_variables', K, Old)
    ->  '$undo'('$bb_put'('$global_variables', K, Old))
    ;   '$undo'('$bb_delete'('$global_variables', K, _))
    ),
    '$bb_put'('$global_variables', K, V).

nb_getval(K, V) :- atom(K), '$bb_get'('$global_variables', K, V0), !, V = V0.
nb_getval(K, V) :- '$global_get'(K, V, nb_getval/2).
b_getval(K, V) :- atom(K), '$bb_get'('$global_variables', K, V0), !, V = V0.
b_getval(K, V) :- '$global_get'(K, V, b_getval/2).

'$global_get'(K, V, PI) :-
    '$global_key'(K, PI),
    (   '$bb_get'('$global_variables', K, V0) -> V = V0
    ;   throw(error(existence_error(variable, K), context(PI, 1)))
    ).

'$global_key'(K, PI) :- var(K), !, throw(error(instantiation_error, context(PI, 1))).
'$global_key'(K, _) :- atom(K), !.
'$global_key'(K, PI) :- throw(error(type_error(atom, K), context(PI, 1))).

% flag(Key, Old, New): Old is the key's value (0 at first), and the value
% of the expression New becomes its new one.
flag(K, Old, New) :-
    '$global_flag_key'(K),
    (   '$bb_get'('$global_flags', K, V) -> true ; V = 0 ),
    Old = V,
    V1 is New,
    '$bb_put'('$global_flags', K, V1).

'$global_flag_key'(K) :- var(K), !, throw(error(instantiation_error, context(flag/3, 1))).
'$global_flag_key'(K) :- atom(K), !.
'$global_flag_key'(K) :- integer(K), !.
'$global_flag_key'(K) :- throw(error(type_error(key, K), context(flag/3, 1))).
