% catch/3 and throw/1 over the engine's unwinding.
%
% '$unwind_stack'/1 gives the ball to the newest choicepoint whose fourth
% saved register is '$$catch_hook' and whose environment is an ancestor of
% the thrower's: the choicepoint of '$catch'/4 saves the hook there and
% catch/3's own environment (alive only while the goal runs), so a catch
% that has exited never sees a later throw. Backtracking into that
% choicepoint runs the second clause with the ball in the fourth argument.
%
% The ball survives the unwinding only as cells above the restored heap
% top: throw/1 copies it three times and hands over the last copy, so the
% copy that the catcher makes first writes no further than the two older
% copies reach, below the cells it reads. Every copy has fresh variables
% and fresh number boxes, and nothing in it is bound by the trail.

catch(Goal, Catcher, Recovery) :-
    '$catch'(Goal, Catcher, Recovery, '$$catch_hook'),
    '$catch_exit'.

'$catch'(Goal, _, _, _) :- call(Goal).
'$catch'(_, Catcher, Recovery, Thrown) :-
    Thrown \== '$$catch_hook',
    Thrown = '$ball'(B),
    '$copy_term'(B, Ball),
    (   Catcher = Ball
    ->  call(Recovery)
    ;   throw(Ball)
    ).

'$catch_exit'.

throw(Ball) :- var(Ball), !,
    throw(error(instantiation_error, context(throw/1, 1))).
throw(Ball) :-
    '$copy_term'(Ball, B1),
    '$copy_term'(B1, B2),
    '$copy_term'(B2, B3),
    '$unwind_stack'('$ball'(B3)).

% The C interface raises through here.
raise_exception(Ball) :- throw(Ball).

% The term being copied is never the first argument of a call: the
% engine's first-argument switch takes a compound above the heap top for
% an atomic word, and the dead copy that the catcher reads lies there.
'$copy_term'(T, C) :- '$copy'([], _, T, C).

'$copy'(M0, M, T, C) :- var(T), !, '$copy_var'(M0, T, C, M0, M).
'$copy'(M, M, T, C) :- number(T), !, C is T.
'$copy'(M, M, T, C) :- atomic(T), !, C = T.
'$copy'(M0, M, T, C) :-
    T =.. [F|As],
    '$copy_args'(As, Bs, M0, M),
    C =.. [F|Bs].

'$copy_args'([], [], M, M).
'$copy_args'([A|As], [B|Bs], M0, M) :-
    '$copy'(M0, M1, A, B),
    '$copy_args'(As, Bs, M1, M).

'$copy_var'([], V, N, M0, [V-N|M0]).
'$copy_var'([W-N0|Ps], V, N, M0, M) :-
    (   W == V -> N = N0, M = M0
    ;   '$copy_var'(Ps, V, N, M0, M)
    ).
