% Spypoints on compiled predicates: in debug mode only the ports of spied
% predicates are shown (marked '+'), even where compiled code calls them;
% leap at a port goes on to the next spypoint; nospy/1 and nospyall/0
% remove them, spy/1 on a name takes every arity; leash/1 chooses the
% ports that ask (debugger_spy.in holds the answers); debugging/0 shows
% the state. Spying a predicate that does not exist, or one of the
% library's hidden ones that the debugger runs on, only warns.
main :-
    spy(even/1),
    user:check(s(s(s(s(0))))),
    leash([call]),
    trace,
    call(check(s(s(0)))),
    debugging,
    nospy(even/1),
    call(check(s(s(0)))),
    spy([even, odd/1]),
    spy(even/1),
    nospyall,
    debugging,
    spy(no_such/3),
    spy('$debugger_local'/2),
    nodebug,
    user:check(0),
    write(done), nl.

check(X) :- even(X).

even(0).
even(s(X)) :- odd(X).

odd(s(X)) :- even(X).
