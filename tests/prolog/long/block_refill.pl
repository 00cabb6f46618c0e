% Choicepoints, then trail entries, that fill their block, caught deep down
% where the room left after the catch is too little to hold the block's
% reserve again; then the block is filled from there twice more. With the
% space full the block cannot grow, so each fill after the first meets its
% end with no reserve left: it must still be the block's resource error,
% caught by the program, which goes on; with room again both grow.
main :-
    length(Vars, 400000),
    fill_space(Refs),
    refill(choices, Vars),
    refill(trail, Vars),
    erase_all(Refs),
    \+ \+ bind_all(Vars),
    \+ \+ choices(0, 200000),
    '$verify_heap',
    write(after), nl.

% A first fill from the top, where the reserve is held again after the
% catch, leaves the trail tidied: the deep catch cannot find room there.
% Vars stays live after the catch, so that no collection drops the trail
% entries that bind its variables.
refill(Kind, Vars) :-
    fill(Kind, Vars, Top),
    catch(( down(Kind, Vars, Deep) -> true ; Deep = failed ),
          error(Formal, _),
          Deep = outer(Formal)),
    write(Kind), write(': '), writeq([Top|Deep]), nl,
    Vars = [_|_].

% Down, taking the block with choicepoints or with trail entries, until
% less than 7600 bytes of it are free (a unification of compounds needs
% 6144), and there fill it three times.
down(Kind, Vars, Results) :-
    '$choice_usage'([_, Free]),
    (   Free < 3800
    ->  fill(Kind, Vars, R1), fill(Kind, Vars, R2), fill(Kind, Vars, R3),
        Results = [R1, R2, R3]
    ;   step(Kind, Vars, Rest),
        down(Kind, Rest, Results)
    ).

step(choices, Vars, Vars) :- alt.
step(trail, [a|Vars], Vars).

alt.
alt.

fill(Kind, Vars, Result) :-
    catch(( endless(Kind, Vars), Result = no_error ),
          error(Formal, _),
          Result = Formal).

endless(choices, _) :- choices(0, -1).
endless(trail, Vars) :- bind_all(Vars).

choices(N, N) :- !.
choices(N, M) :- N1 is N + 1, ( true ; true ), choices(N1, M).

bind_all([]).
bind_all([a|Vars]) :- bind_all(Vars).
