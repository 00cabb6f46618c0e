% A module sees the predicates of user where it defines none itself, at
% the time of the call; the warnings of importing name the file and line
% of the directive or clause.
main :-
    use_module('fixtures/modules/fm_lookup'),
    show(ask_user(_)),
    consult('fixtures/modules/user_lookup'),
    forall(lookup_case(G), show(G)),
    consult('fixtures/modules/import_warnings'),
    show(p(_)), show(r(_)), show(u(_)).

lookup_case(ask_user(_)).
lookup_case(ask_missing).
lookup_case(ask_twice).
lookup_case(ask_dynamic).
lookup_case(ask_private(_)).
lookup_case(fm_lookup:local).
lookup_case(fm_lookup:user_answer(_)).

show(G) :-
    (   catch(G, error(E, C), (writeq(E-C), nl, fail)) -> writeq(G) ; write(failed) ),
    nl.
