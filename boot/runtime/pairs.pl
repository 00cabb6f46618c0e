% Key-value pairs K-V, as keysort/2 takes them.

% Clauses are indexed on their first argument only: when the pairs are not
% given, the walk goes down a list that is, so that building pairs leaves
% no choicepoint.
pairs_keys_values(Ps, Ks, Vs) :-
    (   nonvar(Ps)
    ->  '$pairs_keys_values'(Ps, Ks, Vs)
    ;   nonvar(Ks)
    ->  '$pairs_from_keys'(Ks, Vs, Ps)
    ;   nonvar(Vs)
    ->  '$pairs_from_values'(Vs, Ks, Ps)
    ;   '$pairs_keys_values'(Ps, Ks, Vs)
    ).

'$pairs_keys_values'([], [], []).
'$pairs_keys_values'([K-V|Ps], [K|Ks], [V|Vs]) :- '$pairs_keys_values'(Ps, Ks, Vs).

'$pairs_from_keys'([], [], []).
'$pairs_from_keys'([K|Ks], [V|Vs], [K-V|Ps]) :- '$pairs_from_keys'(Ks, Vs, Ps).

'$pairs_from_values'([], [], []).
'$pairs_from_values'([V|Vs], [K|Ks], [K-V|Ps]) :- '$pairs_from_values'(Vs, Ks, Ps).

pairs_keys(Ps, Ks) :-
    (   var(Ps), nonvar(Ks)
    ->  '$pairs_from_keys'(Ks, Ps)
    ;   '$pairs_keys'(Ps, Ks)
    ).

'$pairs_from_keys'([], []).
'$pairs_from_keys'([K|Ks], [K-_|Ps]) :- '$pairs_from_keys'(Ks, Ps).

'$pairs_keys'([], []).
'$pairs_keys'([K-_|Ps], [K|Ks]) :- '$pairs_keys'(Ps, Ks).

pairs_values(Ps, Vs) :-
    (   var(Ps), nonvar(Vs)
    ->  '$pairs_from_values'(Vs, Ps)
    ;   '$pairs_values'(Ps, Vs)
    ).

'$pairs_from_values'([], []).
'$pairs_from_values'([V|Vs], [_-V|Ps]) :- '$pairs_from_values'(Vs, Ps).

'$pairs_values'([], []).
'$pairs_values'([_-V|Ps], [V|Vs]) :- '$pairs_values'(Ps, Vs).
