% library(clpfd) against brute force: for random constraints over small
% domains (arithmetic, divisions by variables, reified comparisons,
% Boolean formulas, linear sums, the global constraints, and constrained
% variables unified with each other), the labelings found are exactly the
% tuples that satisfy the constraint as arithmetic says, in the same
% order; and after all of them every domain is as it was before the
% search.
:- use_module(library(clpfd)).

% A fixed linear congruential sequence, so that every run checks the
% same cases.
:- dynamic(seed/1).
seed(20261217).
random_below(N, R) :-
    retract(seed(S0)),
    S is (S0 * 1103515245 + 12345) mod 2147483648,
    assertz(seed(S)),
    R is (S // 65536) mod N.
random_between(L, H, R) :- N is H - L + 1, random_below(N, R0), R is L + R0.
random_member(L, X) :- length(L, N), random_below(N, I), nth0(I, L, X).

% Expressions over the variables, of bounded depth.
expr(0, Vs, E) :- !, random_below(4, K), ( K =:= 0 -> random_between(-3, 3, E) ; random_member(Vs, E) ).
expr(D, Vs, E) :-
    D1 is D - 1,
    random_below(12, K),
    (   K < 3 -> expr(0, Vs, E)
    ;   K < 5 -> expr(D1, Vs, A), expr(D1, Vs, B), E = A + B
    ;   K < 6 -> expr(D1, Vs, A), expr(D1, Vs, B), E = A - B
    ;   K < 7 -> expr(D1, Vs, A), expr(D1, Vs, B), E = A * B
    ;   K < 8 -> expr(D1, Vs, A), E = abs(A)
    ;   K < 9 -> expr(D1, Vs, A), expr(D1, Vs, B), random_member([min, max], F), E =.. [F, A, B]
    ;   K < 10 -> expr(D1, Vs, A), random_between(2, 4, C), random_member([1, -1], S), M is S*C, E = A // M
    ;   K < 11 -> expr(D1, Vs, A), random_between(2, 4, C), random_member([1, -1], S), M is S*C, E = A mod M
    ;   expr(D1, Vs, A), random_between(2, 4, C), E = A rem C
    ).

relation(R) :- random_member([#=, #\=, #<, #=<, #>, #>=], R).

comparison(D, Vs, C) :- relation(R), expr(D, Vs, A), expr(D, Vs, B), C =.. [R, A, B].

formula(0, Vs, C) :- !, comparison(1, Vs, C).
formula(D, Vs, C) :-
    D1 is D - 1,
    random_below(7, K),
    (   K < 2 -> comparison(1, Vs, C)
    ;   K < 3 -> formula(D1, Vs, A), C = (#\ A)
    ;   formula(D1, Vs, A), formula(D1, Vs, B),
        random_member([#\/, #/\, #==>, #<==, #<==>, #\], F), C =.. [F, A, B]
    ).

% What a constraint means, on integers.
holds(C) :- C =.. [R, A, B], rel(R, P), !, catch(( X is A, Y is B ), _, fail), call(P, X, Y).
holds((A, B)) :- !, holds(A), holds(B).
holds(X = Y) :- !, X =:= Y.
holds(#\ A) :- !, \+ holds(A).
holds(A #\/ B) :- !, ( holds(A) -> true ; holds(B) ).
holds(A #/\ B) :- !, holds(A), holds(B).
holds(A #==> B) :- !, ( holds(A) -> holds(B) ; true ).
holds(A #<== B) :- !, holds(B #==> A).
holds(A #<==> B) :- !, ( holds(A) -> holds(B) ; \+ holds(B) ).
holds(A #\ B) :- !, ( holds(A) -> \+ holds(B) ; holds(B) ).
holds(B #<=> C) :- integer(B), !, ( holds(C) -> B =:= 1 ; B =:= 0 ).
holds(all_different(Vs)) :- !, msort(Vs, S), sort(Vs, S).
holds(all_distinct(Vs)) :- !, holds(all_different(Vs)).
holds(element(I, L, V)) :- !, nth1(I, L, V).
holds(sum(Vs, R, E)) :- !, sum_list(Vs, S), C =.. [R, S, E], holds(C).
holds(scalar_product(Cs, Vs, R, E)) :- !, products(Cs, Vs, 0, S), C =.. [R, S, E], holds(C).
holds(assignment(Xs, Ys)) :- !, inverse(Xs, 1, Ys).

rel(#=, =:=). rel(#\=, =\=). rel(#<, <). rel(#=<, =<). rel(#>, >). rel(#>=, >=).

products([], [], S, S).
products([C|Cs], [V|Vs], S0, S) :- S1 is S0 + C*V, products(Cs, Vs, S1, S).

inverse([], _, _).
inverse([X|Xs], I, Ys) :- nth1(X, Ys, I), I1 is I + 1, inverse(Xs, I1, Ys).

% The constraint's solutions by search, and by enumeration.
check(Name, Vs, Doms, C) :-
    copy_term(Vs-C, Ws-D),
    post_domains(Ws, Doms),
    (   catch(clpfd:call(D), E, ( report(Name, C, error(E)), fail ))
    ->  domains(Ws, Before),
        findall(Ws, label(Ws), Found),
        length(Found, Count), retract(solutions(S0)), S1 is S0 + Count, assertz(solutions(S1)),
        domains(Ws, After),
        copy_term(Vs-C, Xs-B),
        findall(Xs, ( values(Xs, Doms), holds(B) ), Expected),
        (   Found == Expected, Before == After -> true
        ;   Found \== Expected -> report(Name, C, Found \== Expected)
        ;   report(Name, C, domains(Before, After))
        )
    ;   copy_term(Vs-C, Xs-B),
        (   values(Xs, Doms), holds(B) -> report(Name, C, failed_with(Xs)) ; true )
    ).

post_domains([], []).
post_domains([V|Vs], [L-H|Ds]) :- V in L..H, post_domains(Vs, Ds).

values([], []).
values([V|Vs], [L-H|Ds]) :- between(L, H, V), values(Vs, Ds).

domains(Vs, Ds) :- findall(D, ( member(V, Vs), fd_dom(V, D) ), Ds).

:- dynamic(failures/1).
failures(0).
:- dynamic(solutions/1).
solutions(0).
report(Name, C, What) :-
    retract(failures(N)), N1 is N + 1, assertz(failures(N1)),
    write(Name: C), write(' -- '), writeq(What), nl.

random_domains([], []).
random_domains([_|Vs], [L-H|Ds]) :-
    random_between(-4, 2, L), random_between(0, 4, W), H is L + W,
    random_domains(Vs, Ds).

run(Name, Count, Make) :-
    forall(between(1, Count, _),
           ( call(Make, Vs, C), random_domains(Vs, Doms), check(Name, Vs, Doms, C) )).

arithmetic(Vs, C) :- Vs = [_, _, _], comparison(2, Vs, C).
reified(Vs, B #<=> C) :- Vs = [B, _, _, _], Vs = [_|Ws], comparison(1, Ws, C).
% The forms that indexicals reify: X op Y + K and X op K.
reified_simple(Vs, B #<=> C) :-
    Vs = [B, X, Y],
    relation(R), random_between(-2, 2, K),
    (   random_below(2, 0) -> C =.. [R, X, Y + K] ; C =.. [R, X, K] ).
% A constant on either side of a reified comparison, also when the
% variable is bound to another afterwards.
reified_constant(Vs, (B #<=> C, X = Y)) :-
    Vs = [B, X, Y],
    relation(R), random_between(-3, 3, K),
    (   random_below(2, 0) -> C =.. [R, K, X] ; C =.. [R, X, K] ).
% A divisor that is a variable.
division(Vs, C) :-
    Vs = [X, Y, Z], random_member([//, mod, rem], F), E =.. [F, X, Y], relation(R), C =.. [R, E, Z].
% Two constrained variables unified afterwards.
aliased(Vs, (C, X = Y)) :-
    Vs = [_, _, _], formula(1, Vs, C),
    random_member(Vs, X), random_member(Vs, Y).
boolean(Vs, C) :- Vs = [_, _, _], formula(2, Vs, C).
linear(Vs, C) :-
    random_between(2, 4, N), length(Vs, N),
    terms(Vs, E), random_between(-6, 6, K), relation(R), C =.. [R, E, K].
terms([V], C*V) :- !, random_between(-3, 3, C).
terms([V|Vs], C*V + E) :- random_between(-3, 3, C), terms(Vs, E).
global(Vs, C) :-
    random_below(6, K),
    (   K =:= 0 -> random_between(2, 4, N), length(Vs, N), C = all_different(Vs)
    ;   K =:= 1 -> random_between(2, 4, N), length(Vs, N), C = all_distinct(Vs)
    ;   K =:= 2 -> random_between(1, 3, N), length(L, N), Vs = [I, V|L], C = element(I, L, V)
    ;   K =:= 3 -> random_between(1, 3, N), length(L, N), Vs = [S|L], relation(R), C = sum(L, R, S)
    ;   K =:= 4 -> random_between(1, 3, N), length(L, N), Vs = [S|L],
                  findall(Co, ( member(_, L), random_between(-2, 3, Co) ), Cs),
                  relation(R), C = scalar_product(Cs, L, R, S)
    ;   random_between(1, 3, N), length(Xs, N), length(Ys, N), append(Xs, Ys, Vs), C = assignment(Xs, Ys)
    ).

main :-
    run(arithmetic, 150, arithmetic),
    run(reified, 80, reified),
    run(reified_simple, 60, reified_simple),
    run(division, 40, division),
    run(boolean, 80, boolean),
    run(aliased, 60, aliased),
    run(linear, 80, linear),
    run(global, 120, global),
    run(reified_constant, 80, reified_constant),
    failures(N), solutions(S),
    write(failures(N)), nl,
    write(solutions(S)), nl.


