% Live data that grows without end in a space so full that the heap cannot
% grow at all: each fill is resource_error(memory), thrown with no room to
% spare and caught, three times for data built by small steps and three
% for data built in chunks of more than the room a call leaves (the check
% at the chunk's start makes the room). The results are written once the
% space has room again, and with it the heap grows.
main :-
    fill_space(Refs),
    fill_space([1000, 100], Crumbs, []),
    fills(small, Small),
    fills(chunks, Chunks),
    erase_all(Crumbs),
    erase_all(Refs),
    write(small: Small), nl,
    write(chunks: Chunks), nl,
    \+ \+ ( grow(small, 0, 2000000, [], L), length(L, 2000000) ),
    '$verify_heap',
    write(after), nl.

fills(Kind, [R1, R2, R3]) :-
    fill(Kind, R1), fill(Kind, R2), fill(Kind, R3).

fill(Kind, Result) :-
    catch(( grow(Kind, 0, -1, [], _), Result = no_error ),
          error(Formal, _),
          Result = Formal).

grow(_, N, N, L, L) :- !.
grow(Kind, N, M, L0, L) :-
    N1 is N + 1,
    item(Kind, N, L0, L1),
    grow(Kind, N1, M, L1, L).

item(small, N, L, [N|L]).
% A list of 600 elements: more words than the margin a call leaves, so
% that the chunk's own check asks for the room.
item(chunks, N, L, [[N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
                     N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N]|L]).
