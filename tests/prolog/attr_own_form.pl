% An attribute module that keeps an attribute of its own form (not the
% library's '$attr'/2) has its own unify hook called, with the whole
% attribute term, when the variable is bound: to a value, to another such
% variable, and oldest binding first; a mask of 0 is no attribute.

main :-
    '$save_attribute_info'(user),
    range(X, 1, 5),
    test(value_inside, (X = 3, next, X == 3)),
    range(Y, 1, 5),
    test(value_outside_refused, \+ (Y = 9, next)),
    range(P, 1, 5), range(Q, 4, 8),
    test(two_meet, (P = Q, next, '$get_attributes'(Q, range(_, Lo, Hi), _), Lo-Hi == 4-5)),
    range(R, 1, 2), range(S, 3, 4),
    test(two_disjoint_refused, \+ (R = S, next)),
    range(T, 1, 5), range(U, 1, 5), retractall(hooked(_)),
    f(T, U) = f(2, 4), next,
    test(hook_order, findall(V, hooked(V), [2, 4])),
    '$put_cva'(Z, '[]'(range(0, 1, 1)), []),
    test(mask_zero_is_no_attribute, (Z = 7, next)).

:- dynamic(hooked/1).
next.

range(V, Lo, Hi) :- '$put_attributes'(V, range(1, Lo, Hi)).

attr_unify_hook(range(1, Lo, Hi), Other) :- assertz(hooked(Other)), range_unify(Other, Lo, Hi).

range_unify(Other, Lo, Hi) :- var(Other), !,
    '$get_attributes'(Other, range(_, Lo2, Hi2), _),
    L is max(Lo, Lo2), H is min(Hi, Hi2), L =< H,
    range(Other, L, H).
range_unify(Other, Lo, Hi) :- integer(Other), Other >= Lo, Other =< Hi.

show(Name, T) :- write(Name), put(0':), put(0' ), writeq(T), nl.
test(Name, G) :- ( call(G) -> R = ok ; R = failed ), show(Name, R).
