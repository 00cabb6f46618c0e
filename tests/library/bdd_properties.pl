% Properties of library(bdd) over random formulas of up to 8 variables,
% checked against direct evaluation of the formulas: run(Seed, Count)
% checks Count formulas drawn from Seed and writes one line per property
% with the number of formulas it held for, or the first formula it failed
% for. A BDD kept from before is compared with one rebuilt after each way
% a term can leave and come back (backtracking, the database, findall/3,
% setof/3, recorded terms, a collection, a heap that grew), by == and,
% except for stored terms, by the engine's own identity of nodes
% ($bdd_equiv/2).
:- use_module(library(bdd)).

:- dynamic(kept/2).
:- dynamic(failed/2).

run(Seed, Count) :-
    retractall(failed(_, _)),
    nb_setval(bdd_seed, Seed),
    heap_growth,
    properties(Ps),
    forall(between(1, Count, K), one_formula(K, Ps)),
    forall(member(P, [heap_growth|Ps]),
           (   failed(P, F) -> write(P), write(': failed for '), writeq(F), nl
           ;   write(P), write(': ok'), nl
           )).

properties([truth_table, count, solutions, canonical, exists, forall, subst,
            compose, backtracking, database, findall, setof, recorded, collection,
            support, size]).

% First, while the global stack is still small: the BDDs of 30 formulas
% are held while a long list makes the stack grow (and move), then built
% again.
heap_growth :-
    findall(F, ( between(1, 30, _), random_below(8, N0), N is N0 + 1, random_formula(N, 4, F) ), Fs),
    maplist(formula_bdd, Fs, Bs),
    length(Big, 30000), maplist(=(x), Big),
    maplist(formula_bdd, Fs, Bs1),
    (   nth1(I, Bs1, B1), nth1(I, Bs, B), \+ same(B1, B) -> nth1(I, Fs, F), assertz(failed(heap_growth, F))
    ;   true
    ),
    Big = [x|_].

one_formula(_, Ps) :-
    random_below(8, N0), N is N0 + 1,
    random_formula(N, 4, F),
    random_formula(N, 3, G),
    random_below(N, K),
    formula_bdd(F, B),
    forall(member(P, Ps), check(P, F, G, N, K, B)).

check(P, F, G, N, K, B) :-
    (   failed(P, _) -> true
    ;   catch(holds(P, F, G, N, K, B), E, (print_message(error, E), fail)) -> true
    ;   assertz(failed(P, F-G-N-K))
    ).

formula_bdd(F, B) :- bdd_formula(F, B).

% ---------------------------------------------------------------------
% The properties. F and G are formulas over v(0)..v(N-1), B is F's BDD and
% K a variable below N.

% Every assignment (of at most 5 variables; 16 random ones of more), put
% in by substitution, gives the formula's value.
holds(truth_table, F, _, N, _, B) :-
    (   N =< 5 -> findall(As, assignment(N, As), Ass)
    ;   findall(As, ( between(1, 16, _), random_assignment(N, As) ), Ass)
    ),
    forall(member(As, Ass),
           ( pairs_for(As, 0, Ps), bdd_subst(Ps, B, V), eval(F, As, V) )).
holds(count, F, _, N, _, B) :-
    aggregate_all(count, (assignment(N, As), eval(F, As, 1)), C),
    bdd_sat_count(B, N, C),
    % Over a wider domain every free variable doubles the count.
    N2 is N + 3, C2 is C * 8,
    bdd_sat_count(B, N2, C2).
holds(solutions, F, _, N, _, B) :-
    findall(As, (assignment(N, As), eval(F, As, 1)), Want),
    findall(As, (bdd_solution(B, N, Ps), pairs_values(Ps, As)), Got),
    Got == Want.
% Equal functions, equal terms: a formula built another way (by Shannon
% expansion on K, De Morgan, double negation) and a second formula G,
% whose BDD equals B exactly when their truth tables agree.
holds(canonical, F, G, N, K, B) :-
    substitute(F, K, 1, F1), substitute(F, K, 0, F0),
    formula_bdd(ite(v(K), F1, F0), B1), B1 == B,
    de_morgan(F, FD), formula_bdd(~ ~FD, B2), B2 == B,
    formula_bdd(G, BG),
    (   same_table(F, G, N) -> BG == B ; BG \== B ).
