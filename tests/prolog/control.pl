% Cut inside disjunctions and if-then-else, cut through call/1, negation,
% call/N and once/1.

main :-
    show(cut_in_disjunction, t1),
    show(cut_in_then_branch, t2),
    show(cut_local_to_condition, t3),
    show(cut_through_call, t4),
    show(cut_in_called_disjunction, t5),
    show(called_if_then_else, t6),
    show(negation, t7),
    show(call_n, t8),
    show(once, t9),
    show(cut_in_called_condition, t10),
    show(cut_in_called_negation, t11).

% Every solution of G(X), in order.
show(Name, G) :-
    write(Name), put(0':),
    (   call(G, X), put(0' ), write(X), fail
    ;   nl
    ).

t1(X) :- ( member(X, [a,b,c]), X == b, ! ; X = d ).
t1(e).
t2(X) :- ( member(X, [1,2,3]) -> ! ; true ).
t2(9).
t3(X) :- ( (member(X, [1,2,3]), !, X > 1) -> true ; X = none ).
t3(last).
t4(X) :- call((member(X, [p,q,r]), !)).
t4(s).
t5(X) :- call((member(X, [1,2]) ; X = 3)), X > 1.
t5(4).
t6(X) :- G = (member(Y, [1,2,3]), Y > 1 -> X = Y ; X = no), call(G).
t6(end).
t7(X) :- member(X, [1,2,3,4]), \+ X = 2, call(\+ X = 3).
t8(X) :- call(member, X, [m, n]).
t8(X) :- call(append([u]), [v], X).
t9(X) :- once(member(X, [o1, o2])).
t9(o3).
t10(X) :- G = ((member(X, [1,2,3]), !, X > 1) -> true ; X = none), call(G).
t11(X) :- member(X, [1,2,3]), call(\+ (member(Y, [1,2]), !, Y =:= X)).
