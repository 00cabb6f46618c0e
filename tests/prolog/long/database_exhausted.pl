% The dynamic database filled until the space has no room: clauses with a
% key each (the set of live records and the key table grow with them),
% blackboard entries under keys of their own (the blackboard's table
% grows), findall/3 nested without end in a space already full (each
% level takes a root), new modules (an assert in a module not seen
% before, the first global variable, whose module comes with it), new
% predicates (asserted, declared dynamic) and the keys of the recorded database listed onto a heap that
% cannot grow. Each fill is resource_error(memory), which the program
% catches, and so is the same step tried again, with nothing left of it;
% once the fill is undone the same goals work.
main :-
    forall(( member(Prefix, [a, p, d]), between(0, 3000, I) ), numbered(Prefix, I, _)),
    forall(fill(Name), exhaust(Name)),
    write(after), nl.

fill(clauses). fill(blackboard). fill(findall).
fill(module_assert). fill(globals).
fill(predicate_assert). fill(predicate_dynamic).
fill(keys).

exhaust(Name) :-
    ballast(Name, Ballast),
    catch(( fill(Name, First) -> true ; First = false ),
          error(F1, _), First = F1),
    catch(( again(Name) -> Again = true ; Again = false ),
          error(F2, _), Again = F2),
    left(Name, Left),
    undo(Name, Ballast),
    ( works(Name) -> Works = true ; Works = false ),
    write(Name), write(': '), writeq([First, Again, Left, Works]), nl.

:- dynamic c/1.

fill(clauses, no_error) :- between(1, infinite, I), assertz(c(I)), fail.
fill(blackboard, no_error) :- between(1, infinite, I), bb_put(I, I), fail.
fill(findall, no_error) :- nest(-1).
fill(module_assert, no_error) :- between(1, 3000, I), numbered(a, I, M), M:assertz(m), fail.
fill(globals, no_error) :- nb_setval(g, 1).
fill(predicate_assert, no_error) :- between(1, 3000, I), numbered(p, I, P), assertz(P), fail.
fill(predicate_dynamic, no_error) :- between(1, 3000, I), numbered(d, I, P), dynamic(P/1), fail.
fill(keys, no_error) :- current_key(_, _), !.

% A new module's three tables take little room, a new predicate's record
% and chains less: the space is full to the crumbs before those fills,
% to the last few bytes before the predicates', and before the nest,
% which starts in a space already full.
ballast(Name, Refs) :-
    crumbs(Name, Sizes),
    !,
    fill_space(Refs0),
    fill_space(Sizes, Refs, Refs0).
ballast(keys, Refs) :- !, forall(between(1, 300000, K), recordz(K, k)), fill_space(Refs).
ballast(_, []).

crumbs(findall, [1000, 100]).
crumbs(module_assert, [1000, 100]).
crumbs(globals, [1000, 100]).
crumbs(predicate_assert, [1000, 100, 10, 1]).
crumbs(predicate_dynamic, [1000, 100, 10, 1]).

again(clauses) :- assertz(c(0)).
again(blackboard) :- bb_put(0, 0).
again(findall) :- nest(-1).
again(module_assert) :- numbered(a, 0, M), M:assertz(m).
again(globals) :- nb_setval(g, 1).
again(predicate_assert) :- numbered(p, 0, P), assertz(P).
again(predicate_dynamic) :- numbered(d, 0, P), dynamic(P/1).
again(keys) :- current_key(_, _), !.

% The atoms of the fills are made before the space is full; the names
% the program's own clauses mention would have records made at load.
numbered(Prefix, I, Name) :- number_codes(I, Cs), atom_codes(Prefix, P), append(P, Cs, N), atom_codes(Name, N).

% What the failed step left: nothing. An assert whose module and
% predicate were made but whose clause the space could not hold leaves
% them, the predicate dynamic without clauses.
left(clauses, L) :- ( c(0) -> L = c(0) ; L = none ).
left(blackboard, L) :- ( bb_get(0, _) -> L = bb(0) ; L = none ).
left(findall, none).
left(module_assert, L) :- numbered(a, 0, M), ( catch(M:m, _, fail) -> L = M:m ; L = none ).
left(globals, L) :- ( current_module('$global_variables') -> L = module ; L = none ).
left(predicate_assert, L) :- numbered(p, 0, P), ( catch(P, _, fail) -> L = P ; L = none ).
left(predicate_dynamic, L) :- numbered(d, 0, P), ( current_predicate(P/1) -> L = P/1 ; L = none ).
left(keys, none).

undo(clauses, _) :- retractall(c(_)).
undo(blackboard, _) :- delete_from(1).
undo(findall, Refs) :- erase_all(Refs).
undo(module_assert, Refs) :- erase_all(Refs).
undo(globals, Refs) :- erase_all(Refs).
undo(predicate_assert, Refs) :- erase_all(Refs).
undo(predicate_dynamic, Refs) :- erase_all(Refs).
undo(keys, Refs) :- erase_all(Refs).

works(clauses) :- assertz(c(0)), c(0), retract(c(0)).
works(blackboard) :- bb_put(0, 0), bb_get(0, 0), bb_delete(0, 0).
works(findall) :- nest(3000).
works(module_assert) :- numbered(a, 0, M), M:assertz(m), M:m, current_module(M), M:retract(m).
works(globals) :- nb_setval(g, 1), nb_getval(g, 1).
works(predicate_assert) :- numbered(p, 0, P), assertz(P), P, retract(P).
works(predicate_dynamic) :-
    numbered(d, 0, P), dynamic(P/1), G =.. [P, 1], \+ G, assertz(G), G, retract(G).
works(keys) :-
    findall(K, current_key(_, K), Ks),
    length(Ks, 300000),
    forall(between(1, 300000, K), ( recorded(K, k, R), erase(R) )).

delete_from(I) :- bb_delete(I, _), !, I1 is I + 1, delete_from(I1).
delete_from(_).

% findall/3 within findall/3, N deep (without end for -1).
nest(0) :- !.
nest(N) :- N1 is N - 1, findall(x, nest(N1), [x]).
