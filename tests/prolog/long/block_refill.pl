% Choicepoints, then trail entries, that fill their block, caught deep down
% where the room left after the catch is too little to hold the block's
% reserve again; then the block is filled from there twice more. With the
% space full the block cannot grow, so each fill after the first meets its
% end with no reserve left: it must still be the block's resource error,
% caught by the program, which goes on; with room again both grow. The
% run fills end with a run of 4000 bindings that no call separates (a
% walk that binds each variable of a term, 3000 of them past the block's
% end), which goes on in the block's last room until the error can be
% thrown.
main :-
    length(Vars, 400000),
    fill_space(Refs),
    refill(choices, Vars),
    \+ \+ refill(run, Vars),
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
step(run, [a|Vars], Vars).

alt.
alt.

fill(Kind, Vars, Result) :-
    catch(( endless(Kind, Vars), Result = no_error ),
          error(Formal, _),
          Result = Formal).

endless(choices, _) :- choices(0, -1).
endless(trail, Vars) :- bind_all(Vars).
endless(run, Vars) :- run_end(Vars, 4000).

choices(N, N) :- !.
choices(N, M) :- N1 is N + 1, ( true ; true ), choices(N1, M).

bind_all([]).
bind_all([a|Vars]) :- bind_all(Vars).

% Trail entries up to 6144 bytes below the choicepoints, then N bindings
% of old variables in one walk ('$subsumes'/2 binds each variable of its
% second argument): the first 1024 of them bring the trail to the block's
% end.
run_end(Vars, N) :-
    '$trail_usage'([_, Free]),
    K is (2 * Free - 6144) // 4,
    bind_n(K, Vars, Rest),
    length(Old, N),
    append(Old, _, Rest),
    '$subsumes'(_, Old).

bind_n(0, Vars, Vars) :- !.
bind_n(K, [a|Vars], Rest) :- K1 is K - 1, bind_n(K1, Vars, Rest).
