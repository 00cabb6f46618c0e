% The database while calls over it still run, and texts in memory, in a
% space filled to its last crumbs. 600 recorded/3 calls and 600 calls of
% a dynamic predicate are left open below the cases, so that the list of
% the calls that may reach an erased record outgrows its room: erase/1 of
% a record and the purge of the predicate's clauses need no room and are
% done whole in the full space. A call that must renumber the
% generations (after 65534 of them, each an erase seen by a call of its
% own) has 100000 dynamic predicates to list and no room to list them:
% resource_error(memory), and the same again, with nothing renumbered;
% once the records are erased it works, and a call that was running all
% along still sees all 70000 records it saw at its start. format/3 to
% codes, with_output_to/2 and a goal in it that catches the error and
% writes on are resource_error(memory) with the current output as it
% was, and so is a stream that reads a text too long for the space; with
% room each gives the whole text.
main :-
    length(Cs, 60000), maplist(=(0'a), Cs), atom_codes(Big, Cs),
    length(Bigs, 20), maplist(=(Big), Bigs),
    quoted_text(Big, Text),
    forall(between(1, 100000, I), numbered_dynamic(I)),
    recordz(g, 1), recordz(g, 2),
    length(Ts, 70000), maplist(record_t, Ts),
    forall(between(1, 3, I), ( recordz(k, I), assertz(d(I)) )),
    findall(K-R, ( between(1, 3, I), atomic_list_concat([e, I], K), recordz(K, I, R) ), Es),
    current_output(Out),
    Env = env(Bigs, Text, Ts-Es, Out),
    findall(x, ( recorded(t, _, R), ( Ts = [R|_] -> open_calls(600, Env) ; true ) ), Xs),
    length(Xs, Seen),
    write(seen(Seen)), nl,
    write(after), nl.

% The cases below N open calls of each kind: twice in the full space,
% then with room; the results are written once the space has room.
open_calls(0, Env) :- !,
    findall(Name, case(Name), Names),
    fill_space(Refs),
    fill_space([1000, 100, 10, 1], Crumbs, []),
    maplist(exhaust(Env), Names, Full),
    maplist(exhaust(Env), Names, Again),
    erase_all(Crumbs),
    erase_all(Refs),
    maplist(exhaust(Env), Names, Room),
    forall(member(Rs, [Full, Again, Room]), maplist(report, Names, Rs)).
open_calls(N, Env) :-
    recorded(k, X, _), X == 1,
    d(Y), Y == 1,
    N1 is N - 1,
    open_calls(N1, Env).

exhaust(Env, Name, Result-Output) :-
    Env = env(_, _, _, Out),
    catch(( run(Name, Env, Result) -> true ; Result = false ),
          error(Formal, _),
          Result = Formal),
    current_output(Now),
    ( Now == Out -> Output = same ; Output = changed ).

report(Name, Result) :- write(Name), write(': '), writeq(Result), nl.

case(erase). case(purge). case(renumber).
case(format_codes). case(output_codes). case(output_caught). case(read_text).

:- dynamic d/1.

% A record the open calls may reach, erased: a new call no longer sees
% it. Each record has a key of its own, so that the new call finds no
% other to leave a choicepoint for (after the renumbering has given up,
% a call that would leave one gives up too).
run(erase, env(_, _, _-Es, _), Seen) :-
    once(( member(K-R, Es), erase(R) )),
    ( recorded(K, _) -> Seen = seen ; Seen = gone ).
% The predicate's clauses erased at once, as reconsulting its file does.
run(purge, _, Seen) :-
    '$purge_all'(d(_), user),
    ( d(_) -> Seen = seen ; Seen = gone ).
% A generation for each record erased, each seen by a call of its own,
% until one call must renumber them; the records erased before stay so.
run(renumber, env(_, _, Ts-_, _), true) :- erase_each(Ts).
run(format_codes, env(Bigs, _, _, _), N) :- format(codes(Cs), "~w", [Bigs]), length(Cs, N).
run(output_codes, env(Bigs, _, _, _), N) :- with_output_to(codes(Cs), write(Bigs)), length(Cs, N).
% The text lost to a refused growth stays lost, whatever is written after.
run(output_caught, env(Bigs, _, _, _), N) :-
    with_output_to(codes(Cs), ( catch(write(Bigs), _, true), write(x) )),
    length(Cs, N).
run(read_text, env(_, Text, _, _), N) :-
    '$memory_input_open'(Text, S),
    call_cleanup(read(S, T), close(S)),
    T =.. [_|As], length(As, N).

erase_each([]).
erase_each([R|Rs]) :-
    recorded(g, X, _), X == 1, !,
    ( erase(R) -> true ; true ),
    erase_each(Rs).

% f('aaa...', ...) with 20 arguments, as the atoms of a stream's text.
quoted_text(Big, ['f(', Q|Text]) :-
    atomic_list_concat(['\'', Big, '\''], Q),
    length(Rest, 19), maplist(=(Q), Rest),
    findall(A, ( member(Q1, Rest), member(A, [',', Q1]) ), Text0),
    append(Text0, [').\n'], Text).

numbered_dynamic(I) :- atomic_list_concat([p, I], P), dynamic(P/0).
record_t(R) :- recordz(t, x, R).
