% Stored terms copied between the stacks and a full space: the clause of
% a dynamic predicate (called, read by clause/2, taken by retract/1), a
% recorded term and a global variable copied back onto a heap that has no
% room for them, and a ball thrown with no room to keep it. Each gives
% resource_error(memory), which the program catches, and the same again;
% the records are still there, and once the room is back each works.
main :-
    \+ \+ store_big,
    fill_heap(Live),
    fill_space(Refs),
    forall(load(Name), exhaust(Name, Live)),
    forall(load(Name), exhaust(Name, Live)),
    erase_all(Refs),
    forall(load(Name), exhaust(Name, Live)),
    garbage_collect,
    '$verify_heap',
    write(after), nl.

:- dynamic big/1.

store_big :-
    chain(300000, T),
    assertz(big(T)),
    recordz(big, T),
    nb_setval(big, T).

exhaust(Name, Live) :-
    catch(( load(Name, Live, Result) -> true ; Result = false ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

load(call). load(clause). load(recorded). load(nb_getval). load(retract).
load(throw). load(throw_copy).
load(call, _, R) :- big(T), chain_check(T, R).
load(clause, _, R) :- clause(big(T), true), chain_check(T, R).
load(recorded, _, R) :- recorded(big, T), chain_check(T, R).
load(nb_getval, _, R) :- nb_getval(big, T), chain_check(T, R).
% Taken out only once the copy is made: the clause is there to be taken
% again.
load(retract, _, R) :- retract(big(T)), assertz(big(T)), chain_check(T, R).
% The catcher next to the throw gets the ball, or the error in its place.
load(throw, Live, R) :-
    catch(throw(ball(Live)), Ball, true),
    caught(Ball, Live, R).
% A ball that is kept but has no room on the heap when it is caught: a
% list of 10000 references to one bignum of 10 KB is small on the heap,
% but each reference takes a copy of the bignum in the kept ball.
load(throw_copy, _, R) :-
    X is 1 << 80000,
    length(L, 10000),
    maplist(=(X), L),
    catch(throw(ball(L)), Ball, true),
    caught(Ball, L, R).

caught(ball(L), Thrown, R) :- ( L = Thrown -> R = true ; R = wrong ).
caught(error(Formal, _), _, caught(Formal)).

% f(...f(f(g, A1), A2)..., An), each level with a variable of its own.
chain(N, T) :- chain(N, g, T).
chain(0, T, T) :- !.
chain(N, T0, T) :- N1 is N - 1, chain(N1, f(T0, _), T).

chain_check(T, R) :- ( chain_length(T, 0, 300000) -> R = true ; R = wrong ).
chain_length(g, N, N) :- !.
chain_length(f(T, V), N0, N) :- var(V), N1 is N0 + 1, chain_length(T, N1, N).

% Live data that leaves less free heap than half a copy of the chain.
fill_heap(L) :-
    '$termheap_usage'([_, Free]),
    N is (Free - 1800000) // 8,
    length(L, N).
