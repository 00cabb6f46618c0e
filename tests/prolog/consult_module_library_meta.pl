% The library's meta-predicates called from a consulted module with that
% module's own closures: each case runs its closures in the module.
:- use_module('fixtures/modules/fm_closures').

main :-
    closure_names(Names),
    forall(member(Name, Names), show(Name)).

show(Name) :-
    writeq(Name), write(': '),
    (   catch(closure_case(Name, R), E, (print_message(error, E), fail)) -> writeq(R)
    ;   write(failed)
    ),
    nl.
