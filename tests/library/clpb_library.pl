% library(clpb): constraints propagate when variables are bound or
% aliased, labeling, counting, entailment, cardinality, quantified
% variables, residual goals, undoing on backtracking, and the errors.
:- use_module(library(clpb)).

% yes, no, or the error's formal term.
show(G) :-
    (   catch(G, E, true)
    ->  (   var(E) -> write(yes) ; E = error(Formal, _) -> writeq(Formal) ; writeq(E) )
    ;   write(no)
    ),
    nl.

out(X) :- writeq(X), nl.

residual(Vs) :- copy_term(Vs, Cs, Gs), writeq(Cs-Gs), nl.

main :-
    show(sat(_ * _)),
    ( sat(X1 * Y1), out([X1, Y1]) ),
    ( sat(X2 + Y2), X2 = 0, out(Y2) ),
    ( sat(X3 # Y3), residual([X3, Y3]), show(X3 = Y3) ),
    ( sat(X4 =:= Y4), X4 = Y4, out(X4-Y4), residual([X4]) ),
    ( sat(X5 =< Y5), sat(Y5 =< Z5), X5 = 1, out([Y5, Z5]) ),
    ( sat(X6 + Y6), residual([X6, Y6]) ),
    ( sat(X7 =< Y7), residual([X7, Y7]) ),
    ( sat(~(X8 * Y8)), residual([X8, Y8]) ),
    ( sat(X9 + Y9 + Z9), residual([X9, Y9, Z9]) ),
    % Binding to a value outside 0 and 1.
    ( sat(X10 + _Y10), show(X10 = a) ),
    % Two stores meet when a constraint links them, or by aliasing.
    ( sat(A1 =< B1), sat(C1 =< D1), sat(B1 =< C1), A1 = 1, out([B1, C1, D1]) ),
    ( sat(A2 # B2), sat(C2 # D2), B2 = C2, A2 = 1, out([B2, C2, D2]) ),
    % A variable the store no longer depends on goes free.
    ( sat(X11 + Y11), Y11 = 1, residual([X11]) ),
    % Labeling and counting.
    findall([P, Q, R], ( sat(card([2], [P, Q, R])), labeling([P, Q, R]) ), L1), out(L1),
    findall([P, Q], ( sat(P =< Q), labeling([P, Q]) ), L2), out(L2),
    ( sat_count(+[1, _, _, _], N1), out(N1) ),
    ( sat_count(X12 * Y12 + Z12, N2), out(N2), residual([X12, Y12, Z12]) ),
    % The count projects the constraints posted onto the expression's variables.
    ( sat(X13 + _Y13), sat_count(X13 + _Z13, N3), out(N3) ),
    ( sat(card([2-3], [A3, B3, C3, D3])), sat_count(+[1, A3, B3, C3, D3], N4), out(N4) ),
    ( length(Vs50, 50), sat_count(+[1|Vs50], N5), out(N5) ),
    ( length(Vs8, 8), sat(card([1], Vs8)), sat_count(+[1|Vs8], N6), out(N6) ),
    % Entailment.
    ( sat(X14 =< Y14), taut(X14 * ~Y14, T1), out(T1), taut(~X14 + Y14, T2), out(T2), show(taut(X14, _)) ),
    taut(_ + 1, T3), out(T3),
    % Quantified variables stay free and local.
    ( sat(X15^(X15 * Y15)), out(X15-Y15) ),
    ( sat(X16^(X16 # Y16 # Z16)), residual([Y16, Z16]) ),
    % Undone on backtracking.
    ( \+ \+ ( sat(X17 * Y17), out(X17) ), residual([X17, Y17]) ),
    ( sat(X18 + Y18), show(\+ X18 = 0), show(\+ Y18 = 0), show((X18 = 0, Y18 == 1)) ),
    show((sat(X19 * _Y19), X19 = 0)),
    show((sat(*([A4, B4, C4])), [A4, B4, C4] == [1, 1, 1])),
    show(sat(+[])),
    show(sat(card([0], []))),
    % Errors.
    show(sat(foo)),
    show(sat(2)),
    show(sat(_ + f(_))),
    show(sat(card([x], [_]))),
    show(labeling([a])),
    show(labeling(_)),
    show(sat(_)),
    show(sat(1)), show(sat(0)),
    ( sat(X20 =:= Y20), residual([X20, Y20]), X20 = 1, out(Y20) ).
