% The BDD built-ins under a small if-then-else written over them: random
% formulas give the same term exactly when their truth tables agree, the
% truth tables are the formulas', and canonicity holds through backtracking,
% the database, findall/3 and setof/3, recorded terms and collections.

:- op(200, fy, ~).
:- op(500, yfx, #).

main :-
    test(build_edge_cases, build_edge_cases),
    test(negation, negation),
    test(univ_case_terminal_answers, univ_case_terminal_answers),
    test(type_codes, type_codes),
    test(vector_size_counts_shared_nodes_once, vector_size),
    test(substitution_step, substitution_step),
    test(errors, errors),
    test(random_formulas, random_formulas(150)),
    test(rebuilt_after_backtracking, rebuilt_after_backtracking),
    test(stored_terms_keep_canonicity, stored_terms),
    test(after_collection, after_collection).

% --- A small library over the built-ins --------------------------------------

ite(F, G, H, R) :-
    '$bdd_univ_case'(F, G, H, Case, R1, R2, R3),
    (   Case =:= 1 -> R = R1
    ;   carrier(Case, R1, R2, R3, X),
        '$bdd_parts'(X, V, _, _),
        cofactors(R1, V, T1, E1),
        cofactors(R2, V, T2, E2),
        cofactors(R3, V, T3, E3),
        ite(T1, T2, T3, T),
        ite(E1, E2, E3, E),
        '$bdd_build'(V, T, E, R),
        '$bdd_store'(R1, R2, R3, R)
    ).

carrier(11, X, _, _, X).
carrier(12, _, X, _, X).
carrier(13, _, _, X, X).
carrier(14, X, _, _, X).
carrier(15, X, _, _, X).
carrier(16, _, X, _, X).
carrier(17, X, _, _, X).

cofactors(X, V, T, E) :-
    (   '$bdd_parts'(X, V1, T0, E0), V1 == V -> T = T0, E = E0
    ;   T = X, E = X
    ).

bdd(0, 0).
bdd(1, 1).
bdd(v(N), B) :- '$bdd_build'(N, 1, 0, B).
bdd(~A, B) :- bdd(A, X), '$bdd_negate'(X, B).
bdd(A*B, R) :- bdd(A, X), bdd(B, Y), ite(X, Y, 0, R).
bdd(A+B, R) :- bdd(A, X), bdd(B, Y), ite(X, 1, Y, R).
bdd(A#B, R) :- bdd(A, X), bdd(B, Y), '$bdd_negate'(Y, NY), ite(X, NY, Y, R).
bdd(A=:=B, R) :- bdd(A, X), bdd(B, Y), '$bdd_negate'(Y, NY), ite(X, Y, NY, R).
bdd(imp(A, B), R) :- bdd(A, X), bdd(B, Y), ite(X, Y, 1, R).
bdd(if(A, B, C), R) :- bdd(A, X), bdd(B, Y), bdd(C, Z), ite(X, Y, Z, R).

% Substitution of BDDs for variables, over $bdd_subst_case/8.
subst(F, Subst, R) :- '$bdd_subst_reset', subst_(F, Subst, R).

subst_(F, Subst, R) :-
    '$bdd_subst_case'(Subst, F, Case, Rest, R0, V, T, E),
    (   Case =:= 0 -> R = R0
    ;   Case =:= 1 -> '$bdd_negate'(R0, R)
    ;   subst_(T, Rest, T1),
        (   Case >= 20 -> '$bdd_negate'(T1, E1)
        ;   subst_(E, Rest, E1)
        ),
        ite(V, T1, E1, P),
        '$bdd_subst_store'(R0, P),
        (   Case mod 2 =:= 1 -> '$bdd_negate'(P, R) ; R = P )
    ).

% --- Evaluation --------------------------------------------------------------

value(0, _, 0).
value(1, _, 1).
value(v(N), A, X) :- arg(N, A, X).
value(~F, A, X) :- value(F, A, Y), X is 1 - Y.
value(F*G, A, X) :- value(F, A, Y), value(G, A, Z), X is Y /\ Z.
value(F+G, A, X) :- value(F, A, Y), value(G, A, Z), X is Y \/ Z.
value(F#G, A, X) :- value(F, A, Y), value(G, A, Z), X is (Y + Z) mod 2.
value(F=:=G, A, X) :- value(F, A, Y), value(G, A, Z), X is 1 - (Y + Z) mod 2.
value(imp(F, G), A, X) :- value(F, A, Y), value(G, A, Z), X is (1 - Y) \/ Z.
value(if(F, G, H), A, X) :-
    value(F, A, Y),
    (   Y =:= 1 -> value(G, A, X) ; value(H, A, X) ).

bdd_value(0, _, 0).
bdd_value(1, _, 1).
bdd_value(B, A, X) :-
    '$bdd_parts'(B, V, T, E),
    arg(V, A, Y),
    (   Y =:= 1 -> bdd_value(T, A, X) ; bdd_value(E, A, X) ).

vars(5).

assignment(A) :- vars(N), functor(A, a, N), bits(1, N, A).
bits(I, N, _) :- I > N, !.
bits(I, N, A) :- arg(I, A, X), (X = 0 ; X = 1), I1 is I + 1, bits(I1, N, A).

table(F, T) :- findall(X, (assignment(A), value(F, A, X)), T).
bdd_table(B, T) :- findall(X, (assignment(A), bdd_value(B, A, X)), T).

% --- Random formulas (a linear congruential generator) ------------------------

next(S0, S) :- S is (S0 * 1103515245 + 12345) mod 2147483648.

formula(0, S0, S, F) :- !, leaf(S0, S, F).
formula(D, S0, S, F) :-
    next(S0, S1),
    K is (S1 >> 16) mod 8,
    D1 is D - 1,
    (   K =:= 0 -> leaf(S1, S, F)
    ;   K =:= 1 -> formula(D1, S1, S, G), F = ~G
    ;   K =:= 7 -> formula(D1, S1, S2, G), formula(D1, S2, S3, H), formula(D1, S3, S, I), F = if(G, H, I)
    ;   formula(D1, S1, S2, G), formula(D1, S2, S, H), op(K, G, H, F)
    ).

leaf(S0, S, F) :-
    next(S0, S),
    K is (S >> 16) mod 12,
    vars(N),
    (   K =:= 10 -> F = 0 ; K =:= 11 -> F = 1 ; V is K mod N + 1, F = v(V) ).

op(2, G, H, G*H).
op(3, G, H, G+H).
op(4, G, H, G#H).
op(5, G, H, G=:=H).
op(6, G, H, imp(G, H)).

random_formulas(N) :-
    random_formulas(N, 4711, []).

random_formulas(0, _, _) :- !.
random_formulas(N, S0, Seen) :-
    formula(4, S0, S, F),
    table(F, T),
    bdd(F, B),
    bdd_table(B, T),
    '$bdd_negate'(B, NB),
    bdd(~F, NB1), NB1 == NB,
    agree(Seen, T, B),
    N1 is N - 1,
    (   N mod 10 =:= 0 -> Seen1 = [T-F|Seen] ; Seen1 = Seen ),
    random_formulas(N1, S, Seen1).

% A formula seen before is rebuilt now: the same term exactly when the
% tables agree.
agree([], _, _).
agree([T0-F0|Seen], T, B) :-
    bdd(F0, B0),
    (   T0 == T -> B0 == B ; B0 \== B ),
    agree(Seen, T, B).

% --- The cases ----------------------------------------------------------------

build_edge_cases :-
    bdd(v(2), X),
    '$bdd_build'(1, X, X, Y), Y == X,
    '$bdd_build'(1, 0, X, N), N = '$bdd_neg'(1, 1, NX), '$bdd_negate'(X, NX1), NX == NX1,
    '$bdd_build'(1, X, 0, P1), '$bdd_build'(1, X, 0, P2), P1 == P2.

negation :-
    bdd(v(1)*v(3), X),
    '$bdd_negate'(X, Y), '$bdd_negate'(Y, Z), Z == X,
    '$bdd_antiv'(X, Y), '$bdd_antiv'(0, 1), \+ '$bdd_antiv'(X, X), \+ '$bdd_antiv'(1, 1),
    '$bdd_negate'(0, 1), '$bdd_negate'(1, 0).

univ_case_terminal_answers :-
    bdd(v(1)+v(2), F), '$bdd_negate'(F, NF), bdd(v(3), G), bdd(v(4), H),
    '$bdd_univ_case'(0, G, H, 1, H1, _, _), H1 == H,
    '$bdd_univ_case'(1, G, H, 1, G1, _, _), G1 == G,
    '$bdd_univ_case'(F, 0, F, 1, Z, _, _), Z == 0,
    '$bdd_univ_case'(F, 1, NF, 1, O, _, _), O == 1.

type_codes :-
    bdd(v(1)*v(2), F), '$bdd_negate'(F, NF), bdd(v(2), G),
    '$bdd_type'(F, F, -1), '$bdd_type'(F, NF, 6), '$bdd_type'(F, G, 7),
    '$bdd_type'(0, 1, 1), '$bdd_type'(0, F, 3), '$bdd_type'(1, 0, 0), '$bdd_type'(1, F, 2),
    '$bdd_type'(F, 0, 4), '$bdd_type'(F, 1, 5),
    bdd(v(1)*v(2) + ~v(1)*v(3), A), bdd(~v(1)*v(2) + v(1)*v(3), B), bdd(~(~v(1)*v(2) + v(1)*v(3)), C),
    '$bdd_transv'(A, B, 1), '$bdd_transv'(A, C, -1), '$bdd_transv'(A, G, 0).

vector_size :-
    bdd(v(1)*v(2) + v(3), B),
    '$bdd_vector_size'([B, B], N), N == 3,
    '$bdd_vector_size'([B, 0, 1], 3),
    '$bdd_negate'(B, NB),
    '$bdd_vector_size'([B, NB], N2), N2 == 4,
    '$bdd_vector_size'([], 0),
    B = '$bdd_pos'(_, _, _),
    bdd(v(1)*v(2) + v(3), B1), B1 == B.

substitution_step :-
    bdd((v(1)*v(2)) # v(3), F),
    bdd(v(4) + v(5), G),
    subst(F, [2-G, 3-1], R),
    bdd(~(v(1)*(v(4)+v(5))), Expected),
    R == Expected,
    subst(F, [], F1), F1 == F,
    subst(F, [1-0], R2), bdd(v(3), E2), R2 == E2.

errors :-
    bdd(v(1), X),
    raises('$bdd_negate'(foo, _), error(type_error(bdd, foo), _)),
    raises('$bdd_negate'([a], _), error(type_error(bdd, [a]), _)),
    raises('$bdd_build'(_, 1, 0, _), error(instantiation_error, _)),
    raises('$bdd_build'(a, 1, 0, _), error(type_error(integer, a), _)),
    raises('$bdd_build'(2, f(x), 0, _), error(type_error(bdd, f(x)), _)),
    raises('$bdd_univ_case'(X, 1, 2, _, _, _, _), error(type_error(bdd, 2), _)),
    \+ '$bdd_parts'(1.5, _, _, _),
    \+ '$bdd_parts'(1, _, _, _),
    L = [X|L],
    raises('$bdd_vector_size'(L, _), error(type_error(list, _), _)),
    raises('$bdd_vector_size'([X|_], _), error(instantiation_error, _)),
    raises('$bdd_vector_size'([X, a], _), error(type_error(bdd, a), _)),
    raises('$bdd_subst_case'([1-a], X, _, _, _, _, _, _), error(type_error(bdd, a), _)),
    raises('$bdd_subst_case'([x], X, _, _, _, _, _, _), error(type_error(pair, x), _)),
    raises('$bdd_subst_case'(L, X, _, _, _, _, _, _), error(type_error(list, _), _)),
    bdd(v(1), X1), X1 == X, '$bdd_vector_size'([X], 1).

% Outputs bound before the call are compared; outputs older than a
% choicepoint are undone on backtracking.
rebuilt_after_backtracking :-
    \+ \+ bdd(v(2)*v(3)+v(4)*v(5), _),
    bdd(v(2)*v(3)+v(4)*v(5), B1),
    bdd(v(4)*v(5)+v(3)*v(2), B2), B1 == B2,
    '$bdd_negate'(B1, NB), \+ '$bdd_negate'(B1, B1), '$bdd_negate'(B1, NB),
    (   '$bdd_build'(1, B1, 0, Old), fail ; true ),
    var(Old),
    '$bdd_univ_case'(0, 1, B1, Case, R, _, _), Case == 1, R == B1,
    bdd(v(1)*(v(2)*v(3)+v(4)*v(5)), B3),
    '$bdd_build'(1, B1, 0, B4), B3 == B4.

stored_terms :-
    bdd(v(1)#v(2)#v(3), B),
    assertz(kept(B)), kept(B1), B1 == B,
    retract(kept(B2)), B2 == B,
    findall(X, bdd(v(1)#v(2)#v(3), X), [B3]), B3 == B,
    setof(Y, F^(member(F, [v(2)#v(1)#v(3), v(3)#v(2)#v(1)]), bdd(F, Y)), [B4]), B4 == B,
    recorda(bdd_key, B, Ref), recorded(bdd_key, B5, Ref), B5 == B, erase(Ref),
    % Stored while the nodes existed, loaded after backtracking took them.
    \+ \+ ( bdd(v(4)*v(5) + ~v(4), C), assertz(kept(C)) ),
    kept(C1),
    bdd(v(4)*v(5) + ~v(4), C2), C1 == C2,
    bdd_table(C1, T), table(v(4)*v(5) + ~v(4), T),
    retract(kept(_)).

after_collection :-
    bdd(v(1)*v(2) + v(3)*v(4) + v(5), B),
    garbage_collect,
    bdd(v(5) + v(3)*v(4) + v(2)*v(1), B1), B1 == B,
    \+ \+ ( bdd(v(1)#v(4), _), garbage_collect ),
    bdd(v(1)#v(4), C), garbage_collect, bdd(v(4)#v(1), C1), C1 == C,
    '$verify_heap'.

raises(G, E) :- catch((G, fail), E, true).

show(Name, T) :- write(Name), put(0':), put(0' ), writeq(T), nl.
test(Name, G) :- ( catch(G, E, (show(Name, E), fail)) -> R = ok ; R = failed ), show(Name, R).
