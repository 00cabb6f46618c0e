% The arguments of the local predicates of a clause's control constructs
% ($norm_share/3 on the annotated body): each construct takes the
% variables of its own that the head or another goal of its clause holds,
% in the order they first occur in the clause, a variable of the construct
% alone being a fresh one at each call; inside a construct, its clauses'
% heads hold its arguments. A condition with a cut, in a clause that has
% one, is a local predicate of its own, which takes the condition's
% variables that occur outside it. Printed for each clause: the Info of
% each construct, outermost first. A body of 100,000 nested negations and
% one of 50,000 disjunctions in a row are handled without growing the
% machine stack, and without the work of one construct growing with the
% others.
main :-
    forall(clause_case(C), show(C)),
    nested_negations(100000, G),
    shares((p(A) :- G, A = 1), L1), length(L1, N1), last(L1, Last1),
    write(N1-Last1), nl,
    disjunctions(50000, X, D),
    shares((p(X) :- D), L2), length(L2, N2), msort(L2, S2), sort(S2, Distinct2),
    ( Distinct2 = [i([V], [])], V == X -> write(N2-same_argument) ; write(N2-Distinct2) ), nl.

clause_case((p(X, Y) :- ( X > 0 -> Z = X ; Z = Y ), q(Z))).
clause_case((p(X) :- ( X = a ; W = b, W == b ), r(_))).
clause_case((p(X) :- ( X = a, ! -> Y = 1 ; Y = 2 ), r(Y))).
clause_case((p(X) :- \+ ( X = V, ! ), V = 1)).
clause_case((p(X) :- ( X = a, ! -> true ; true ))).
clause_case((p(X) :- ( X = 1 -> ( Y = 2 ; Y = 3 ) ; true ), s(Y))).
clause_case((p(X) :- !, ( X = 1 -> ( Y = 2, ! ; Y = 3 ) ; \+ \+ W = X ), s(Y, W))).
clause_case((p(X, Y) :- ( Y = f(X, Z), ! -> g(Z) ; h(Y) ), !)).
clause_case((p(L) :- L = [A|_], ( A = x ; B = A, \+ B = y ), ( B == z -> true ; C = B ), t(C))).
clause_case((p :- true)).

show(C) :-
    shares(C, Infos),
    numbervars(C-Infos, 0, _),
    C = (H :- _),
    print(H-Infos), nl.

% The Infos of the constructs of a clause, outermost first.
shares((H :- B), Infos) :-
    norm_annotate(B, AB, _, _),
    '$norm_share'(H, B, AB),
    infos(AB, Infos, []).

infos(G, Is, Is) :- var(G), !.
infos((A, B), Is0, Is) :- !, infos(A, Is0, Is1), infos(B, Is1, Is).
infos('$norm_construct'(P, Info, _, _), [Info|Is0], Is) :- !, P =.. [_|Parts], infos_list(Parts, Is0, Is).
infos(_, Is, Is).

infos_list([], Is, Is).
infos_list([P|Ps], Is0, Is) :- infos(P, Is0, Is1), infos_list(Ps, Is1, Is).

nested_negations(0, true) :- !.
nested_negations(N, \+ G) :- N1 is N - 1, nested_negations(N1, G).

% N disjunctions of X in a row.
disjunctions(0, _, true) :- !.
disjunctions(N, X, (( X = a ; true ), G)) :- N1 is N - 1, disjunctions(N1, X, G).
