% A heap still at its first size, below the margin under which a heap
% grows rather than being collected, in a space that records have filled
% to the last bytes, so that it cannot grow: where the space refuses the
% growth, the heap is collected all the same. A loop that makes garbage
% and keeps little runs to its end; live data that outgrows the heap is
% resource_error(memory), caught. Each runs from 16 heap tops a word or
% so apart, so that one of them meets the heap's limit with the margin
% free and not a word more, which is a full heap, not room.
main :-
    fill_small([500, 50, 5, 0]),
    check(garbage, true, Garbage),
    check(live, resource_error(memory), Live),
    erase_small,
    write(garbage: Garbage), nl,
    write(live: Live), nl.

% Records of lists of each length in turn until the space has no room for
% one more; the heap holds one list at a time. They are erased one by one
% with no recorded/3 call left running.
fill_small([]).
fill_small([N|Ns]) :-
    length(L, N),
    (   between(1, infinite, _),
        catch(( recordz(small, L), fail ), error(resource_error(_), _), true)
    ->  true
    ;   true
    ),
    fill_small(Ns).

erase_small :- recorded(small, _, R), !, erase(R), erase_small.
erase_small.

% Expected from every offset, or the first offset that gave another result.
check(Kind, Expected, Result) :-
    (   between(0, 15, K), run(Kind, K, R), R \== Expected
    ->  Result = at(K, R)
    ;   Result = Expected
    ).

% T, live throughout, takes K + 1 words of the heap (none for K = 0).
run(Kind, K, Result) :-
    functor(T, f, K),
    catch(( endless(Kind), Result = no_error ; Result = true ), error(Formal, _), Result = Formal),
    functor(T, f, K).

endless(garbage) :- churn(20000), fail.
endless(live) :- grow(0, []).

churn(0) :- !.
churn(N) :- g(N, _), N1 is N - 1, churn(N1).

grow(N, List) :- g(N, _), N1 is N + 1, grow(N1, [N|List]).

g(N, f(N)).
