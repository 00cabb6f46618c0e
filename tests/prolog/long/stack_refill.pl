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
