% library(clpb): Boolean constraints on Prolog variables, over
% library(bdd).
%
%   sat(+Expr)          Expr holds; fails when it cannot
%   taut(+Expr, -T)     T = 1 when the constraints posted entail Expr,
%                       T = 0 when they entail ~Expr; fails otherwise
%   labeling(+Vs)       each variable of the list takes 0, then 1, on
%                       backtracking
%   sat_count(+Expr, -N)
%                       the number of assignments to the variables of
%                       Expr that make Expr true and leave the constraints
%                       posted satisfiable
%
% Expressions: a variable, 0, 1, ~E, E + F, E * F, E # F (exclusive or),
% E =:= F, E =\= F, E =< F, E >= F, E < F, E > F, card(Is, Es) (the
% number of true expressions of the list Es is one of Is, a list of
% integers and ranges L-H), +(Es) and *(Es) (disjunction and conjunction
% of a list), and X^E (E for some value of the variables of X, which are
% local to it).
%
% Each constrained variable carries the attribute v(I, S): I is its
% variable number in the BDDs and S a store variable, shared by all the
% variables that some constraint links, whose attribute store(B, Pairs)
% holds the conjunction B of their constraints and the pairs I-Var of its
% variables. Binding a variable restricts its store's BDD; a variable
% that the BDD entails or excludes is bound at once, and one the BDD no
% longer depends on loses its attribute. The top level shows a store as
% sat(E) with E the store's algebraic normal form: its monomials joined
% by # after =\= (=:= when the constant 1 is among them).
:- module(clpb, [sat/1, taut/2, labeling/1, sat_count/2,
                 op(300, fy, ~), op(500, yfx, #)]).

:- use_module(library(bdd)).

sat(Expr) :-
    parse_expr(Expr, sat/1, Env, B),
    env_stores(Env, Stores),
    conjoin_stores(Stores, B, B1),
    B1 \== 0,
    env_pairs(Env, Pairs0),
    store_pairs(Stores, Pairs0, Pairs),
    new_store(B1, Pairs).

taut(Expr, T) :-
    parse_expr(Expr, taut/2, Env, B),
    env_stores(Env, Stores),
    conjoin_stores(Stores, 1, C),
    bdd_not(B, NB),
    (   bdd_and(C, NB, 0) -> T = 1
    ;   bdd_and(C, B, 0) -> T = 0
    ).

sat_count(Expr, N) :-
    parse_expr(Expr, sat_count/2, Env, B),
    env_stores(Env, Stores),
    conjoin_stores(Stores, B, B1),
    env_indices(Env, Is),
    store_pairs(Stores, [], Pairs),
    pairs_keys(Pairs, All),
    sort(Is, Own),
    ord_subtract(All, Own, Others),
    bdd_exists(Others, B1, B2),
    bdd_sat_count(B2, Own, N).

labeling(Vs) :-
    must_be_label_list(Vs, Vs),
    label(Vs).

must_be_label_list(L, _) :- var(L), !, throw(error(instantiation_error, context(labeling/1, 1))).
must_be_label_list([], _) :- !.
must_be_label_list([V|Vs], L0) :- !,
    (   var(V) -> true
    ;   V == 0 -> true
    ;   V == 1 -> true
    ;   throw(error(domain_error(clpb_variable, V), context(labeling/1, 1)))
    ),
    must_be_label_list(Vs, L0).
must_be_label_list(_, L0) :- throw(error(type_error(list, L0), context(labeling/1, 1))).

label([]).
label([V|Vs]) :-
    (   var(V) -> ( V = 0 ; V = 1 ) ; true ),
    label(Vs).

% ---------------------------------------------------------------------
% Expressions. The environment lists an entry x(Var, I, Kind) for each free
% variable met: Kind is old(S) for a constrained variable of store S, new
% for one that gets the number I now.

parse_expr(Expr, PI, Env, B) :-
    parse(Expr, [], PI, [], Env0, B),
    reverse(Env0, Env).

parse(E, Local, PI, Env0, Env, B) :- var(E), !, variable(E, Local, Env0, Env, B, PI).
parse(E, _, PI, Env, Env, B) :- integer(E), !,
    (   E =:= 0 -> B = 0
    ;   E =:= 1 -> B = 1
    ;   throw(error(domain_error(clpb_expr, E), context(PI, 1)))
    ).
parse(~E, Local, PI, Env0, Env, B) :- !,
    parse(E, Local, PI, Env0, Env, B0), bdd_not(B0, B).
parse(X^E, Local, PI, Env0, Env, B) :- !,
    term_variables(X, QVs),
    fresh_locals(QVs, Local, Local1, Is),
    parse(E, Local1, PI, Env0, Env, B0),
    bdd_exists(Is, B0, B).
parse(card(Is, Es), Local, PI, Env0, Env, B) :- !,
    cardinalities(Is, PI, Ranges),
    must_be_list(Es, PI),
    parse_list(Es, Local, PI, Env0, Env, Bs),
    card(Bs, Ranges, B).
parse(+(Es), Local, PI, Env0, Env, B) :- is_list(Es), !,
    parse_list(Es, Local, PI, Env0, Env, Bs),
    fold(Bs, bdd_or, 0, B).
parse(*(Es), Local, PI, Env0, Env, B) :- is_list(Es), !,
    parse_list(Es, Local, PI, Env0, Env, Bs),
    fold(Bs, bdd_and, 1, B).
parse(E, Local, PI, Env0, Env, B) :- connective(E, Op, X, Y), !,
    parse(X, Local, PI, Env0, Env1, BX),
    parse(Y, Local, PI, Env1, Env, BY),
    combine(Op, BX, BY, B).
parse(E, _, PI, _, _, _) :- throw(error(domain_error(clpb_expr, E), context(PI, 1))).

connective(X + Y, or, X, Y).
connective(X * Y, and, X, Y).
connective(X # Y, xor, X, Y).
connective(X =\= Y, xor, X, Y).
connective(X =:= Y, iff, X, Y).
connective(X =< Y, imp, X, Y).
connective(X >= Y, imp, Y, X).
connective(X < Y, below, X, Y).
connective(X > Y, below, Y, X).

combine(or, F, G, B) :- bdd_or(F, G, B).
combine(and, F, G, B) :- bdd_and(F, G, B).
combine(xor, F, G, B) :- bdd_xor(F, G, B).
combine(iff, F, G, B) :- bdd_iff(F, G, B).
combine(imp, F, G, B) :- bdd_imp(F, G, B).
combine(below, F, G, B) :- bdd_ite(F, 0, G, B).

parse_list([], _, _, Env, Env, []).
parse_list([E|Es], Local, PI, Env0, Env, [B|Bs]) :-
    parse(E, Local, PI, Env0, Env1, B),
    parse_list(Es, Local, PI, Env1, Env, Bs).

fold([], _, B, B).
fold([B|Bs], Op, B0, R) :- call(Op, B0, B, B1), fold(Bs, Op, B1, R).

must_be_list(L, _) :- is_list(L), !.
must_be_list(L, PI) :- var(L), !, throw(error(instantiation_error, context(PI, 1))).
must_be_list(L, PI) :- throw(error(type_error(list, L), context(PI, 1))).

variable(V, Local, Env, Env, B, _) :- local_index(Local, V, I), !, bdd_var(I, B).
variable(V, _, Env, Env, B, _) :- env_index(Env, V, I), !, bdd_var(I, B).
variable(V, _, Env, [x(V, I, old(S))|Env], B, _) :- get_attr(V, clpb, v(I, S)), !, bdd_var(I, B).
variable(V, _, Env, [x(V, I, new)|Env], B, _) :- fresh_index(I), bdd_var(I, B).

local_index([V0-I0|Ls], V, I) :- ( V0 == V -> I = I0 ; local_index(Ls, V, I) ).

env_index([x(V0, I0, _)|Es], V, I) :- ( V0 == V -> I = I0 ; env_index(Es, V, I) ).

fresh_locals([], Local, Local, []).
fresh_locals([V|Vs], Local0, Local, [I|Is]) :-
    fresh_index(I),
    fresh_locals(Vs, [V-I|Local0], Local, Is).

fresh_index(I) :- flag('$clpb_variable', I, I + 1).

% card(Is, Es): counts[K] is the BDD of "exactly K of the expressions so
% far are true".
cardinalities(Is, PI, _) :- \+ is_list(Is), !, must_be_list(Is, PI).
cardinalities(Is, PI, Rs) :- cardinality_ranges(Is, PI, Rs).

cardinality_ranges([], _, []).
cardinality_ranges([I|Is], PI, [L-H|Rs]) :-
    (   integer(I) -> L = I, H = I
    ;   nonvar(I), I = L-H, integer(L), integer(H) -> true
    ;   throw(error(domain_error(clpb_cardinality, I), context(PI, 1)))
    ),
    cardinality_ranges(Is, PI, Rs).

card(Bs, Ranges, B) :-
    counts(Bs, [1], Counts),
    card_or(Counts, 0, Ranges, 0, B).

counts([], Cs, Cs).
counts([B|Bs], Cs0, Cs) :-
    shift(Cs0, B, 0, Cs1),
    counts(Bs, Cs1, Cs).

% New count K: B then old K-1 else old K.
shift([], B, Prev, [C]) :- bdd_and(B, Prev, C).
shift([C0|Cs0], B, Prev, [C|Cs]) :-
    bdd_ite(B, Prev, C0, C),
    shift(Cs0, B, C0, Cs).

card_or([], _, _, B, B).
card_or([C|Cs], K, Ranges, B0, B) :-
    (   in_ranges(Ranges, K) -> bdd_or(B0, C, B1) ; B1 = B0 ),
    K1 is K + 1,
    card_or(Cs, K1, Ranges, B1, B).

in_ranges([L-H|Rs], K) :- ( K >= L, K =< H -> true ; in_ranges(Rs, K) ).

% ---------------------------------------------------------------------
% Stores

env_stores(Env, Stores) :- env_stores_(Env, [], Stores).

env_stores_([], Ss, Ss).
env_stores_([x(_, _, Kind)|Es], Ss0, Ss) :-
    (   Kind = old(S), \+ member_eq(S, Ss0) -> env_stores_(Es, [S|Ss0], Ss)
    ;   env_stores_(Es, Ss0, Ss)
    ).

member_eq(X, [Y|Ys]) :- ( X == Y -> true ; member_eq(X, Ys) ).

conjoin_stores([], B, B).
conjoin_stores([S|Ss], B0, B) :-
    get_attr(S, clpb, store(BS, _)),
    bdd_and(B0, BS, B1),
    conjoin_stores(Ss, B1, B).

store_pairs([], Ps0, Ps) :- keysort(Ps0, Ps).
store_pairs([S|Ss], Ps0, Ps) :-
    get_attr(S, clpb, store(_, SPs)),
    append(SPs, Ps0, Ps1),
    store_pairs(Ss, Ps1, Ps).

env_pairs([], []).
env_pairs([x(V, I, Kind)|Es], Ps) :-
    (   Kind == new -> Ps = [I-V|Ps1] ; Ps = Ps1 ),
    env_pairs(Es, Ps1).

env_indices([], []).
env_indices([x(_, I, _)|Es], [I|Is]) :- env_indices(Es, Is).

% A store for B over the variables of Pairs (sorted by number): the
% variables B entails or excludes are bound, those it does not depend on
% let go, and the others point to the new store.
new_store(B, Pairs0) :-
    live_pairs(Pairs0, Pairs1),
    bdd:implied_literals(B, Implied, Support),
    forced(Pairs1, Support, Implied, Kept, Bound),
    (   Bound == [] -> B1 = B
    ;   values(Bound, Subst), bdd_subst(Subst, B, B1)
    ),
    (   Kept == [] -> true
    ;   put_attr(S, clpb, store(B1, Kept)),
        point_to(Kept, S)
    ),
    bind(Bound).

live_pairs([], []).
live_pairs([I-V|Ps], Live) :-
    (   var(V) -> Live = [I-V|Live1] ; Live = Live1 ),
    live_pairs(Ps, Live1).

% forced(Pairs, Support, Implied, Kept, Bound): Bound the pairs I-V-Value
% whose value the BDD entails, Kept those it still depends on; the rest
% lose the attribute. Pairs, Support and Implied are sorted.
forced([], _, _, [], []).
forced([I-V|Ps], Support, Implied, Kept, Bound) :-
    (   \+ ord_memberchk(I, Support) ->
        del_attr(V, clpb), Kept = Kept1, Bound = Bound1
    ;   implied_value(Implied, I, X) ->
        del_attr(V, clpb), Kept = Kept1, Bound = [I-V-X|Bound1]
    ;   Kept = [I-V|Kept1], Bound = Bound1
    ),
    forced(Ps, Support, Implied, Kept1, Bound1).

implied_value([J-X0|Ls], I, X) :- ( J == I -> X = X0 ; J < I, implied_value(Ls, I, X) ).

values([], []).
values([I-_-X|Bs], [I-X|Ps]) :- values(Bs, Ps).

point_to([], _).
point_to([I-V|Ps], S) :- put_attr(V, clpb, v(I, S)), point_to(Ps, S).

bind([]).
bind([_-V-X|Bs]) :- V = X, bind(Bs).

% The variable of number I, store S, was bound to Other.
attr_unify_hook(v(I, S), Other) :-
    get_attr(S, clpb, store(B, Pairs)),
    unified(Other, I, S, B, Pairs).

unified(Other, I, _, B, Pairs) :- integer(Other), ( Other =:= 0 ; Other =:= 1 ), !,
    bdd_compose(B, I, Other, B1),
    B1 \== 0,
    new_store(B1, Pairs).
unified(Other, I, S, B, Pairs) :- var(Other), get_attr(Other, clpb, v(J, S2)), !,
    bdd_var(J, X),
    bdd_compose(B, I, X, B1),
    (   S2 == S -> B2 = B1, Pairs1 = Pairs
    ;   get_attr(S2, clpb, store(BS2, Pairs2)),
        bdd_and(B1, BS2, B2),
        append(Pairs, Pairs2, Pairs3),
        keysort(Pairs3, Pairs1)
    ),
    B2 \== 0,
    drop_pair(Pairs1, I, Pairs4),
    new_store(B2, Pairs4).
unified(Other, I, S, _, _) :- var(Other), !,
    put_attr(Other, clpb, v(I, S)).
unified(Other, _, _, _, _) :-
    throw(error(type_error(boolean, Other), _)).

drop_pair([], _, []).
drop_pair([J-V|Ps], I, Out) :-
    (   J == I -> Out = Ps ; Out = [J-V|Out1], drop_pair(Ps, I, Out1) ).

% ---------------------------------------------------------------------
% Residual goals

attribute_goals(V) -->
    { get_attr(V, clpb, v(_, S)),
      get_attr(S, clpb, store(B, Pairs)),
      anf(B, Monomials),
      monomials_expr(Monomials, Pairs, Expr) },
    [sat(Expr)].

% The algebraic normal form: a sorted list of monomials, each the sorted
% list of its variable numbers ([] the constant 1); F = E xor V*(T xor E).
anf(0, []) :- !.
anf(1, [[]]) :- !.
anf(F, Ms) :-
    '$bdd_parts'(F, V, T, E),
    anf(T, MT), anf(E, ME),
    sym_diff(MT, ME, MD),
    times(MD, V, MV),
    sym_diff(ME, MV, Ms0),
    msort(Ms0, Ms).

times([], _, []).
times([M|Ms], V, [[V|M]|VMs]) :- times(Ms, V, VMs).

sym_diff(A, B, D) :-
    msort(A, SA), msort(B, SB),
    ord_subtract(SA, SB, D1), ord_subtract(SB, SA, D2),
    append(D1, D2, D).

monomials_expr([[]|Ms], Pairs, Expr) :- !,
    products(Ms, Pairs, Ps),
    (   Ps = [P] -> Expr = ~P
    ;   Ps = [P|Rest], xor_chain(Rest, R), Expr = (P =:= R)
    ).
monomials_expr(Ms, Pairs, Expr) :-
    products(Ms, Pairs, Ps),
    (   Ps = [P] -> Expr = P
    ;   Ps = [P|Rest], xor_chain(Rest, R), Expr = (P =\= R)
    ).

products([], _, []).
products([M|Ms], Pairs, [P|Ps]) :-
    monomial(M, Pairs, P),
    products(Ms, Pairs, Ps).

monomial([I|Is], Pairs, P) :-
    pair_variable(Pairs, I, V),
    monomial_(Is, Pairs, V, P).

monomial_([], _, P, P).
monomial_([I|Is], Pairs, P0, P) :-
    pair_variable(Pairs, I, V),
    monomial_(Is, Pairs, P0 * V, P).

xor_chain([P|Ps], R) :- xor_chain_(Ps, P, R).

xor_chain_([], R, R).
xor_chain_([P|Ps], R0, R) :- xor_chain_(Ps, R0 # P, R).

pair_variable([J-V0|Ps], I, V) :- ( J == I -> V = V0 ; pair_variable(Ps, I, V) ).
