% assert, retract, clause, abolish and clause references as a program sees
% them: clause order, the logical update view, keyed calls, references
% that went stale, and the errors of static and malformed clauses.

main :-
    assertz(p(1)), assertz(p(2)), asserta(p(0)),
    test(clause_order, findall(X, p(X), [0, 1, 2])),
    test(asserted_during_a_call_not_seen,
         findall(X, (p(X), Y is X + 10, assertz(p(Y))), [0, 1, 2])),
    test(seen_by_the_next_call, findall(X, p(X), [0, 1, 2, 10, 11, 12])),
    test(retracted_during_a_call_still_seen,
         findall(X, (p(X), once(retract(p(_)))), [0, 1, 2, 10, 11, 12])),
    test(all_retracted, \+ p(_)),
    assertz((r(X) :- X > 1, s(X))), assertz(s(5)),
    test(rule_runs, r(5)),
    test(rule_fails, \+ r(1)),
    test(clause_body, (clause(r(A), B), B == (A > 1, s(A)))),
    test(retract_rule, (retract((r(_) :- C)), C = (_ > 1, _))),
    test(rule_gone, \+ clause(r(_), _)),
    assertz((cut(X) :- member(X, [a, b, c]), !)), assertz(cut(d)),
    test(cut_in_a_dynamic_clause, findall(X, cut(X), [a])),
    keys,
    references,
    errors,
    abolished,
    purged.

keys :-
    assertz(k(foo(1), a)), assertz(k(_, b)), assertz(k(bar, c)),
    assertz(k(foo(2), d)), assertz(k([x], e)), assertz(k(2.5, f)),
    test(keyed_compound, findall(V, k(foo(_), V), [a, b, d])),
    test(keyed_atom, findall(V, k(bar, V), [b, c])),
    test(keyed_list, findall(V, k([_], V), [b, e])),
    test(keyed_float, findall(V, k(2.5, V), [b, f])),
    test(unkeyed, findall(V, k(_, V), [a, b, c, d, e, f])).

references :-
    assertz(q(1), R1), assertz(q(2), R2),
    test(instance_of_clause, (instance(R1, T), T == (q(1) :- true))),
    test(erase_reference, erase(R1)),
    test(erased_clause_gone, findall(X, q(X), [2])),
    test(double_erase_fails, \+ erase(R1)),
    test(stale_instance_fails, \+ instance(R1, _)),
    retract(q(2)),
    test(retracted_reference_stale, \+ erase(R2)),
    test(forged_reference_fails, \+ erase('$ref'(4096, 0))),
    catch(erase(nonsense), E, true), test(not_a_reference, E = error(type_error(db_reference, nonsense), context(erase/1, 1))),
    test(clause_and_retract_by_reference,
         (assertz(q(3), R3), clause(q(X), true), X == 3, retract(q(3)), \+ erase(R3))).

errors :-
    catch(assertz(_), E1, true), test(assert_variable, E1 = error(instantiation_error, context(assertz/1, 1))),
    catch(assertz(3), E2, true), test(assert_number, E2 = error(type_error(callable, 3), context(assertz/1, 1))),
    catch(assertz((foo :- 4)), E3, true), test(assert_body_number, E3 = error(type_error(callable, 4), context(assertz/1, 1))),
    catch(assertz(append(_, _, _)), E4, true), test(assert_static, E4 = error(permission_error(modify, static_procedure, append/3), _)),
    catch(retract(append(_, _, _)), E5, true), test(retract_static, E5 = error(permission_error(modify, static_procedure, append/3), _)),
    catch(clause(append(_, _, _), _), E6, true), test(clause_static, E6 = error(permission_error(access, private_procedure, append/3), _)),
    forall(nth1(I, [_-instantiation_error, foo/_-instantiation_error,
                               _/1-instantiation_error, foo-type_error(predicate_indicator, foo),
                               3/1-type_error(atom, 3), foo/a-type_error(integer, a),
                               foo/(-1)-domain_error(not_less_than_zero, -1)], Spec-Error),
           ( catch(abolish(Spec), error(F, _), true),
             test(abolish_error(I), F == Error) )),
    test(retract_undefined_fails, \+ retract(undefined_here(_))),
    test(clause_undefined_fails, \+ clause(undefined_here(_), _)),
    retractall(made_dynamic(_)),
    test(retractall_makes_dynamic, \+ made_dynamic(_)),
    dynamic(declared/1),
    test(dynamic_goal, \+ declared(_)),
    test(dynamic_directive, \+ directive_dynamic(_)).

abolished :-
    assertz(ab(1)), assertz(ab(2), R),
    abolish(ab/1),
    catch(ab(_), E, true), test(abolished_is_undefined, E = error(existence_error(procedure, ab/1), _)),
    test(erase_after_abolish_fails, \+ erase(R)),
    assertz(ab(3)),
    test(asserted_again, findall(X, ab(X), [3])).

% '$purge_all'/2 (a reconsult's emptying of a dynamic predicate) while
% calls are running over the clauses: they still see every one, the next
% call none; with no call running it frees them at once.
purged :-
    assertz(pu(1)), assertz(pu(2)), assertz(pu(3)),
    test(purged_during_a_call_still_seen,
         findall(X, (pu(X), ( X =:= 1 -> '$purge_all'(pu(_), user) ; true )), [1, 2, 3])),
    test(purged_all_gone, \+ pu(_)),
    assertz(pu(4)), assertz(pu(5)),
    test(purged_inside_two_calls,
         findall(X-Y, (pu(X), pu(Y), ( X-Y == 4-4 -> '$purge_all'(pu(_), user) ; true )),
                 [4-4, 4-5])),
    assertz(pu(6)),
    '$purge_all'(pu(_), user),
    assertz(pu(7)),
    test(purged_then_asserted, findall(X, pu(X), [7])).

:- dynamic(directive_dynamic/1).

show(Name, T) :- write(Name), put(0':), put(0' ), writeq(T), nl.
test(Name, G) :- ( call(G) -> R = ok ; R = failed ), show(Name, R).