holds(exists, F, _, _, K, B) :-
    substitute(F, K, 1, F1), substitute(F, K, 0, F0),
    formula_bdd(F1 + F0, Want),
    bdd_exists(K, B, Got), Got == Want,
    bdd_exists([K, K], B, Got2), Got2 == Want.
holds(forall, F, _, N, K, B) :-
    substitute(F, K, 1, F1), substitute(F, K, 0, F0),
    formula_bdd(F1 * F0, Want),
    bdd_forall(K, B, Got), Got == Want,
    % Over every variable: the constant the formula's truth table says.
    numlist(0, N, All),
    bdd_forall(All, B, T),
    (   \+ (assignment(N, As), eval(F, As, 0)) -> T == 1 ; T == 0 ).
% Replacing two variables at once by formulas over all of them.
holds(subst, F, G, N, K, B) :-
    K2 is (K + 1) mod N,
    formula_bdd(G, BG), bdd_not(BG, NBG),
    (   K2 =:= K -> Fs = [K-G], Bs = [K-BG] ; Fs = [K-G, K2-(~G)], Bs = [K2-NBG, K-BG] ),
    substitute_all(F, Fs, FS),
    formula_bdd(FS, Want),
    bdd_subst(Bs, B, Got),
    Got == Want.
holds(compose, F, G, _, K, B) :-
    substitute_all(F, [K-G], FS),
    formula_bdd(FS, Want),
    formula_bdd(G, BG),
    bdd_compose(B, K, BG, Got),
    Got == Want.
