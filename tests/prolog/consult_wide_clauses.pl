% Clauses of many variables and deeply nested control constructs load and
% run: a head list of 30,000 distinct variables, a body that builds one,
% and 5,000 nested \+ (more local predicates than one clause could have
% before), 2,000 nested disjunctions and if-then-elses; 3,000 nested
% if-then-elses each with a variable of its own, and a variable bound at
% the bottom of 3,000 disjunctions and read after them. Each construct
% becomes a local predicate of its clause, all of them entered. A body of
% 40,000 calls, with 400 variables that live from one call to one 50
% calls later, compiles in time linear in its calls (in their square it
% would take hours).
main :-
    File = 'fixtures/consult/wide_clauses_scratch.pl',
    open(File, write, S),
    variables(30000, Vs),
    copy_term(Vs, Ws),
    nested(5000, negation, Neg),
    nested(2000, disjunction, Dis),
    nested(2000, condition(X), Ite),
    nested(3000, own_variable, Own),
    nested(3000, disjunction, (Y = found), Deep),
    calls(0, 40000, Calls),
    forall(member(C, [wide_head(Vs), (wide_body(L) :- L = Ws), (neg :- Neg), (dis :- Dis),
                      (ite(X, R) :- Ite, R = done), (own :- Own), (deep(Z) :- Deep, Z = Y),
                      (long(Q) :- Calls, Q = ok), (start(K, K) :- true), (check(V, K) :- V == K),
                      (step(_) :- true)]),
           ( write_term(S, C, [quoted(true)]), write(S, '.'), nl(S) )),
    close(S),
    consult(File),
    wide_head(H), distinct(H, NH),
    wide_body(B), distinct(B, NB),
    write([NH, NB]), nl,
    ( neg -> write(neg_true) ; write(neg_false) ), nl,
    ( dis -> write(dis_true) ; write(dis_false) ), nl,
    ite(5000, R1), ( ite(1000, R2) -> true ; R2 = failed ),
    write([R1, R2]), nl,
    ( own -> write(own_true) ; write(own_false) ), nl,
    ( deep(D) -> write(D) ; write(deep_false) ), nl,
    ( long(Q) -> write(Q) ; write(long_false) ), nl.

% The number of distinct variables of a list of variables.
distinct(L, N) :- term_variables(L, Vs), length(Vs, N).

variables(0, []) :- !.
variables(N, [_|Vs]) :- N1 is N - 1, variables(N1, Vs).

% N levels of a construct around true; an even number of negations
% succeeds, and the conditions X > I all hold for a large X; a small one
% takes an else branch, which fails.
nested(N, Kind, G) :- nested(N, Kind, true, G).

nested(0, _, G, G) :- !.
nested(N, Kind, Inner, G) :-
    N1 is N - 1,
    nested(N1, Kind, Inner, G1),
    nest(Kind, N, G1, G).

nest(negation, _, G, \+ G).
nest(disjunction, _, G, (fail ; G)).
nest(condition(X), I, G, (X > I -> G ; fail)).
nest(own_variable, I, G, (V = I -> G ; V == none)).

% The body of calls I..N-1: call 100K + 50 checks the variable V that
% call 100K set to K; the others are step(I).
calls(I, N, G) :- calls(I, N, _, G).

calls(I, N, _, true) :- I >= N, !.
calls(I, N, V, (G, Gs)) :-
    K is I // 100,
    (   I mod 100 =:= 0 -> G = start(V1, K)
    ;   I mod 100 =:= 50 -> G = check(V, K), V1 = V
    ;   G = step(I), V1 = V
    ),
    I1 is I + 1,
    calls(I1, N, V1, Gs).
