% Association lists as AVL trees: t for the empty tree, t(K, V, B, L, R)
% for a node with key K, value V and subtrees L and R, B saying which of
% them is the higher: < (the right one), = (neither) or > (the left one).
% Keys are compared in the standard order of terms; every operation on a
% tree of n keys takes time in log n.

empty_assoc(t).

get_assoc(K, t(K0, V0, _, L, R), V) :-
    compare(O, K, K0),
    '$assoc_get'(O, K, V, V0, L, R).

'$assoc_get'(=, _, V, V, _, _).
'$assoc_get'(<, K, V, _, L, _) :- get_assoc(K, L, V).
'$assoc_get'(>, K, V, _, _, R) :- get_assoc(K, R, V).

put_assoc(K, A0, V, A) :- '$assoc_put'(A0, K, V, A, _).

% '$assoc_put'(T0, K, V, T, Grew): Grew is yes when T is higher than T0.
'$assoc_put'(t, K, V, t(K, V, =, t, t), yes).
'$assoc_put'(t(K0, V0, B, L, R), K, V, T, Grew) :-
    compare(O, K, K0),
    '$assoc_put'(O, K0, V0, B, L, R, K, V, T, Grew).

'$assoc_put'(=, K0, _, B, L, R, _, V, t(K0, V, B, L, R), no).
'$assoc_put'(<, K0, V0, B, L, R, K, V, T, Grew) :-
    '$assoc_put'(L, K, V, L1, LGrew),
    (   LGrew == yes -> '$assoc_left_grew'(B, K0, V0, L1, R, T, Grew)
    ;   T = t(K0, V0, B, L1, R), Grew = no
    ).
'$assoc_put'(>, K0, V0, B, L, R, K, V, T, Grew) :-
    '$assoc_put'(R, K, V, R1, RGrew),
    (   RGrew == yes -> '$assoc_right_grew'(B, K0, V0, L, R1, T, Grew)
    ;   T = t(K0, V0, B, L, R1), Grew = no
    ).

'$assoc_left_grew'(<, K, V, L, R, t(K, V, =, L, R), no).
'$assoc_left_grew'(=, K, V, L, R, t(K, V, >, L, R), yes).
'$assoc_left_grew'(>, K, V, t(LK, LV, LB, LL, LR), R, T, no) :-
    '$assoc_rotate_right'(LB, K, V, LK, LV, LL, LR, R, T).

'$assoc_right_grew'(>, K, V, L, R, t(K, V, =, L, R), no).
'$assoc_right_grew'(=, K, V, L, R, t(K, V, <, L, R), yes).
'$assoc_right_grew'(<, K, V, L, t(RK, RV, RB, RL, RR), T, no) :-
    '$assoc_rotate_left'(RB, K, V, L, RK, RV, RL, RR, T).

% The left subtree is two higher than R: one rotation when its own left
% subtree is the higher, two when its right one is.
'$assoc_rotate_right'(>, K, V, LK, LV, LL, LR, R, t(LK, LV, =, LL, t(K, V, =, LR, R))).
'$assoc_rotate_right'(<, K, V, LK, LV, LL, t(XK, XV, XB, XL, XR), R,
                      t(XK, XV, =, t(LK, LV, B1, LL, XL), t(K, V, B2, XR, R))) :-
    '$assoc_split_balance'(XB, B1, B2).

'$assoc_rotate_left'(<, K, V, L, RK, RV, RL, RR, t(RK, RV, =, t(K, V, =, L, RL), RR)).
'$assoc_rotate_left'(>, K, V, L, RK, RV, t(XK, XV, XB, XL, XR), RR,
                     t(XK, XV, =, t(K, V, B1, L, XL), t(RK, RV, B2, XR, RR))) :-
    '$assoc_split_balance'(XB, B1, B2).

% The balances of the two new subtrees when the middle node X goes up.
'$assoc_split_balance'(>, =, <).
'$assoc_split_balance'(=, =, =).
'$assoc_split_balance'(<, >, =).

% list_to_assoc/2 takes a list of K-V pairs with distinct keys.
list_to_assoc(L, A) :-
    '$must_be_list'(L, list_to_assoc/2, 1),
    '$assoc_from_pairs'(L, t, A, L).

'$assoc_from_pairs'([], A, A, _).
'$assoc_from_pairs'([P|Ps], A0, A, L) :-
    (   nonvar(P), P = K-V -> true
    ;   throw(error(type_error(pair, P), context(list_to_assoc/2, 1)))
    ),
    (   get_assoc(K, A0, _)
    ->  throw(error(domain_error(unique_key_pairs, L), context(list_to_assoc/2, 1)))
    ;   true
    ),
    put_assoc(K, A0, V, A1),
    '$assoc_from_pairs'(Ps, A1, A, L).

% The pairs, keys and values in the order of the keys.
assoc_to_list(A, L) :- '$assoc_pairs'(A, L, []).
assoc_to_keys(A, L) :- '$assoc_keys'(A, L, []).
assoc_to_values(A, L) :- '$assoc_values'(A, L, []).

'$assoc_pairs'(t, L, L).
'$assoc_pairs'(t(K, V, _, Left, Right), L0, L) :-
    '$assoc_pairs'(Left, L0, [K-V|L1]),
    '$assoc_pairs'(Right, L1, L).

'$assoc_keys'(t, L, L).
'$assoc_keys'(t(K, _, _, Left, Right), L0, L) :-
    '$assoc_keys'(Left, L0, [K|L1]),
    '$assoc_keys'(Right, L1, L).

'$assoc_values'(t, L, L).
'$assoc_values'(t(_, V, _, Left, Right), L0, L) :-
    '$assoc_values'(Left, L0, [V|L1]),
    '$assoc_values'(Right, L1, L).
