% Last-call optimisation and first-argument indexing.

main :-
    % A million calls in a last-call recursion that keeps an environment
    % use as much local stack at the bottom as ten calls do.
    depth_usage(10, U10),
    depth_usage(1000000, U1M),
    check(lco_constant_local_stack, U10 =:= U1M),
    % The same through an if-then-else in the recursive clause.
    loop_ite(1000000, 0, S),
    check(lco_through_if_then_else, S =:= 1000000),
    % Deterministic list recursion over a long list builds no choicepoints.
    numlist_(1, 200000, L),
    '$metachoice'(B0), len(L, 0, N), '$metachoice'(B1),
    check(list_recursion_length, N =:= 200000),
    check(list_recursion_deterministic, B0 == B1),
    % Clauses whose first arguments differ leave no choicepoint.
    indexing_cases.

% The local stack that a recursion of depth N uses below its caller.
depth_usage(N, D) :-
    '$envstack_usage'([U0|_]),
    count_down(N, U),
    D is U - U0.

count_down(0, U) :- !, '$envstack_usage'([U|_]).
count_down(N, U) :- N1 is N - 1, step, count_down(N1, U).
step.

loop_ite(N, S0, S) :-
    (   N =:= 0 -> S = S0
    ;   N1 is N - 1, S1 is S0 + 1, loop_ite(N1, S1, S)
    ).

numlist_(L, H, []) :- L > H, !.
numlist_(L, H, [L|T]) :- L1 is L + 1, numlist_(L1, H, T).

len([], N, N).
len([_|T], N0, N) :- N1 is N0 + 1, len(T, N1, N).

colour(red, 1).
colour(green, 2).
colour(blue, 3).
colour(7, seven).
colour(f(x), fx).
colour([a], list).
colour(2.5, float).
colour(123456789012345678901234567890, big).

indexing_cases :-
    no_choicepoint(colour(red, _)),
    no_choicepoint(colour(blue, _)),
    no_choicepoint(colour(7, _)),
    no_choicepoint(colour(f(_), _)),
    no_choicepoint(colour([_], _)),
    no_choicepoint(colour(2.5, _)),
    no_choicepoint(colour(123456789012345678901234567890, _)),
    no_choicepoint(len([], 0, _)),
    no_choicepoint(len([a], 0, _)),
    % An unbound first argument tries every clause.
    '$metachoice'(B0), colour(_, V), '$metachoice'(B1), !,
    check(unbound_first_argument_leaves_choicepoint, (B0 \== B1, V == 1)).

no_choicepoint(G) :-
    '$metachoice'(B0), G, '$metachoice'(B1),
    check(G, B0 == B1).

check(_, G) :- G, !.
check(Name, _) :- write(failed(Name)), nl, fail.
