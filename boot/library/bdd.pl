% library(bdd): reduced ordered binary decision diagrams over the engine's
% node table.
%
% A BDD is a term: 0 (false), 1 (true), or a node '$bdd_pos'(V, T, E) for
% "if variable V then T else E" or '$bdd_neg'(V, T, E) for its complement.
% Variables are numbered by non-negative small integers; a smaller number
% lies nearer the root. The engine keeps the nodes canonical, so two BDDs
% denote the same function exactly when they are identical (==), and they
% stay so through backtracking, the collector, assert/retract, findall/3
% and recorded terms. Nodes live on the global stack like any other term:
% what backtracking undoes is gone, and a BDD is as cheap to keep as its
% node count.
%
% Building:
%   bdd_var(+N, -B)              the variable numbered N
%   bdd_formula(+F, -B)          a formula over v(N) for variable N, the
%   bdd_formula(+F, +Names, -B)  constants 0 and 1 (true, false), and
%                                  ~F, not(F)              negation
%                                  F * G, and(F, G)        conjunction
%                                  F + G, or(F, G)         disjunction
%                                  F # G, xor(F, G), F =\= G   exclusive or
%                                  F =< G, imp(F, G)       implication
%                                  F >= G                  F if G
%                                  F =:= G, iff(F, G)      equivalence
%                                  F < G, F > G            ~F*G, F*(~G)
%                                  ite(C, T, E)            if-then-else
%                                  B                       a BDD itself
%                                with Names a list of atoms, the atom at
%                                position N (from 0) stands for variable N
%   bdd_not(+F, -R), bdd_and(+F, +G, -R), bdd_or/3, bdd_xor/3, bdd_imp/3,
%   bdd_iff/3, bdd_ite(+F, +G, +H, -R)
%   bdd_exists(+Vs, +F, -R), bdd_forall(+Vs, +F, -R)
%                                F with the variables Vs (a number or a
%                                list of them) quantified
%   bdd_subst(+Pairs, +F, -R)    F with every variable N of a pair N-G
%                                replaced by the BDD G, all at once
%   bdd_compose(+F, +N, +G, -R)  F with variable N replaced by G
%
% Testing and counting:
%   bdd_equal(+F, +G), bdd_taut(+F), bdd_sat(+F) (F is satisfiable)
%   bdd_sat_count(+F, +Vs, -Count)
%                                the assignments to the variables Vs (a
%                                list of numbers, or N for 0..N-1) that
%                                make F true; Vs must hold F's support
%   bdd_solution(+F, +Vs, -Assignment)
%                                on backtracking each such assignment, a
%                                list N-Value in increasing order of N,
%                                0 before 1
%   bdd_support(+F, -Vs)         the variables F depends on, in order
%   bdd_size(+F, -N)             the number of nodes of F, or shared by
%                                the BDDs of a list F (terminals not
%                                counted)
%
% Printing:
%   bdd_to_formula(+F, -Formula), bdd_to_formula(+F, +Names, -Formula)
%                                a formula of the syntax above (a tree:
%                                shared nodes are written each time)
%   bdd_print(+F), bdd_print(+F, +Names)
%                                the formula, on the current output
%   bdd_print_graph(+F), bdd_print_graph(+F, +Names)
%                                the node graph, one node a line, children
%                                first: "@K = V ? T : E", where T and E
%                                are 0, 1 or @J, and ~ marks a complement
%                                edge
%
% The engine does one step of if-then-else and of substitution at a time
% ($bdd_univ_case/7, $bdd_subst_case/8) and memoizes results; the
% recursion is here. Walks that must see each node once (counting, the
% support, the graph, the literals a BDD entails) cache per node in the
% engine's substitution table, which a collection may empty: the cache
% only saves work, and what must be exact (the graph's numbering) is also
% kept in an association list by the node's contents.
:- module(bdd, [bdd_var/2, bdd_formula/2, bdd_formula/3,
                bdd_not/2, bdd_and/3, bdd_or/3, bdd_xor/3, bdd_imp/3, bdd_iff/3, bdd_ite/4,
                bdd_exists/3, bdd_forall/3, bdd_subst/3, bdd_compose/4,
                bdd_equal/2, bdd_taut/1, bdd_sat/1, bdd_sat_count/3, bdd_solution/3,
                bdd_support/2, bdd_size/2,
                bdd_to_formula/2, bdd_to_formula/3, bdd_print/1, bdd_print/2,
                bdd_print_graph/1, bdd_print_graph/2,
                op(300, fy, ~), op(500, yfx, #)]).

% ---------------------------------------------------------------------
% Checks

must_be_bdd(F, PI, N) :- var(F), !, throw(error(instantiation_error, context(PI, N))).
must_be_bdd(F, _, _) :- is_bdd(F), !.
must_be_bdd(F, PI, N) :- throw(error(type_error(bdd, F), context(PI, N))).

is_bdd(F) :- integer(F), !, ( F =:= 0 ; F =:= 1 ), !.
is_bdd('$bdd_pos'(_, _, _)).
is_bdd('$bdd_neg'(_, _, _)).

must_be_variable_number(N, PI, A) :- var(N), !, throw(error(instantiation_error, context(PI, A))).
must_be_variable_number(N, PI, A) :- \+ integer(N), !, throw(error(type_error(integer, N), context(PI, A))).
must_be_variable_number(N, PI, A) :- \+ small_variable_number(N), !,
    throw(error(domain_error(bdd_variable, N), context(PI, A))).
must_be_variable_number(_, _, _).

% Variable numbers are the engine's small integers, at least 0; the
% largest is kept for the cache of implied_literals/3.
small_variable_number(N) :- N >= 0, N < 0x1ffffff.

% A number or a list of numbers, sorted without duplicates.
variable_set(Vs, PI, A, _) :- var(Vs), !, throw(error(instantiation_error, context(PI, A))).
variable_set(N, PI, A, [N]) :- integer(N), !, must_be_variable_number(N, PI, A).
variable_set(Vs, PI, A, Set) :-
    variable_list(Vs, PI, A, Vs),
    sort(Vs, Set).

variable_list(L, PI, A, _) :- var(L), !, throw(error(instantiation_error, context(PI, A))).
variable_list([], _, _, _) :- !.
variable_list([N|Ns], PI, A, L0) :- !,
    must_be_variable_number(N, PI, A),
    variable_list(Ns, PI, A, L0).
variable_list(_, PI, A, L0) :- throw(error(type_error(list, L0), context(PI, A))).

% The domain of a count or an enumeration: a list of numbers or N for
% 0..N-1.
domain(Vs, PI, A, _) :- var(Vs), !, throw(error(instantiation_error, context(PI, A))).
domain(N, PI, A, Set) :- integer(N), !,
    (   N >= 0 -> Top is N - 1, numlist(0, Top, Set)
    ;   throw(error(domain_error(not_less_than_zero, N), context(PI, A)))
    ),
    (   Set == [] -> true ; last(Set, L), must_be_variable_number(L, PI, A) ).
domain(Vs, PI, A, Set) :- variable_set(Vs, PI, A, Set).

support_within(F, Set, PI) :-
    bdd_support(F, S),
    (   ord_subset(S, Set) -> true
    ;   ord_subtract(S, Set, [V|_]),
        throw(error(domain_error(bdd_support_variable, V), context(PI, 2)))
    ).

% ---------------------------------------------------------------------
% If-then-else: the engine classifies the operands and looks the step up
% in its memo; Case 1 is an answer, 11 to 17 name the operands that carry
% the top variable (11 the first, 12 the second, 13 the third, 14 the first
% two, 15 first and third, 16 second and third, 17 all three), which are
% split on it.

ite(F, G, H, R) :-
    '$bdd_univ_case'(F, G, H, Case, R1, R2, R3),
    ite_case(Case, R1, R2, R3, R).

ite_case(1, R, _, _, R).
ite_case(11, F, G, H, R) :-
    '$bdd_parts'(F, V, F1, F0),
    ite(F1, G, H, T), ite(F0, G, H, E),
    ite_result(V, T, E, F, G, H, R).
ite_case(12, F, G, H, R) :-
    '$bdd_parts'(G, V, G1, G0),
    ite(F, G1, H, T), ite(F, G0, H, E),
    ite_result(V, T, E, F, G, H, R).
ite_case(13, F, G, H, R) :-
    '$bdd_parts'(H, V, H1, H0),
    ite(F, G, H1, T), ite(F, G, H0, E),
    ite_result(V, T, E, F, G, H, R).
ite_case(14, F, G, H, R) :-
    '$bdd_parts'(F, V, F1, F0), '$bdd_parts'(G, _, G1, G0),
    ite(F1, G1, H, T), ite(F0, G0, H, E),
    ite_result(V, T, E, F, G, H, R).
ite_case(15, F, G, H, R) :-
    '$bdd_parts'(F, V, F1, F0), '$bdd_parts'(H, _, H1, H0),
    ite(F1, G, H1, T), ite(F0, G, H0, E),
    ite_result(V, T, E, F, G, H, R).
ite_case(16, F, G, H, R) :-
    '$bdd_parts'(G, V, G1, G0), '$bdd_parts'(H, _, H1, H0),
    ite(F, G1, H1, T), ite(F, G0, H0, E),
    ite_result(V, T, E, F, G, H, R).
ite_case(17, F, G, H, R) :-
    '$bdd_parts'(F, V, F1, F0), '$bdd_parts'(G, _, G1, G0), '$bdd_parts'(H, _, H1, H0),
    ite(F1, G1, H1, T), ite(F0, G0, H0, E),
    ite_result(V, T, E, F, G, H, R).

ite_result(V, T, E, F, G, H, R) :-
    '$bdd_build'(V, T, E, R),
    '$bdd_store'(F, G, H, R).

% ---------------------------------------------------------------------
% Substitution: Pairs in increasing variable order. Case 0 and 1 are an
% answer (complemented for 1); 10 and 11 split F on its variable, whose
% replacement is V; 20 and 21 the same for children that differ only in
% sign, so one of them is substituted. Results are kept per node in the
% substitution table, which belongs to one substitution at a time.

subst_sorted(Pairs, F, R) :-
    '$bdd_subst_reset',
    subst(Pairs, F, R),
    '$bdd_subst_reset'.

subst(S, F, R) :-
    '$bdd_subst_case'(S, F, Case, Rest, R0, V, T, E),
    subst_case(Case, R0, Rest, V, T, E, R).

subst_case(0, R, _, _, _, _, R).
subst_case(1, R0, _, _, _, _, R) :- '$bdd_negate'(R0, R).
subst_case(10, F, S, V, T, E, R) :- subst_split(F, S, V, T, E, R).
subst_case(11, F, S, V, T, E, R) :- subst_split(F, S, V, T, E, R0), '$bdd_negate'(R0, R).
subst_case(20, F, S, V, T, _, R) :- subst_split_opposite(F, S, V, T, R).
subst_case(21, F, S, V, T, _, R) :- subst_split_opposite(F, S, V, T, R0), '$bdd_negate'(R0, R).

subst_split(F, S, V, T, E, R) :-
    subst(S, T, T1), subst(S, E, E1),
    ite(V, T1, E1, R),
    '$bdd_subst_store'(F, R).

subst_split_opposite(F, S, V, T, R) :-
    subst(S, T, T1), '$bdd_negate'(T1, E1),
    ite(V, T1, E1, R),
    '$bdd_subst_store'(F, R).

% ---------------------------------------------------------------------
% Building

bdd_var(N, B) :-
    must_be_variable_number(N, bdd_var/2, 1),
    '$bdd_build'(N, 1, 0, B).

bdd_not(F, R) :- must_be_bdd(F, bdd_not/2, 1), '$bdd_negate'(F, R).

bdd_and(F, G, R) :- binary_args(F, G, bdd_and/3), ite(F, G, 0, R).
bdd_or(F, G, R) :- binary_args(F, G, bdd_or/3), ite(F, 1, G, R).
bdd_xor(F, G, R) :- binary_args(F, G, bdd_xor/3), xor(F, G, R).
bdd_imp(F, G, R) :- binary_args(F, G, bdd_imp/3), ite(F, G, 1, R).
bdd_iff(F, G, R) :- binary_args(F, G, bdd_iff/3), iff(F, G, R).

bdd_ite(F, G, H, R) :-
    must_be_bdd(F, bdd_ite/4, 1), must_be_bdd(G, bdd_ite/4, 2), must_be_bdd(H, bdd_ite/4, 3),
    ite(F, G, H, R).

binary_args(F, G, PI) :- must_be_bdd(F, PI, 1), must_be_bdd(G, PI, 2).

xor(F, G, R) :- '$bdd_negate'(G, NG), ite(F, NG, G, R).
iff(F, G, R) :- '$bdd_negate'(G, NG), ite(F, G, NG, R).

bdd_formula(Formula, B) :- formula(Formula, [], bdd_formula/2, B).

bdd_formula(Formula, Names, B) :-
    must_be_names(Names, bdd_formula/3, 2),
    formula(Formula, Names, bdd_formula/3, B).

must_be_names(Names, PI, A) :- var(Names), !, throw(error(instantiation_error, context(PI, A))).
must_be_names([], _, _) :- !.
must_be_names([N|Ns], PI, A) :- atom(N), !, must_be_names(Ns, PI, A).
must_be_names([N|_], PI, A) :- !, throw(error(type_error(atom, N), context(PI, A))).
must_be_names(Ns, PI, A) :- throw(error(type_error(list, Ns), context(PI, A))).

formula(F, _, PI, _) :- var(F), !, throw(error(instantiation_error, context(PI, 1))).
formula(F, _, PI, B) :- integer(F), !,
    (   F =:= 0 -> B = 0
    ;   F =:= 1 -> B = 1
    ;   throw(error(domain_error(bdd_formula, F), context(PI, 1)))
    ).
formula(true, _, _, 1) :- !.
formula(false, _, _, 0) :- !.
formula(F, Names, PI, B) :- atom(F), !,
    (   nth0(N, Names, F) -> '$bdd_build'(N, 1, 0, B)
    ;   throw(error(domain_error(bdd_formula, F), context(PI, 1)))
    ).
formula(v(N), _, PI, B) :- !, must_be_variable_number(N, PI, 1), '$bdd_build'(N, 1, 0, B).
formula(F, _, _, F) :- is_bdd(F), !.
formula(F, Names, PI, B) :- unary(F, A), !,
    formula(A, Names, PI, BA), '$bdd_negate'(BA, B).
formula(ite(C, T, E), Names, PI, B) :- !,
    formula(C, Names, PI, BC), formula(T, Names, PI, BT), formula(E, Names, PI, BE),
    ite(BC, BT, BE, B).
formula(F, Names, PI, B) :- binary(F, Op, X, Y), !,
    formula(X, Names, PI, BX), formula(Y, Names, PI, BY),
    apply_op(Op, BX, BY, B).
formula(F, _, PI, _) :- throw(error(domain_error(bdd_formula, F), context(PI, 1))).

unary(~A, A).
unary(not(A), A).

binary(X * Y, and, X, Y).
binary(and(X, Y), and, X, Y).
binary(X + Y, or, X, Y).
binary(or(X, Y), or, X, Y).
binary(X # Y, xor, X, Y).
binary(xor(X, Y), xor, X, Y).
binary(X =\= Y, xor, X, Y).
binary(X =< Y, imp, X, Y).
binary(imp(X, Y), imp, X, Y).
binary(X >= Y, imp, Y, X).
binary(X =:= Y, iff, X, Y).
binary(iff(X, Y), iff, X, Y).
binary(X < Y, below, X, Y).
binary(X > Y, below, Y, X).

apply_op(and, F, G, R) :- ite(F, G, 0, R).
apply_op(or, F, G, R) :- ite(F, 1, G, R).
apply_op(xor, F, G, R) :- xor(F, G, R).
apply_op(imp, F, G, R) :- ite(F, G, 1, R).
apply_op(iff, F, G, R) :- iff(F, G, R).
apply_op(below, F, G, R) :- ite(F, 0, G, R).

% ---------------------------------------------------------------------
% Quantification and substitution

bdd_exists(Vs, F, R) :-
    variable_set(Vs, bdd_exists/3, 1, Set),
    must_be_bdd(F, bdd_exists/3, 2),
    quantify(Set, or, F, R).

bdd_forall(Vs, F, R) :-
    variable_set(Vs, bdd_forall/3, 1, Set),
    must_be_bdd(F, bdd_forall/3, 2),
    quantify(Set, and, F, R).

% One variable at a time, from the bottom up: the cofactors of a lower
% variable are cheaper to combine first.
quantify(Set, Op, F, R) :-
    reverse(Set, Vs),
    quantify_(Vs, Op, F, R).

quantify_([], _, F, F).
quantify_([V|Vs], Op, F, R) :-
    subst_sorted([V-1], F, F1),
    subst_sorted([V-0], F, F0),
    apply_op(Op, F1, F0, F2),
    quantify_(Vs, Op, F2, R).

bdd_subst(Pairs, F, R) :-
    subst_pairs(Pairs, Pairs, bdd_subst/3, Keyed),
    must_be_bdd(F, bdd_subst/3, 2),
    keysort(Keyed, Sorted),
    no_repeated_variable(Sorted, bdd_subst/3),
    subst_sorted(Sorted, F, R).

subst_pairs(L, _, PI, _) :- var(L), !, throw(error(instantiation_error, context(PI, 1))).
subst_pairs([], _, _, []) :- !.
subst_pairs([P|Ps], L0, PI, [N-G|Ks]) :- !,
    (   var(P) -> throw(error(instantiation_error, context(PI, 1)))
    ;   P = N-G -> must_be_variable_number(N, PI, 1), must_be_bdd(G, PI, 1)
    ;   throw(error(type_error(pair, P), context(PI, 1)))
    ),
    subst_pairs(Ps, L0, PI, Ks).
subst_pairs(_, L0, PI, _) :- throw(error(type_error(list, L0), context(PI, 1))).

no_repeated_variable([N-_, M-_|_], PI) :- N == M, !,
    throw(error(domain_error(distinct_variables, N), context(PI, 1))).
no_repeated_variable([_|Ps], PI) :- !, no_repeated_variable(Ps, PI).
no_repeated_variable([], _).

bdd_compose(F, N, G, R) :-
    must_be_bdd(F, bdd_compose/4, 1),
    must_be_variable_number(N, bdd_compose/4, 2),
    must_be_bdd(G, bdd_compose/4, 3),
    subst_sorted([N-G], F, R).

% ---------------------------------------------------------------------
% Tests

bdd_equal(F, G) :- binary_args(F, G, bdd_equal/2), F == G.
bdd_taut(F) :- must_be_bdd(F, bdd_taut/1, 1), F == 1.
bdd_sat(F) :- must_be_bdd(F, bdd_sat/1, 1), F \== 0.

% ---------------------------------------------------------------------
% Per-node traversals. node_step(F, Step) for a node F: literal(Sign, V)
% for the literal of variable V or its complement; hit(Sign, L) when the
% cache holds the BDD L for F's positive node; else split(Sign, P, V, T,
% E) with P the positive node and T, E its children. Sign is 1 when F is
% the complement, else 0. The cache holds BDDs only: a number K is kept
% as the literal of variable K (cache/2, cached/2).

node_step('$bdd_pos'(V, 1, 0), literal(0, V)) :- !.
node_step('$bdd_neg'(V, 1, 0), literal(1, V)) :- !.
node_step(F, Step) :-
    '$bdd_subst_case'([], F, Case, _, R, _, T, E),
    node_step(Case, R, T, E, Step).

node_step(Case, L, _, _, hit(Case, L)) :- Case < 2, !.
node_step(Case, P, T, E, split(Sign, P, V, T, E)) :-
    Sign is Case mod 2,
    arg(1, P, V).

cache(P, K) :-
    '$bdd_build'(K, 1, 0, L),
    '$bdd_subst_store'(P, L).

cached(L, K) :- arg(1, L, K).

% The support.
bdd_support(F, Vs) :-
    must_be_bdd(F, bdd_support/2, 1),
    '$bdd_subst_reset',
    support(F, [], Vs0),
    '$bdd_subst_reset',
    sort(Vs0, Vs).

support(F, Vs, Vs) :- integer(F), !.
support(F, Vs0, Vs) :-
    node_step(F, Step),
    support_step(Step, Vs0, Vs).

support_step(hit(_, _), Vs, Vs).
support_step(literal(_, V), Vs, [V|Vs]).
support_step(split(_, P, V, T, E), Vs0, [V|Vs]) :-
    support(T, Vs0, Vs1),
    support(E, Vs1, Vs),
    cache(P, 0).

bdd_size(F, N) :-
    (   is_list(F) -> Fs = F ; Fs = [F] ),
    must_be_bdds(Fs, bdd_size/2),
    '$bdd_vector_size'(Fs, N).

must_be_bdds([], _).
must_be_bdds([F|Fs], PI) :- must_be_bdd(F, PI, 1), must_be_bdds(Fs, PI).

% Counting: count(F) is the number of assignments to the domain variables
% from F's top variable down that make F true; Rank maps each variable to
% the number of domain variables at or below it. The counts of the nodes
% met are kept under the numbers that the cache gives the nodes.
bdd_sat_count(F, Vs, Count) :-
    must_be_bdd(F, bdd_sat_count/3, 1),
    domain(Vs, bdd_sat_count/3, 2, Set),
    support_within(F, Set, bdd_sat_count/3),
    length(Set, N),
    ranks(Set, N, Pairs),
    list_to_assoc(Pairs, Rank),
    empty_assoc(Counts),
    '$bdd_subst_reset',
    count(F, Rank, C, R, Counts-0, _),
    '$bdd_subst_reset',
    Count is C << (N - R).

ranks([], _, []).
ranks([V|Vs], R, [V-R|Ps]) :- R1 is R - 1, ranks(Vs, R1, Ps).

% count(F, Rank, C, R, S0, S): C assignments over the R lowest domain
% variables; S0 and S the counts kept and the next number.
count(0, _, 0, 0, S, S) :- !.
count(1, _, 1, 0, S, S) :- !.
count(F, Rank, C, R, S0, S) :-
    node_step(F, Step),
    count_step(Step, Rank, C, R, S0, S).

count_step(hit(Sign, L), _, C, R, Counts-N, Counts-N) :-
    cached(L, K),
    get_assoc(K, Counts, C0-R),
    signed(Sign, C0, R, C).
count_step(literal(Sign, V), Rank, C, R, S, S) :-
    get_assoc(V, Rank, R),
    C0 is 1 << (R - 1),
    signed(Sign, C0, R, C).
count_step(split(Sign, P, V, T, E), Rank, C, R, S0, Counts-K1) :-
    get_assoc(V, Rank, R),
    count(T, Rank, CT, RT, S0, S1),
    count(E, Rank, CE, RE, S1, Counts0-K),
    C0 is (CT << (R - 1 - RT)) + (CE << (R - 1 - RE)),
    put_assoc(K, Counts0, C0-R, Counts),
    K1 is K + 1,
    cache(P, K),
    signed(Sign, C0, R, C).

signed(0, C, _, C).
signed(1, C0, R, C) :- C is (1 << R) - C0.

% The literals a satisfiable F entails, as the sorted pairs V-Value (the
% ones on every path to 1), and F's support. For library(clpb), which
% binds them. Each node is walked once for both signs: pair(F, C, NC)
% gives the cubes (BDDs of conjunctions of literals) that F and ~F entail,
% none standing for the cube of 0. The cache keeps both cubes of a
% positive node in one BDD, a node of the variable number kept out of use
% for it (or the one cube when they are equal).
implied_literals(F, Ls, Support) :-
    '$bdd_subst_reset',
    pair(F, C, _, [], Vs),
    '$bdd_subst_reset',
    cube_literals(C, Ls),
    sort(Vs, Support).

pair_variable(0x1ffffff).

pair(0, none, 1, Vs, Vs) :- !.
pair(1, 1, none, Vs, Vs) :- !.
pair(F, C, NC, Vs0, Vs) :-
    node_step(F, Step),
    pair_step(Step, F, C, NC, Vs0, Vs).

pair_step(literal(_, V), F, F, NF, Vs, [V|Vs]) :- '$bdd_negate'(F, NF).
pair_step(hit(Sign, Enc), _, C, NC, Vs, Vs) :-
    (   Enc = '$bdd_pos'(R, _, _), pair_variable(R) -> '$bdd_parts'(Enc, _, A, B)
    ;   Enc = '$bdd_neg'(R, _, _), pair_variable(R) -> '$bdd_parts'(Enc, _, A, B)
    ;   A = Enc, B = Enc
    ),
    signed_pair(Sign, A, B, C, NC).
pair_step(split(Sign, P, V, T, E), _, C, NC, Vs0, [V|Vs]) :-
    pair(T, TC, TN, Vs0, Vs1), pair(E, EC, EN, Vs1, Vs),
    join(V, TC, EC, A), join(V, TN, EN, B),
    pair_variable(R),
    '$bdd_build'(R, A, B, Enc),
    '$bdd_subst_store'(P, Enc),
    signed_pair(Sign, A, B, C, NC).

signed_pair(0, A, B, A, B).
signed_pair(1, A, B, B, A).

% The cube of ite(V, X, Y) from the cubes of X and Y.
join(V, none, B, C) :- !, '$bdd_build'(V, 0, B, C).
join(V, A, none, C) :- !, '$bdd_build'(V, A, 0, C).
join(_, A, B, C) :- meet(A, B, C).

% The literals two cubes share.
meet(A, B, C) :- A == B, !, C = A.
meet(1, _, 1) :- !.
meet(_, 1, 1) :- !.
meet(A, B, C) :-
    '$bdd_parts'(A, VA, TA, EA), '$bdd_parts'(B, VB, TB, EB),
    cube_step(TA, EA, XA, RA), cube_step(TB, EB, XB, RB),
    (   VA < VB -> meet(RA, B, C)
    ;   VA > VB -> meet(A, RB, C)
    ;   XA =:= XB -> meet(RA, RB, C0), literal_and(XA, VA, C0, C)
    ;   meet(RA, RB, C)
    ).

cube_step(T, 0, 1, T) :- !.
cube_step(0, E, 0, E).

literal_and(1, V, C0, C) :- '$bdd_build'(V, C0, 0, C).
literal_and(0, V, C0, C) :- '$bdd_build'(V, 0, C0, C).

cube_literals(1, []) :- !.
cube_literals(C, [V-X|Ls]) :-
    '$bdd_parts'(C, V, T, E),
    cube_step(T, E, X, R),
    cube_literals(R, Ls).

% Enumeration: the domain variables in increasing order, 0 first.
bdd_solution(F, Vs, Assignment) :-
    must_be_bdd(F, bdd_solution/3, 1),
    domain(Vs, bdd_solution/3, 2, Set),
    support_within(F, Set, bdd_solution/3),
    solution(Set, F, Assignment).

solution([], 1, []).
solution([V|Vs], F, [V-X|As]) :-
    F \== 0,
    cofactors(F, V, F1, F0),
    (   X = 0, G = F0 ; X = 1, G = F1 ),
    G \== 0,
    solution(Vs, G, As).

cofactors(F, V, F1, F0) :-
    \+ integer(F),
    '$bdd_parts'(F, W, T, E), W == V, !,
    F1 = T, F0 = E.
cofactors(F, _, F, F).

% ---------------------------------------------------------------------
% Printing

bdd_to_formula(F, Formula) :-
    must_be_bdd(F, bdd_to_formula/2, 1),
    to_formula(F, [], Formula).

bdd_to_formula(F, Names, Formula) :-
    must_be_bdd(F, bdd_to_formula/3, 1),
    must_be_names(Names, bdd_to_formula/3, 2),
    to_formula(F, Names, Formula).

to_formula(F, _, F) :- integer(F), !.
to_formula(F, Names, Formula) :-
    '$bdd_parts'(F, V, T, E),
    variable_name(V, Names, X),
    shannon(T, E, X, Names, Formula).

shannon(1, 0, X, _, X) :- !.
shannon(0, 1, X, _, ~X) :- !.
shannon(1, E, X, Names, X + FE) :- !, to_formula(E, Names, FE).
shannon(0, E, X, Names, ~X * FE) :- !, to_formula(E, Names, FE).
shannon(T, 0, X, Names, X * FT) :- !, to_formula(T, Names, FT).
shannon(T, 1, X, Names, ~X + FT) :- !, to_formula(T, Names, FT).
shannon(T, E, X, Names, X =:= FT) :- '$bdd_antiv'(T, E), !, to_formula(T, Names, FT).
shannon(T, E, X, Names, X * FT + ~X * FE) :-
    to_formula(T, Names, FT), to_formula(E, Names, FE).

variable_name(V, Names, X) :- nth0(V, Names, X), !.
variable_name(V, _, v(V)).

bdd_print(F) :-
    must_be_bdd(F, bdd_print/1, 1),
    to_formula(F, [], Formula),
    print_formula(Formula).

bdd_print(F, Names) :-
    must_be_bdd(F, bdd_print/2, 1),
    must_be_names(Names, bdd_print/2, 2),
    to_formula(F, Names, Formula),
    print_formula(Formula).

print_formula(Formula) :-
    write_term(Formula, [quoted(true)]), nl.

% The graph: nodes numbered from 0 as the depth-first walk leaves them,
% so that children come first. Numbers are given by the node's contents
% (variable and numbered children); the cache only spares walking a
% shared node twice.
bdd_print_graph(F) :-
    must_be_bdd(F, bdd_print_graph/1, 1),
    print_graph(F, []).

bdd_print_graph(F, Names) :-
    must_be_bdd(F, bdd_print_graph/2, 1),
    must_be_names(Names, bdd_print_graph/2, 2),
    print_graph(F, Names).

print_graph(F, Names) :-
    empty_assoc(Ids0),
    '$bdd_subst_reset',
    graph(F, Names, Ids0, _, 0, _, Root),
    '$bdd_subst_reset',
    write('root = '), write_edge(Root), nl.

% graph(F, Names, Ids0, Ids, K0, K, Edge): Edge is the terminal t(F) or
% e(Sign, Id) for node number Id.
graph(F, _, Ids, Ids, K, K, t(F)) :- integer(F), !.
graph(F, Names, Ids0, Ids, K0, K, e(Sign, Id)) :-
    node_step(F, Step),
    graph_step(Step, Names, Ids0, Ids, K0, K, Sign, Id).

graph_step(hit(Sign, L), _, Ids, Ids, K, K, Sign, Id) :- cached(L, Id).
graph_step(literal(Sign, V), Names, Ids0, Ids, K0, K, Sign, Id) :-
    graph_node(V, t(1), t(0), Names, Ids0, Ids, K0, K, Id).
graph_step(split(Sign, P, V, T, E), Names, Ids0, Ids, K0, K, Sign, Id) :-
    graph(T, Names, Ids0, Ids1, K0, K1, ET),
    graph(E, Names, Ids1, Ids2, K1, K2, EE),
    graph_node(V, ET, EE, Names, Ids2, Ids, K2, K, Id),
    cache(P, Id).

graph_node(V, ET, EE, _, Ids, Ids, K, K, Id) :-
    get_assoc(n(V, ET, EE), Ids, Id), !.
graph_node(V, ET, EE, Names, Ids0, Ids, K0, K, K0) :-
    put_assoc(n(V, ET, EE), Ids0, K0, Ids),
    K is K0 + 1,
    variable_name(V, Names, X),
    write(@), write(K0), write(' = '), write_term(X, [quoted(true)]),
    write(' ? '), write_edge(ET), write(' : '), write_edge(EE), nl.

write_edge(t(F)) :- write(F).
write_edge(e(0, Id)) :- write(@), write(Id).
write_edge(e(1, Id)) :- write('~@'), write(Id).
