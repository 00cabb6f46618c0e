% Live data that outgrows the space: a list that only grows, all of it
% live. Run with the local stack set so large that little of the space is
% left for the heap, the growth fails soon; the program must get
% resource_error(memory), catch it, and go on with a sound system, and the
% same must happen a second time.

main :-
    exhaust(first),
    exhaust(second),
    collect_all(first),
    collect_all(second),
    numlist_(1, 100000, L),
    length(L, N),
    garbage_collect,
    '$verify_heap',
    write(after(N)), nl.

exhaust(Name) :-
    catch(( grow([]), Result = no_error ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

grow(L) :- grow([x|L]).

% Endless solutions, atomic ones, collected by findall: the copies fill
% the space outside the heap.
collect_all(Name) :-
    catch(( findall(X, between(1, inf, X), _), Result = no_error ),
          error(Formal, _),
          Result = Formal),
    write(findall_), write(Name), write(': '), writeq(Result), nl.

numlist_(I, N, []) :- I > N, !.
numlist_(I, N, [I|Is]) :- I1 is I + 1, numlist_(I1, N, Is).
