% Integer enumeration and successor arithmetic: between/3, succ/2, plus/3.

between(L, H, X) :- integer(X), integer(L), integer(H), !, L =< X, X =< H.
between(L, H, X) :-
    '$must_be_integer'(L, between/3, 1),
    '$between_limit'(H),
    '$may_be_integer'(X, between/3, 3),
    '$between'(L, H, X).

'$between_limit'(H) :- var(H), !,
    throw(error(instantiation_error, context(between/3, 2))).
'$between_limit'(H) :- integer(H), !.
'$between_limit'(inf) :- !.
'$between_limit'(infinite) :- !.
'$between_limit'(H) :-
    throw(error(type_error(integer, H), context(between/3, 2))).

% '$between'(L, H, X) without checks; H may be inf or infinite.
'$between'(L, H, X) :- integer(X), !, X >= L, '$below_limit'(X, H).
'$between'(L, H, X) :- integer(H), !, '$between_upto'(L, H, X).
'$between'(L, _, X) :- '$between_up'(L, X).

% The last value leaves no choicepoint.
'$between_upto'(L, H, X) :- L < H, !, ( X = L ; L1 is L + 1, '$between_upto'(L1, H, X) ).
'$between_upto'(L, L, L).

'$between_up'(L, X) :- ( X = L ; L1 is L + 1, '$between_up'(L1, X) ).

'$below_limit'(_, inf) :- !.
'$below_limit'(_, infinite) :- !.
'$below_limit'(X, H) :- X =< H.

% The first clauses take the common modes with no call; the checks of the
% last one decide everything else.
succ(X, Y) :- integer(X), X >= 0, var(Y), !, Y is X + 1.
succ(X, Y) :- var(X), integer(Y), Y > 0, !, X is Y - 1.
succ(X, Y) :-
    '$may_be_natural'(X, succ/2, 1),
    '$may_be_natural'(Y, succ/2, 2),
    '$succ'(X, Y).

'$succ'(X, Y) :- integer(X), !, Y is X + 1.
'$succ'(X, Y) :- integer(Y), !, Y > 0, X is Y - 1.
'$succ'(_, _) :-
    throw(error(instantiation_error, context(succ/2, 1))).

plus(X, Y, Z) :- integer(X), integer(Y), var(Z), !, Z is X + Y.
plus(X, Y, Z) :-
    '$may_be_integer'(X, plus/3, 1),
    '$may_be_integer'(Y, plus/3, 2),
    '$may_be_integer'(Z, plus/3, 3),
    '$plus'(X, Y, Z).

'$plus'(X, Y, Z) :- integer(X), integer(Y), !, Z is X + Y.
'$plus'(X, Y, Z) :- integer(X), integer(Z), !, Y is Z - X.
'$plus'(X, Y, Z) :- integer(Y), integer(Z), !, X is Z - Y.
'$plus'(_, _, _) :-
    throw(error(instantiation_error, context(plus/3, 1))).
