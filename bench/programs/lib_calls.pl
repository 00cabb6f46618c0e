% Calls of the library's list predicates from a program's loop:
% memberchk/2, nth1/3, last/2 and sum_list/2 on short lists, so that the
% time goes into reaching the library's code more than into running it.

bench(N) :- loop(N), calls(S), S =:= 6.

loop(0) :- !.
loop(N) :-
    ( calls(_), fail ; true ),
    N1 is N - 1,
    loop(N1).

calls(S) :-
    memberchk(c, [a, b, c]),
    nth1(2, [x, y, z], y),
    last([1, 2, 3], 3),
    sum_list([1, 2, 3], S).
