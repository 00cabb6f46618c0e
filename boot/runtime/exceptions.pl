% catch/3 and throw/1 over the engine's unwinding.
%
% '$unwind_stack'/1 gives the ball to the newest choicepoint whose fourth
% saved register is '$$catch_hook' and whose environment is an ancestor of
% the thrower's: the choicepoint of '$catch'/4 saves the hook there and
% catch/3's own environment (alive only while the goal runs), so a catch
% that has exited never sees a later throw. Backtracking into that
% choicepoint runs the second clause with the ball in the fourth argument.
% A goal that exits without leaving a choicepoint of its own takes that
% choicepoint with it, so that catch/3 of a deterministic goal is
% deterministic too.
%
% throw/1 hands the ball over as a one-element list, which the unwinding
% keeps as a stored record (it must outlive the stacks it was built on);
% the catcher gets the record's address, copies the ball back onto the
% heap with fresh variables and frees the record.

:- meta_predicate catch(0, ?, 0).

catch(Goal, Catcher, Recovery) :-
    '$catch'(Goal, Catcher, Recovery, '$$catch_hook'),
    '$catch_exit'.

'$catch'(Goal, _, _, _) :-
    '$metachoice'(Mine),
    call(Goal),
    '$metachoice'(After),
    (   After == Mine -> ! ; true ).
'$catch'(_, Catcher, Recovery, Thrown) :-
    Thrown \== '$$catch_hook',
    '$ball_term'(Thrown, Ball),
    (   Catcher = Ball
    ->  call(Recovery)
    ;   throw(Ball)
    ).

'$catch_exit'.

throw(Ball) :- var(Ball), !,
    throw(error(instantiation_error, context(throw/1, 1))).
throw(Ball) :- '$unwind_stack'([Ball]).

% The C interface raises through here.
raise_exception(Ball) :- throw(Ball).

% The ball of a stored record, which is freed. A ball that the heap has
% no room to copy is reported as the heap's resource error in its place.
'$ball_term'(Ptr, Ball) :- integer(Ptr), !,
    (   '$ball_copy'(Ptr, B0) -> B = B0 ; B = error(resource_error(memory), _) ),
    '$deallocate_instance'(Ptr),
    Ball = B.
'$ball_term'([Ball], Ball).

% The C interface takes the ball that reached a query boundary through
% here: the pending ball (a record's address) and the term to unify with
% its copy.
'$retract_exception'(Pending, Ball) :- '$ball_term'(Pending, B), !, Ball = B.
'$retract_exception'(Ball, Ball).
