% Predicates that the bytecode test enters at run time: their item lists
% are computed when the test is built.

% Naive reverse.
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
nrev([], []).
nrev([H|T], R) :- nrev(T, RT), app(RT, [H], R).

% Cuts: a neck cut, a cut after a call, cuts in if-then-else branches.
max(X, Y, X) :- X >= Y, !.
max(_, Y, Y).
first(X, L) :- member(X, L), !.
sign(X, S) :- ( X > 0 -> S = pos ; X < 0 -> S = neg ; S = zero ).
pick(X, L) :- ( member(X, L), X > 2, ! ; X = none ).

% Arithmetic with small integers, floats and large integers.
len([], 0).
len([_|T], N) :- len(T, N0), N is N0 + 1.
fact(0, 1) :- !.
fact(N, F) :- N1 is N - 1, fact(N1, F1), F is N * F1.
area(R, A) :- A is 3.5 * R * R.
shifted(X, Y) :- Y is X + 123456789012345678901234567890.
mixed(X, Y, Z) :- Z is X * Y + (X - Y) * 2.

% An indexed first argument: atoms, numbers, large numbers, lists,
% structures and a catch-all clause.
kind(red, colour).
kind(green, colour).
kind(7, number).
kind(2.5, float).
kind(123456789012345678901234567890, large).
kind([_|_], list).
kind(f(_, _), pair).
kind(g(1.5, 99999999999), boxed).
kind([], nil).
kind(_, anything).

% Permanent and unsafe variables across calls.
relay(X, Z) :- make(X, Y), wrap(Y, W), join(X, W, Z).
make(X, m(X)).
wrap(Y, w(Y)).
join(X, W, j(X, W)).

% A term large enough to need a heap check.
digits(140, [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65,66,67,68,69,70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100,101,102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120,121,122,123,124,125,126,127,128,129,130,131,132,133,134,135,136,137,138,139]).
