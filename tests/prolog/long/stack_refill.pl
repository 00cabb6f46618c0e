% A recursion that fills the local stack, caught deep down, where the room
% left after the catch is too little to hold the stack's reserve again;
% then the stack is filled again from the top, four times. With the space
% full the stack cannot grow, so each fill after the first meets the end
% with no reserve left: it must still be resource_error(local_stack).
main :-
    fill_space(Refs),
    refill(first), refill(second), refill(third), refill(fourth),
    erase_all(Refs),
    deep(0, 100000),
    '$verify_heap',
    write(after), nl.

refill(Name) :-
    catch(( down(Result) -> true ; Result = failed ),
          error(Formal, _),
          Result = outer(Formal)),
    write(Name), write(': '), writeq(Result), nl.

% Down until less than 6000 bytes of the stack are free, then fill it.
down(Result) :-
    '$envstack_usage'([_, Free]),
    (   Free < 6000
    ->  catch(( deep(0, -1), Result = no_error ), error(Formal, _), Result = Formal)
    ;   down(Result),
        after_down
    ).

after_down.

deep(N, N) :- !.
deep(N, M) :- N1 is N + 1, deep(N1, M), after_deep.

after_deep.

% Records of ever smaller lists until no list of 10000 elements fits; the
% references to erase them by, which need no copy of the records.
fill_space(Refs) :- fill_space([100000, 10000], Refs, []).
fill_space([], Refs, Refs).
fill_space([N|Ns], Refs, Refs0) :-
    length(L, N),
    fill_with(L, Refs, Refs1),
    fill_space(Ns, Refs1, Refs0).
fill_with(L, [R|Refs], Refs0) :-
    catch(recordz(ballast, L, R), error(resource_error(_), _), fail),
    !,
    fill_with(L, Refs, Refs0).
fill_with(_, Refs, Refs).

erase_all([]).
erase_all([R|Rs]) :- erase(R), erase_all(Rs).
