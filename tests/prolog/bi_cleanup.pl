% setup_call_cleanup/3 and call_cleanup/2: the cleanup runs once, when
% the goal exits deterministically, fails, raises an exception or, after a
% nondeterministic exit, when backtracking passes the call; it runs at the
% time shown by the order of the log.

:- dynamic(log/1).

main :- cases.

note(X) :- assertz(log(X)).

% The goal, then the log it left, which is cleared.
logged(G, L) :-
    retractall(log(_)),
    ( catch(G, E, ( note(caught(E)) )) -> true ; note(failed) ),
    findall(X, log(X), L),
    retractall(log(_)).

t(c(logged(setup_call_cleanup(note(setup), note(goal), note(cleanup)), L), L,
    [[setup, goal, cleanup]])).
t(c(logged((setup_call_cleanup(true, fail, note(cleanup))), L), L, [[cleanup, failed]])).
t(c(logged(setup_call_cleanup(true, throw(oops), note(cleanup)), L), L, [[cleanup, caught(oops)]])).
% A nondeterministic exit keeps the cleanup until the last answer, which
% member/2 gives deterministically.
t(c(logged((setup_call_cleanup(true, member(X, [1, 2]), note(cleanup)), note(X), fail), L), L,
    [[1, cleanup, 2, failed]])).
t(c(logged((setup_call_cleanup(true, (X = 1 ; X = 2 ; fail), note(cleanup)), note(X), fail), L), L,
    [[1, 2, cleanup, failed]])).
t(c(logged((setup_call_cleanup(true, (X = 1 ; X = 2 ; fail), note(cleanup)), note(X), X == 2), L), L,
    [[1, 2]])).
% After a cut, backtracking past the call runs it.
t(c(logged(((setup_call_cleanup(true, member(_, [1, 2]), note(cleanup)), !, note(cut)), fail), L),
    L, [[cut, cleanup, failed]])).
% A cleanup's failure is ignored; its exception is passed on unless the
% goal raised one.
t(c(logged(setup_call_cleanup(true, fail, fail), L), L, [[failed]])).
t(c(logged(setup_call_cleanup(true, true, fail), L), L, [[]])).
t(c(logged(setup_call_cleanup(true, throw(a), throw(b)), L), L, [[caught(a)]])).
t(c(logged(setup_call_cleanup(true, true, throw(b)), L), L, [[caught(b)]])).
t(c(logged(setup_call_cleanup(true, fail, throw(b)), L), L, [[caught(b)]])).
t(c(setup_call_cleanup(true, X = 1, true), X, [1])).
% The setup runs once, as once/1 would, and outside the protection.
t(c(logged(setup_call_cleanup(member(X, [a, b]), note(X), note(cleanup)), L), L, [[a, cleanup]])).
t(c(logged(setup_call_cleanup(fail, true, note(cleanup)), L), L, [[failed]])).
t(c(call_cleanup(member(X, [a, b]), true), X, [a, b])).
t(c(logged(call_cleanup(note(goal), note(cleanup)), L), L, [[goal, cleanup]])).
t(c(setup_call_cleanup(true, _, true), error(instantiation_error))).
