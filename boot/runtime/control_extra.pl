% repeat/0, halt/0,1 and \+/1 as a predicate for goals called as terms.

repeat.
repeat :- repeat.

halt :- halt(0).

halt(Status) :- var(Status), !,
    throw(error(instantiation_error, context(halt/1, 1))).
halt(Status) :- \+ integer(Status), !,
    throw(error(type_error(integer, Status), context(halt/1, 1))).
halt(Status) :-
    catch(flush_output(user_output), _, true),
    catch(flush_output(user_error), _, true),
    Code is Status /\ 255,
    '$unix_exit'(Code).

\+ G :- \+ call(G).
