% setup_call_cleanup/3 and call_cleanup/2: a cleanup goal that runs once,
% when the goal is finished with.
%
% The goal is finished when it exits without a choicepoint, fails, or
% raises an exception; each of these runs the cleanup at once. A goal that
% exits with choicepoints left may still be retried, and its cleanup waits
% for the last of them. When a cut removes them instead, the cleanup runs
% when backtracking passes the call (an undo goal set before it), which
% may be later than the cut. A blackboard entry of module prolog, keyed
% by a number of the call's own, is present while the cleanup is pending,
% so that whichever of these ways comes first runs it and the others find
% nothing to do.
%
% The cleanup runs as once/1 would and its failure is ignored. An
% exception of the cleanup is passed on, unless the goal raised one itself
% or the undo goal runs it (untrailing cannot raise).

:- meta_predicate setup_call_cleanup(0, 0, 0), call_cleanup(0, 0).

setup_call_cleanup(S, G, C) :-
    once(S),
    '$cleanup_call'(G, C).

call_cleanup(G, C) :- '$cleanup_call'(G, C).

'$cleanup_call'(G, C) :-
    '$cleanup_new'(K),
    '$undo'('$cleanup_run'(K, C, quiet)),
    (   '$metachoice'(B0),
        catch(G, E, true),
        '$metachoice'(B1),
        (   nonvar(E) -> !, '$cleanup_run'(K, C, quiet), throw(E)
        ;   B0 == B1 -> !, '$cleanup_run'(K, C, loud)
        ;   true
        )
    ;   '$cleanup_run'(K, C, loud),
        fail
    ).

'$cleanup_new'(K) :-
    (   '$bb_get'(prolog, '$cleanup_count', K0) -> K is K0 + 1 ; K = 1 ),
    '$bb_put'(prolog, '$cleanup_count', K),
    '$bb_put'(prolog, K, '$cleanup_pending').

'$cleanup_run'(K, C, Mode) :-
    (   '$bb_get'(prolog, K, '$cleanup_pending')
    ->  '$bb_delete'(prolog, K, _),
        (   catch(C, E, true) -> true ; true ),
        (   nonvar(E), Mode == loud -> throw(E) ; true )
    ;   true
    ).
