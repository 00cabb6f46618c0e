% The answers at a leashed port, read from user_input
% (debugger_answers.in, one per line): h lists the answers and an answer
% that is none says so, and both ask again; skip at a call runs the goal
% unseen up to its exit; retry at an exit runs the goal again from its
% call with the same invocation numbers; fail at a call makes the goal fail
% at once; an exception shows the exception port of every box it passes; g
% shows the ancestors and asks again; abort ends the run of the goal;
% nodebug switches the debugger off for what follows.
:- dynamic nat/1, boom/1.

main :-
    assertz(nat(0)),
    assertz((nat(s(X)) :- nat(X))),
    assertz((boom(X) :- nat(X), atom_length(X, 1))),
    trace,
    user:nat(s(s(0))),
    user:nat(s(0)),
    (   user:nat(s(s(0))) -> true ; write(failed), nl ),
    catch(user:boom(s(0)), error(E, _), true),
    write(E), nl,
    catch(user:nat(s(s(0))), Ball, true),
    write(Ball), nl,
    user:nat(s(s(0))),
    user:nat(0),
    write(done), nl.
