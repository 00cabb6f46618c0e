% A groundness analyser: abstract interpretation of a small program, held
% as cl(Head, Body) facts, to a fixpoint of call and success patterns. An
% argument's mode is g (ground) or a (any); a success pattern is a list of
% modes, or bot while no clause is known to succeed.

bench(N) :-
    loop(N), analyse(T), length(T, 14),
    lookup(T, nrev(g, a), S1), S1 == [g, g],
    lookup(T, solve(g, a), S2), S2 == [g, a].

loop(0) :- !.
loop(N) :-
    ( analyse(_), fail ; true ),
    N1 is N - 1,
    loop(N1).

analyse(Table) :-
    findall(e(P, bot), entry(P), T0),
    fixpoint(T0, Table).

entry(nrev(g, a)).
entry(qsort(g, a)).
entry(path(g, a)).
entry(eval(g, a)).
entry(solve(g, a)).
entry(flatten(g, a)).

fixpoint(T0, T) :-
    step(T0, T0, T1),
    ( T1 == T0 -> T = T0 ; fixpoint(T1, T) ).

% step(Entries, Table, Table1): each entry's success pattern recomputed
% from its clauses against Table; new call patterns met on the way are
% added with bot.
step([], T, T).
step([e(Call, _)|Es], T0, T) :-
    functor(Call, F, N),
    functor(Head, F, N),
    findall(S-New, ( cl(Head, Body), clause_success(Call, Head, Body, T0, S, New) ), Rs),
    lub_all(Rs, bot, S1, [], News),
    update(T0, Call, S1, T1),
    add_new(News, T1, T2),
    step(Es, T2, T).

clause_success(Call, Head, Body, T, S, New) :-
    Call =.. [_|Modes],
    Head =.. [_|Args],
    ground_modes(Modes, Args),
    body(Body, T, [], New, Ok),
    ( Ok == yes -> modes_of(Args, S) ; S = bot ).

ground_modes([], []).
ground_modes([g|Ms], [A|As]) :- !, ground_term(A), ground_modes(Ms, As).
ground_modes([_|Ms], [_|As]) :- ground_modes(Ms, As).

ground_term(A) :- term_variables(A, Vs), all_g(Vs).

all_g([]).
all_g([g|Vs]) :- all_g(Vs).

modes_of([], []).
modes_of([A|As], [M|Ms]) :- ( ground(A) -> M = g ; M = a ), modes_of(As, Ms).

% body(Goals, Table, New0, New, Ok): Ok is no where a goal cannot succeed
% (a call whose success pattern is still bot), and the goals after it are
% not looked at.
body([], _, New, New, yes).
body([G|Gs], T, New0, New, Ok) :-
    goal(G, T, New0, New1, Ok1),
    ( Ok1 == yes -> body(Gs, T, New1, New, Ok) ; New = New1, Ok = no ).

goal(X = Y, _, N, N, yes) :- !, ( ground(X) -> ground_term(Y) ; ground(Y) -> ground_term(X) ; X = Y ).
goal(X is _, _, N, N, yes) :- !, ground_term(X).
goal(X < Y, _, N, N, yes) :- !, ground_term(X), ground_term(Y).
goal(X >= Y, _, N, N, yes) :- !, ground_term(X), ground_term(Y).
goal(X =< Y, _, N, N, yes) :- !, ground_term(X), ground_term(Y).
goal(X > Y, _, N, N, yes) :- !, ground_term(X), ground_term(Y).
goal(atomic(_), _, N, N, yes) :- !.
goal(G, T, N0, N, Ok) :-
    G =.. [F|Args],
    modes_of(Args, Ms),
    Call =.. [F|Ms],
    ( lookup(T, Call, S) -> N = N0 ; S = bot, N = [Call|N0] ),
    ( S == bot -> Ok = no ; Ok = yes, ground_modes(S, Args) ).

lookup([e(C, S)|Es], Call, S1) :- ( C == Call -> S1 = S ; lookup(Es, Call, S1) ).

% lub_all(Results, S0, S, News0, News): the least upper bound of the
% success patterns, and the new calls of all clauses.
lub_all([], S, S, N, N).
lub_all([S1-New|Rs], S0, S, N0, N) :-
    lub(S0, S1, S2),
    append(New, N0, N1),
    lub_all(Rs, S2, S, N1, N).

lub(bot, S, S) :- !.
lub(S, bot, S) :- !.
lub([], [], []).
lub([M1|Ms1], [M2|Ms2], [M|Ms]) :- ( M1 == g, M2 == g -> M = g ; M = a ), lub(Ms1, Ms2, Ms).

update([e(C, S0)|Es], Call, S, [e(C, S1)|Es1]) :-
    ( C == Call -> S1 = S, Es1 = Es ; S1 = S0, update(Es, Call, S, Es1) ).

add_new([], T, T).
add_new([C|Cs], T0, T) :-
    ( lookup(T0, C, _) -> T1 = T0 ; append(T0, [e(C, bot)], T1) ),
    add_new(Cs, T1, T).

% The program analysed.
cl(nrev([], []), []).
cl(nrev([X|Xs], R), [nrev(Xs, R1), app(R1, [X], R)]).
cl(app([], L, L), []).
cl(app([X|Xs], L, [X|R]), [app(Xs, L, R)]).
cl(qsort([], []), []).
cl(qsort([X|Xs], S), [part(Xs, X, L, B), qsort(L, SL), qsort(B, SB), app(SL, [X|SB], S)]).
cl(part([], _, [], []), []).
cl(part([X|Xs], P, [X|L], B), [X =< P, part(Xs, P, L, B)]).
cl(part([X|Xs], P, L, [X|B]), [X > P, part(Xs, P, L, B)]).
cl(path(X, Y), [edge(X, Y)]).
cl(path(X, Y), [edge(X, Z), path(Z, Y)]).
cl(edge(a, b), []).
cl(edge(b, c), []).
cl(edge(c, d), []).
cl(eval(N, N), [atomic(N)]).
cl(eval(plus(A, B), V), [eval(A, VA), eval(B, VB), V is VA + VB]).
cl(eval(times(A, B), V), [eval(A, VA), eval(B, VB), V is VA * VB]).
cl(eval(let(X, E, B), V), [eval(E, VE), subst(B, X, VE, B1), eval(B1, V)]).
cl(subst(X, X, V, V), []).
cl(subst(plus(A, B), X, V, plus(A1, B1)), [subst(A, X, V, A1), subst(B, X, V, B1)]).
cl(subst(times(A, B), X, V, times(A1, B1)), [subst(A, X, V, A1), subst(B, X, V, B1)]).
cl(subst(N, _, _, N), [atomic(N)]).
cl(solve(true, []), []).
cl(solve((A, B), P), [solve(A, PA), solve(B, PB), app(PA, PB, P)]).
cl(solve(G, [G|P]), [rule(G, B), solve(B, P)]).
cl(rule(p(X), q(X)), []).
cl(rule(q(X), (r(X), s(X))), []).
cl(rule(r(1), true), []).
cl(rule(s(Y), t(Y, _)), []).
cl(rule(t(_, Z), true), [Z = 2]).
cl(flatten(X, [X]), [atomic(X)]).
cl(flatten(t(L, R), F), [flatten(L, FL), flatten(R, FR), app(FL, FR, F)]).
cl(flatten(n(X, L), [X|F]), [flatten(L, F)]).
cl(len([], 0), []).
cl(len([_|Xs], N), [len(Xs, N0), N is N0 + 1]).
cl(sum_len(L, N), [flatten(L, F), len(F, N)]).
