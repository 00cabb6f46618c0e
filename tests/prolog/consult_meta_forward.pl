% Calls of meta-predicates compiled before the callee was known to be one
% (imported later in the file, or declared after the call) still pass
% their goal arguments qualified with the caller's module.

main :-
    forall(member(Name, [imported, imported_nested, own_later, own_later_goal, run_time]),
           show(Name, fm_forward:forward_case(Name))),
    show(user_own_later, user_case(user_own_later)).

show(Name, G) :-
    writeq(Name), write(': '),
    (   catch(call(G, R), E, (print_message(error, E), fail)) -> writeq(R) ; write(failed) ),
    nl.

user_case(user_own_later, Q) :- user_qualified(there, Q).

:- use_module('fixtures/modules/fm_forward').

:- meta_predicate user_qualified(:, ?).
user_qualified(M:G, M-G).
