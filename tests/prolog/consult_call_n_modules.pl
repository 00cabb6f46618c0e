% call/N across modules: goals that a module builds run there (its own
% predicates, the library's, user's as its fallback), and module-qualified
% goals from user run in the module they name, with the meta arguments of
% a meta-predicate qualified by that module.

:- use_module('fixtures/modules/fm_calls').

main :-
    calls_names(Names),
    forall(member(Name, Names), show(Name, calls_case(Name))),
    show(user_qualified_private, call(fm_calls:twice, 4)),
    show(user_maplist_qualified, maplist(fm_calls:twice, [1, 2])),
    show(user_meta_qualified, call(fm_calls:apply_to(where))),
    show(user_meta_closure, call(fm_calls:apply_to, where)),
    show(user_own, call(where)),
    show(user_undefined_in_module, undefined_in_module).

show(Name, G) :-
    writeq(Name), write(': '),
    (   catch(call(G, R), error(E, _), ( R = error(E) )) -> writeq(R) ; write(failed) ),
    nl.

where(user).
user_only(from_user).

undefined_in_module(E) :- catch(call(fm_calls:no_such_pred, 1), error(E, _), true).
