% catch/3 and throw/1; errors that built-ins raise, caught as terms.

main :-
    catch(throw(ball), B1, true), show(caught, B1),
    catch(deep(100), B2, true), show(caught_from_depth, B2),
    catch(catch(throw(inner), outer, show(wrong, outer)), B3, true),
    show(passed_through_unmatched_catcher, B3),
    catch(catch(throw(first), first, throw(second)), B4, true), show(rethrown, B4),
    X = 1, catch((Y = 2, throw(f(X, Y, Z, Z, 2.5, 123456789012345678901234567890))), B5, true),
    B5 = f(B51, B52, B53, B54, B55, B56),
    show(bindings_in_ball_kept, [B51, B52, B55, B56]),
    test(ball_variables_shared_and_fresh, (B53 == B54, var(B53), B53 \== Z)),
    test(binding_undone, var(Y)),
    catch(throw(g(A, A, 3.5)), g(P, Q, F), true),
    test(caught_ball_keeps_sharing, (P == Q, var(P), F == 3.5)),
    catch((member(M, [1,2,3]), M > 1, throw(found(M))), B6, true), show(from_backtracking, B6),
    catch(member(N, [a,b]), _, true), N == b, show(catch_is_transparent_to_backtracking, N),
    not_an_ancestor,
    determinism,
    catch(undefined_predicate_here, E1, true), show(existence, E1),
    catch(_ is foo + 1, E2, true), show(evaluable, E2),
    catch(_ is _ + 1, error(E3, _), true), show(instantiation, E3),
    catch(_ is 1 // 0, E4, true), show(zero_divisor, E4),
    catch(put(a), E5, true), show(put_type, E5),
    catch(call(_), E6, true), show(call_unbound, E6),
    catch(call(3), E7, true), show(call_number, E7),
    catch(throw(_), E8, true), show(throw_unbound, E8),
    catch(call(foo:bar), E9, true), show(unknown_module, E9).

deep(0) :- throw(bottom).
deep(N) :- N1 is N - 1, deep(N1), true.

% A catch whose goal has exited leaves a choicepoint, but a later throw is
% not its business: the outer catch gets it.
not_an_ancestor :-
    catch(( catch(member(X, [1,2]), E, (show(wrong_catcher, E), fail)),
            X >= 1,
            throw(later(X)) ), B, true),
    show(not_an_ancestor, B).

% catch/3 leaves a choicepoint only where its goal left one (or the
% recovery did), and a catch whose deterministic goal has exited is gone.
determinism :-
    forall(member(Name-Goal, [true-true, unify-(_ = 1), recovered-throw(x),
                              recovery_leaves_one-throw(x), nested-catch(catch(true, _, true), _, true),
                              cut_in_goal-(member(_, [a, b]), !), goal_leaves_one-member(_, [a, b])]),
           choicepoints_left(Name, Goal)),
    catch(( catch(true, E, show(wrong_catcher, E)), throw(after_exit) ), B, true),
    show(deterministic_exit_not_an_ancestor, B).

choicepoints_left(Name, Goal) :-
    (   Name == recovery_leaves_one -> Recovery = member(_, [a, b]) ; Recovery = true ),
    '$metachoice'(Before),
    catch(Goal, _, Recovery),
    '$metachoice'(After),
    !,
    (   Before == After -> Left = none ; Left = some ),
    show(Name, Left).

show(Name, T) :- write(Name), put(0':), put(0' ), writeq(T), nl.
test(Name, G) :- ( call(G) -> R = ok ; R = failed ), show(Name, R).
