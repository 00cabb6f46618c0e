% Built-ins that walk or copy a term while the space is full: each gives a
% resource error that the program catches, and the same again; once the
% room is back they work.
main :-
    chain(300000, T),
    chain(300000, U),
    fill_space(Refs),
    forall(walk(Name), exhaust(Name, T, U)),
    forall(walk(Name), exhaust(Name, T, U)),
    erase_all(Refs),
    forall(walk(Name), exhaust(Name, T, U)),
    garbage_collect,
    '$verify_heap',
    write(after), nl.

exhaust(Name, T, U) :-
    catch(( walk(Name, T, U) -> Result = true ; Result = false ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

% f(...f(f(g, A1), A2)..., An), each level with a variable of its own.
chain(N, T) :- chain(N, g, T).
chain(0, T, T) :- !.
chain(N, T0, T) :- N1 is N - 1, chain(N1, f(T0, _), T).

walk(ground). walk(term_variables). walk(copy_term). walk(findall). walk(assertz).
walk(compare). walk(unify). walk(variant). walk(findall_caught).
walk(ground, T, _) :- ground(T).
walk(term_variables, T, _) :- term_variables(T, _).
walk(copy_term, T, _) :- copy_term(T, _).
walk(findall, T, _) :- findall(T, true, _).
walk(assertz, T, _) :- assertz(big(T)), retract(big(_)).
walk(compare, T, U) :- compare(_, T, U).
% The error of the copy comes from findall/3, not from the goal whose
% solution it copies: the goal's catcher has exited.
walk(findall_caught, T, _) :-
    findall(X, catch(member(X, [a, T, b]), error(resource_error(_), _), X = caught), L),
    L = [a, _, b].
walk(unify, T, U) :- \+ \+ T = U.
walk(variant, T, U) :- \+ \+ ( T = U, T == U ).
