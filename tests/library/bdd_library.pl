% library(bdd) through its interface: building from formulas with numbered
% and named variables, the operations, counting into bignums, enumerating,
% the support and node counts, printing as a formula and as a graph, and
% the errors.
:- use_module(library(bdd)).

% yes, no, or the error's formal term.
show(G) :-
    (   catch(G, E, true)
    ->  (   var(E) -> write(yes) ; E = error(Formal, _) -> writeq(Formal) ; writeq(E) )
    ;   write(no)
    ),
    nl.

out(X) :- writeq(X), nl.

main :-
    % Canonical: the same function by different routes is the same term.
    bdd_formula(v(0) * v(1) + ~v(2), F1),
    bdd_formula(~(~v(0) + ~v(1)) + not(v(2)), F2),
    bdd_formula(or(and(x, y), not(z)), [x, y, z], F3),
    show((F1 == F2, F2 == F3)),
    bdd_formula(v(3) =< v(4), I1), bdd_formula(~v(3) + v(4), I2), show(I1 == I2),
    bdd_formula(v(3) >= v(4), J1), bdd_formula(v(4) =< v(3), J2), show(J1 == J2),
    bdd_formula(v(1) < v(2), L1), bdd_formula(~v(1) * v(2), L2), show(L1 == L2),
    bdd_formula((v(1) # v(2)) =:= (v(1) =\= v(2)), T1), show(T1 == 1),
    bdd_formula(ite(v(0), v(1), v(2)), ITE), bdd_var(0, X0), bdd_var(1, X1), bdd_var(2, X2),
    bdd_ite(X0, X1, X2, ITE2), show(ITE == ITE2),
    bdd_formula(true * ~false, T2), show(T2 == 1),
    bdd_not(X0, N0), bdd_not(N0, NN0), show(NN0 == X0),
    bdd_xor(X0, X0, Z), bdd_iff(X0, X0, O), bdd_imp(X0, X0, O2), out([Z, O, O2]),
    % Quantifying, substituting, composing.
    bdd_exists(0, ITE, E1), bdd_formula(v(1) + v(2), E1b), show(E1 == E1b),
    bdd_forall([0, 1], ITE, A1), bdd_formula(v(2) * 0, A1b), show(A1 == A1b),
    bdd_subst([2-X0, 1-N0], ITE, S1), show(S1 == 0),
    bdd_compose(ITE, 0, X1, C1), bdd_formula(v(1) + v(2), C1b), show(C1 == C1b),
    % Tests.
    show(bdd_equal(F1, F3)), show(bdd_taut(T1)), show(bdd_taut(F1)),
    show(bdd_sat(F1)), show(bdd_sat(Z)),
    % Counting, with bignums, and enumerating.
    bdd_sat_count(F1, 3, K1), out(K1),
    bdd_sat_count(F1, [0, 1, 2, 7], K2), out(K2),
    bdd_sat_count(1, 100, K3), out(K3),
    numlist(0, 99, Vs100), bdd_formula(v(99) + v(0), F100), bdd_sat_count(F100, Vs100, K4), out(K4),
    bdd_sat_count(0, 5, K5), out(K5),
    findall(A, bdd_solution(ITE, [0, 1, 2], A), As), out(As),
    findall(A, bdd_solution(1, [], A), As1), out(As1),
    findall(A, bdd_solution(F1, [0, 1, 2, 5], A), As2), length(As2, NA2), out(NA2),
    bdd_support(F1, Sup), out(Sup), bdd_support(1, Sup1), out(Sup1),
    % Nodes: a BDD and its negation share all but the root.
    bdd_size(F1, Size), bdd_not(F1, NF1), bdd_size([F1, NF1], Size2), out(Size-Size2),
    bdd_size(1, Size0), out(Size0),
    % Printing.
    bdd_to_formula(F1, P1), out(P1),
    bdd_to_formula(F1, [x, y, z], P2), out(P2),
    bdd_to_formula(ITE, P3), out(P3),
    bdd_formula(v(0) # v(1) # v(2), Par), bdd_to_formula(Par, P4), out(P4),
    bdd_print(F1), bdd_print(NF1, [x, y, z]),
    bdd_print_graph(Par), bdd_print_graph(NF1, [x, y, z]), bdd_print_graph(0),
    % The printed formula builds the same BDD again.
    bdd_formula(P4, Par2), show(Par2 == Par),
    % Errors.
    show(bdd_and(foo, 1, _)),
    show(bdd_not(_, _)),
    show(bdd_not(1.5, _)),
    show(bdd_var(-1, _)),
    show(bdd_var(a, _)),
    show(bdd_formula(v(0) * foo, _)),
    show(bdd_formula(2, _)),
    show(bdd_formula(x + w, [x, y], _)),
    show(bdd_sat_count(F1, [0, 1], _)),
    show(bdd_sat_count(F1, -1, _)),
    show(bdd_subst([0-X1, 0-X2], F1, _)),
    show(bdd_subst([0-foo], F1, _)),
    show(bdd_subst(nolist, F1, _)),
    show(bdd_exists([0|_], F1, _)),
    show(bdd_solution(F1, [0], _)).
