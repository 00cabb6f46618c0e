% Goals woken by the bindings of a condition (of an if-then-else or of a
% negation) run before the condition is taken as true: a woken goal that
% fails makes the condition fail. Each case runs twice, compiled (run/3)
% and as a called term (case/3); both must give the expected answer.

main :-
    (   case(Name, Goal, A, Want),
        copy_term(Goal-A, G1-A1),
        ( call(G1) -> Called = A1 ; Called = failed ),
        ( run(Name, 7, A2) -> Compiled = A2 ; Compiled = failed ),
        ( Called == Want, Compiled == Want -> R = ok ; R = wrong(Compiled, Called) ),
        write(Name), write(': '), writeq(R), nl,
        fail
    ;   true
    ).

case(neg_freeze_fails,      \+ (freeze(X, fail), X = 1), yes, yes).
case(neg_freeze_succeeds,   ( \+ (freeze(X, true), X = 1) -> A = yes ; A = no ), A, no).
case(ite_freeze_fails,      ( freeze(X, fail), X = 1 -> A = yes ; A = no ), A, no).
case(ite_freeze_succeeds,   ( freeze(X, true), X = 1 -> A = yes ; A = no ), A, yes).
case(ite_dif_equal,         ( dif(X, a), X = a -> A = yes ; A = no ), A, no).
case(ite_dif_different,     ( dif(X, a), X = b -> A = yes ; A = no ), A, yes).
case(neg_dif_unified,       \+ (dif(X, Y), X = Y), yes, yes).
case(neg_neg_dif,           ( \+ \+ (dif(X, a), X = a) -> A = yes ; A = no ), A, no).
case(bound_by_a_call,       ( freeze(X, fail), one(X) -> A = yes ; A = no ), A, no).
case(frozen_outside,        ( freeze(X, fail), ( X = 1 -> A = yes ; A = no ) ), A, no).
case(if_then_no_else,       ( ( freeze(X, fail), X = 1 -> A = yes ) ; A = none ), A, none).
case(woken_binds_for_then,  ( freeze(X, Y = woken), X = 1 -> A = Y ; A = no ), A, woken).
case(cut_in_condition,      ( freeze(X, fail), !, X = 1 -> A = yes ; A = no ), A, no).
case(wake_retries_condition, ( member(X, [1, 2, 3]), freeze(Y, X >= 2), Y = go -> A = X ; A = none ), A, 2).
case(live_registers,        ( K = 7, ( freeze(X, true), X = K -> A = got(K) ; A = no ) ), A, got(7)).
case(comparison_condition,  ( freeze(X, fail), X = 1, ( 1 < 2 -> A = yes ; A = no ) ; A = outer ), A, outer).

% The same bodies, compiled; the extra head arguments must survive the
% wake-up between the condition and the branch.
run(neg_freeze_fails, _, yes) :- \+ (freeze(X, fail), X = 1).
run(neg_freeze_succeeds, _, A) :- ( \+ (freeze(X, true), X = 1) -> A = yes ; A = no ).
run(ite_freeze_fails, _, A) :- ( freeze(X, fail), X = 1 -> A = yes ; A = no ).
run(ite_freeze_succeeds, _, A) :- ( freeze(X, true), X = 1 -> A = yes ; A = no ).
run(ite_dif_equal, _, A) :- ( dif(X, a), X = a -> A = yes ; A = no ).
run(ite_dif_different, _, A) :- ( dif(X, a), X = b -> A = yes ; A = no ).
run(neg_dif_unified, _, yes) :- \+ (dif(X, Y), X = Y).
run(neg_neg_dif, _, A) :- ( \+ \+ (dif(X, a), X = a) -> A = yes ; A = no ).
run(bound_by_a_call, _, A) :- ( freeze(X, fail), one(X) -> A = yes ; A = no ).
run(frozen_outside, _, A) :- freeze(X, fail), ( X = 1 -> A = yes ; A = no ).
run(if_then_no_else, _, A) :- ( ( freeze(X, fail), X = 1 -> A = yes ) ; A = none ).
run(woken_binds_for_then, _, A) :- ( freeze(X, Y = woken), X = 1 -> A = Y ; A = no ).
run(cut_in_condition, _, A) :- ( freeze(X, fail), !, X = 1 -> A = yes ; A = no ).
run(wake_retries_condition, _, A) :- ( member(X, [1, 2, 3]), freeze(Y, X >= 2), Y = go -> A = X ; A = none ).
run(comparison_condition, _, A) :- ( freeze(X, fail), X = 1, ( 1 < 2 -> A = yes ; A = no ) ; A = outer ).
run(live_registers, K, A) :- ( freeze(X, true), X = K -> A = got(K) ; A = no ).

one(1).
