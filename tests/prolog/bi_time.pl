% time/1 passes on its goal's answers, failure and exceptions (its report
% goes to user_error and is not compared).

main :- cases.

t(c(time(true), true)).
t(c(time(fail), fail)).
t(c(time(member(X, [a, b])), X, [a, b])).
t(c(catch(time(throw(oops)), oops, true), true)).
t(c(time(_), error(instantiation_error))).
