% The dynamic database filled until the space has no room: clauses with a
% key each (the set of live records and the key table grow with them),
% blackboard entries under keys of their own (the blackboard's table
% grows), and findall/3 nested without end in a space already full (each
% level takes a root). Each fill is resource_error(memory), which the
% program catches, and so is the same step tried again, with nothing left
% of it; once the fill is undone the same goals work.
main :-
    forall(fill(Name), exhaust(Name)),
    write(after), nl.

fill(clauses). fill(blackboard). fill(findall).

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

% The findall/3 nest starts in a space full to the crumbs.
ballast(findall, Refs) :- !, fill_space(Refs0), fill_space([1000, 100], Refs, Refs0).
ballast(_, []).

again(clauses) :- assertz(c(0)).
again(blackboard) :- bb_put(0, 0).
again(findall) :- nest(-1).

% What the failed step left: nothing.
left(clauses, L) :- ( c(0) -> L = c(0) ; L = none ).
left(blackboard, L) :- ( bb_get(0, _) -> L = bb(0) ; L = none ).
left(findall, none).

undo(clauses, _) :- retractall(c(_)).
undo(blackboard, _) :- delete_from(1).
undo(findall, Refs) :- erase_all(Refs).

works(clauses) :- assertz(c(0)), c(0), retract(c(0)).
works(blackboard) :- bb_put(0, 0), bb_get(0, 0), bb_delete(0, 0).
works(findall) :- nest(3000).

delete_from(I) :- bb_delete(I, _), !, I1 is I + 1, delete_from(I1).
delete_from(_).

% findall/3 within findall/3, N deep (without end for -1).
nest(0) :- !.
nest(N) :- N1 is N - 1, findall(x, nest(N1), [x]).
