% Applying a closure to the elements of lists: maplist/2..7, foldl/4..6,
% include/3, exclude/3 and partition/4. The closure is called with the
% elements added as its last arguments, by '$meta_call'/N, which call/N
% runs (one call less an element); the list comes first in the helpers,
% so that indexing on it leaves no choicepoint at the end.

:- meta_predicate
    maplist(1, ?), maplist(2, ?, ?), maplist(3, ?, ?, ?), maplist(4, ?, ?, ?, ?),
    maplist(5, ?, ?, ?, ?, ?), maplist(6, ?, ?, ?, ?, ?, ?),
    foldl(3, ?, ?, ?), foldl(4, ?, ?, ?, ?), foldl(5, ?, ?, ?, ?, ?),
    include(1, ?, ?), exclude(1, ?, ?), partition(1, ?, ?, ?).

maplist(G, L) :- '$apply_map'(L, G).
maplist(G, L1, L2) :- '$apply_map'(L1, L2, G).
maplist(G, L1, L2, L3) :- '$apply_map'(L1, L2, L3, G).
maplist(G, L1, L2, L3, L4) :- '$apply_map'(L1, L2, L3, L4, G).
maplist(G, L1, L2, L3, L4, L5) :- '$apply_map'(L1, L2, L3, L4, L5, G).
maplist(G, L1, L2, L3, L4, L5, L6) :- '$apply_map'(L1, L2, L3, L4, L5, L6, G).

'$apply_map'([], _).
'$apply_map'([A|As], G) :- '$meta_call'(G, A), '$apply_map'(As, G).

'$apply_map'([], [], _).
'$apply_map'([A|As], [B|Bs], G) :- '$meta_call'(G, A, B), '$apply_map'(As, Bs, G).

'$apply_map'([], [], [], _).
'$apply_map'([A|As], [B|Bs], [C|Cs], G) :- '$meta_call'(G, A, B, C), '$apply_map'(As, Bs, Cs, G).

'$apply_map'([], [], [], [], _).
'$apply_map'([A|As], [B|Bs], [C|Cs], [D|Ds], G) :-
    '$meta_call'(G, A, B, C, D),
    '$apply_map'(As, Bs, Cs, Ds, G).

'$apply_map'([], [], [], [], [], _).
'$apply_map'([A|As], [B|Bs], [C|Cs], [D|Ds], [E|Es], G) :-
    '$meta_call'(G, A, B, C, D, E),
    '$apply_map'(As, Bs, Cs, Ds, Es, G).

'$apply_map'([], [], [], [], [], [], _).
'$apply_map'([A|As], [B|Bs], [C|Cs], [D|Ds], [E|Es], [F|Fs], G) :-
    '$meta_call'(G, A, B, C, D, E, F),
    '$apply_map'(As, Bs, Cs, Ds, Es, Fs, G).

foldl(G, L, V0, V) :- '$apply_fold'(L, G, V0, V).
foldl(G, L1, L2, V0, V) :- '$apply_fold'(L1, L2, G, V0, V).
foldl(G, L1, L2, L3, V0, V) :- '$apply_fold'(L1, L2, L3, G, V0, V).

'$apply_fold'([], _, V, V).
'$apply_fold'([A|As], G, V0, V) :- '$meta_call'(G, A, V0, V1), '$apply_fold'(As, G, V1, V).

'$apply_fold'([], [], _, V, V).
'$apply_fold'([A|As], [B|Bs], G, V0, V) :-
    '$meta_call'(G, A, B, V0, V1),
    '$apply_fold'(As, Bs, G, V1, V).

'$apply_fold'([], [], [], _, V, V).
'$apply_fold'([A|As], [B|Bs], [C|Cs], G, V0, V) :-
    '$meta_call'(G, A, B, C, V0, V1),
    '$apply_fold'(As, Bs, Cs, G, V1, V).

% The elements for which the closure succeeds; it is called once for each,
% as the condition of an if-then-else, so its first answer's bindings stay.
include(G, L, In) :- '$apply_partition'(L, G, In, _).
exclude(G, L, Out) :- '$apply_partition'(L, G, _, Out).
partition(G, L, In, Out) :- '$apply_partition'(L, G, In, Out).

'$apply_partition'([], _, [], []).
'$apply_partition'([X|Xs], G, In, Out) :-
    (   '$meta_call'(G, X) -> In = [X|In1], Out = Out1
    ;   In = In1, Out = [X|Out1]
    ),
    '$apply_partition'(Xs, G, In1, Out1).
