% Ending the process: halt/0,1 flush the standard output streams and exit
% with the status modulo 256.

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
