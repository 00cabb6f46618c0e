% Tables of cases for the built-in tests (bi_*.pl), compiled together with
% each of them. A test's main/0 calls cases/0, which runs every case t(C)
% of the test, C being one of
%   c(Goal, true)       Goal succeeds
%   c(Goal, fail)       Goal fails
%   c(Goal, error(F))   Goal throws error(F', _) with F' a variant of F
%   c(Goal, T, Ts)      the solutions of Goal, as instances of T, are
%                       variants of the elements of Ts, in order
% and prints a FAIL line for every case that does not hold, then done.
% Solutions are counted in a data slot of module '$cases', which keeps
% its value across backtracking.

cases :-
    '$make_lightweight_module'('$cases', _, 1),
    '$init_module_data'('$cases', _, [count(0), bad(none)]),
    (   t(C), run_case(C), fail
    ;   write(done), nl
    ).

run_case(C) :- case_holds(C), !.
run_case(C) :- write('FAIL '), writeq(C), nl.

case_holds(c(G, true)) :- catch(G, _, fail), !.
case_holds(c(G, fail)) :- \+ catch(G, _, true).
case_holds(c(G, error(F))) :-
    catch((G, Ball = none), B, Ball = B),
    nonvar(Ball), Ball = error(F1, _),
    variant(F1, F).
case_holds(c(G, T, Ts)) :-
    '$set_module_data'('$cases', count, 0),
    '$set_module_data'('$cases', bad, none),
    (   catch(G, _, note_bad(error)),
        '$get_module_data'('$cases', count, K),
        K1 is K + 1,
        '$set_module_data'('$cases', count, K1),
        \+ nth_variant(K, Ts, T),
        note_bad(answer),
        fail
    ;   true
    ),
    '$get_module_data'('$cases', bad, none),
    '$get_module_data'('$cases', count, N),
    length(Ts, N).

note_bad(Why) :- '$set_module_data'('$cases', bad, Why).

nth_variant(0, [X|_], T) :- !, variant(X, T).
nth_variant(K, [_|Xs], T) :- K1 is K - 1, nth_variant(K1, Xs, T).

% The answers of G after which no choicepoint is left.
last_answer(G) :- '$metachoice'(B0), G, '$metachoice'(B1), B0 == B1.

% A and B are equal up to the renaming of their variables.
variant(A, B) :-
    \+ \+ ( term_variables(A, VA), term_variables(B, VB),
            number_vars(VA, 0, N), number_vars(VB, 0, N),
            A == B ).

number_vars([], N, N).
number_vars(['$VAR'(N0)|Vs], N0, N) :- N1 is N0 + 1, number_vars(Vs, N1, N).