% Nodes built in a branch that fails are gone; building them again after
% gives nodes that meet the ones kept from before.
holds(backtracking, F, G, _, _, B) :-
    \+ \+ ( formula_bdd(G * F + ~G, _), formula_bdd(F, B1), same(B1, B) ),
    (   formula_bdd(F # G, _), formula_bdd(~F, _), fail ; true ),
    formula_bdd(F, B2), same(B2, B),
    bdd_not(B, NB), formula_bdd(~F, NB2), same(NB2, NB).
holds(database, F, _, _, _, B) :-
    retractall(kept(_, _)),
    assertz(kept(F, B)),
    kept(F, B1), copied(B1, B),
    retract(kept(F, B2)), copied(B2, B).
holds(findall, F, G, _, _, B) :-
    findall(X, ( member(H, [F, G, F]), formula_bdd(H, X) ), [B1, _, B3]),
    copied(B1, B), copied(B3, B).
holds(setof, F, G, _, _, B) :-
    setof(X, H^( member(H, [G, F, ~F]), formula_bdd(H, X) ), L),
    member(B1, L), B1 == B, copied(B1, B), !.
holds(recorded, F, _, _, _, B) :-
    recorda(bdd_property, F-B, Ref),
    recorded(bdd_property, F-B1, Ref), erase(Ref),
    copied(B1, B).
holds(collection, F, G, _, _, B) :-
    formula_bdd(G, BG),
    garbage_collect,
    formula_bdd(F, B1), same(B1, B),
    formula_bdd(G, BG1), same(BG1, BG).
holds(support, F, _, N, _, B) :-
    bdd_support(B, S),
    N1 is N - 1,
    findall(V, ( between(0, N1, V), depends(F, V, N) ), S).
% A BDD and its complement share all nodes but the root.
holds(size, _, _, _, _, B) :-
    bdd_size(B, S),
    bdd_not(B, NB), bdd_size([B, NB, B], S2),
    (   integer(B) -> S2 == 0 ; S2 =:= S + 1 ),
    bdd_support(B, Sup), length(Sup, L),
    S >= L.

same(X, Y) :- X == Y, '$bdd_equiv'(X, Y).

% A BDD that comes back from the database, findall/3 or a record: equal,
% and what is built from it is the node built from the original. (The
% engine gives a stored node back as an equal copy, not as the node
% itself, so $bdd_equiv/2 does not hold for the copy.)
copied(C, B) :-
    C == B,
    bdd_iff(C, B, T), T == 1,
    bdd_var(9, X),
    bdd_and(C, X, CX), bdd_and(B, X, BX), same(CX, BX).

same_table(F, G, N) :-
    \+ ( assignment(N, As), eval(F, As, V), \+ eval(G, As, V) ).

depends(F, V, N) :-
    assignment(N, As), nth0(V, As, 0),
    set_nth(As, V, 1, As1),
    eval(F, As, X), eval(F, As1, Y), X \== Y, !.

% ---------------------------------------------------------------------
% Formulas and their values

assignment(0, []) :- !.
assignment(N, [X|As]) :- N1 is N - 1, ( X = 0 ; X = 1 ), assignment(N1, As).

random_assignment(0, []) :- !.
random_assignment(N, [X|As]) :- random_below(2, X), N1 is N - 1, random_assignment(N1, As).

pairs_for([], _, []).
pairs_for([A|As], I, [I-A|Ps]) :- I1 is I + 1, pairs_for(As, I1, Ps).

set_nth([_|Xs], 0, Y, [Y|Xs]) :- !.
set_nth([X|Xs], I, Y, [X|Ys]) :- I1 is I - 1, set_nth(Xs, I1, Y, Ys).

eval(0, _, 0).
eval(1, _, 1).
eval(v(I), As, X) :- nth0(I, As, X).
eval(~A, As, X) :- eval(A, As, Y), X is 1 - Y.
eval(A * B, As, X) :- eval(A, As, Y), eval(B, As, Z), X is Y /\ Z.
eval(A + B, As, X) :- eval(A, As, Y), eval(B, As, Z), X is Y \/ Z.
eval(A # B, As, X) :- eval(A, As, Y), eval(B, As, Z), X is (Y + Z) mod 2.
eval(A =:= B, As, X) :- eval(A, As, Y), eval(B, As, Z), ( Y =:= Z -> X = 1 ; X = 0 ).
eval(A =< B, As, X) :- eval(A, As, Y), eval(B, As, Z), ( Y =< Z -> X = 1 ; X = 0 ).
eval(ite(C, T, E), As, X) :- eval(C, As, Y), ( Y =:= 1 -> eval(T, As, X) ; eval(E, As, X) ).

substitute(F, K, V, S) :- substitute_all(F, [K-V], S).

substitute_all(v(I), Ps, S) :- !, ( memberchk(I-S0, Ps) -> S = S0 ; S = v(I) ).
substitute_all(F, Ps, S) :- compound(F), !,
    F =.. [Op|As], maplist(substitute_in(Ps), As, Ss), S =.. [Op|Ss].
substitute_all(F, _, F).

substitute_in(Ps, A, S) :- substitute_all(A, Ps, S).

% Negations pushed inwards.
de_morgan(~(A * B), ~DA + ~DB) :- !, de_morgan(A, DA), de_morgan(B, DB).
de_morgan(~(A + B), ~DA * ~DB) :- !, de_morgan(A, DA), de_morgan(B, DB).
de_morgan(~ ~A, D) :- !, de_morgan(A, D).
de_morgan(A * B, DA * DB) :- !, de_morgan(A, DA), de_morgan(B, DB).
de_morgan(A + B, DA + DB) :- !, de_morgan(A, DA), de_morgan(B, DB).
de_morgan(F, F).

% ---------------------------------------------------------------------
% A random formula of depth at most D over N variables, from a linear
% congruential generator of its own so that a seed gives the same formulas
% everywhere.

random_formula(N, D, v(I)) :- D =< 0, !, random_below(N, I).
random_formula(N, D, F) :-
    random_below(16, R),
    D1 is D - 1,
    random_node(R, N, D1, F).

random_node(R, N, _, v(I)) :- R < 3, !, random_below(N, I).
random_node(3, _, _, C) :- !, random_below(2, C).
random_node(R, N, D, ~A) :- R < 6, !, random_formula(N, D, A).
random_node(R, N, D, F) :- R < 15, !,
    nth0(R, [_, _, _, _, _, _, *, *, +, +, #, =:=, =<, *, +], Op),
    random_formula(N, D, A), random_formula(N, D, B),
    F =.. [Op, A, B].
random_node(_, N, D, ite(C, T, E)) :-
    random_formula(N, D, C), random_formula(N, D, T), random_formula(N, D, E).

random_below(N, X) :-
    nb_getval(bdd_seed, S0),
    S is (S0 * 1103515245 + 12345) mod 2147483648,
    nb_setval(bdd_seed, S),
    X is (S >> 16) mod N.
