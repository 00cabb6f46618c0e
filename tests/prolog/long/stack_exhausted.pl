% Endless recursion fills the local stack, endless choicepoints fill the
% choicepoint stack: each is a resource error that catch/3 gets, and the
% second run of each fails the same way (the room its error unwound in was
% held back again), after which a deep but finite recursion still runs.

main :-
    exhaust(recursion, first),
    exhaust(recursion, second),
    exhaust(choices, first),
    exhaust(choices, second),
    deep(0, 100000),
    '$verify_heap',
    write(after), nl.

exhaust(Kind, Name) :-
    catch(( run(Kind), Result = no_error ),
          error(Formal, _),
          Result = Formal),
    write(Kind-Name), write(': '), writeq(Result), nl.

run(recursion) :- deep(0, -1).
run(choices) :- choices(0).

deep(N, N) :- !.
deep(N, M) :- N1 is N + 1, deep(N1, M), after_deep.

after_deep.

choices(N) :- alt, N1 is N + 1, choices(N1).

alt.
alt.
