% A parser of English questions about geography into logical forms: a
% grammar on difference lists with number and case agreement, relative
% clauses, prepositional phrases, quantifiers and a lexicon indexed on the
% word, tried clause after clause with much backtracking.

bench(N) :-
    loop(N), parse_all(Fs), length(Fs, 16),
    Fs = [q(X^(river(Y), exists(Z)))|_], X == Y, Y == Z.

loop(0) :- !.
loop(N) :-
    ( parse_all(_), fail ; true ),
    N1 is N - 1,
    loop(N1).

parse_all(Fs) :- findall(F, ( question(Ws), once(parse(Ws, F)) ), Fs).

question([what, rivers, are, there, ?]).
question([does, afghanistan, border, china, ?]).
question([what, is, the, capital, of, upper_volta, ?]).
question([where, is, the, largest, country, ?]).
question([which, countries, are, european, ?]).
question([how, large, is, the, smallest, american, country, ?]).
question([what, is, the, ocean, that, borders, african, countries, and, that, borders, asian, countries, ?]).
question([what, are, the, capitals, of, the, countries, bordering, the, baltic, ?]).
question([which, countries, are, bordered, by, two, seas, ?]).
question([how, many, countries, does, the, danube, flow, through, ?]).
question([which, country, borders, the, country, whose, capital, is, london, ?]).
question([is, there, some, ocean, that, does, not, border, any, country, ?]).
question([what, are, the, countries, from, which, a, river, flows, into, the, black_sea, ?]).
question([which, european, countries, border, a, country, that, borders, china, ?]).
question([does, the, rhine, flow, through, a, country, that, borders, france, ?]).
question([what, is, the, population, of, the, largest, african, country, ?]).

parse(Ws, q(F)) :- question_form(F, Ws, [?]).

% Questions.
question_form(X^(P, exists(X)), [what|S0], S) :- S0 = [N|S1], noun(N, pl, X, P), verb_be(pl, S1, [there|S]).
question_form(X^F, [what|S0], S) :- verb_be(Num, S0, S1), np(Num, 3, subj, X, true, F, S1, S).
question_form(X^F, [where|S0], S) :- verb_be(Num, S0, S1), np(Num, 3, subj, Y, place(Y, X), F, S1, S).
question_form(X^F, [which|S0], S) :- np_head(Num, X, P, S0, S1), wh_rest(Num, X, P, F, S1, S).
question_form(X^F, [how, A|S0], S) :- measure(A, X, Y, M), verb_be(Num, S0, S1), np(Num, 3, subj, Y, M, F, S1, S).
question_form(N^F, [how, many|S0], S) :-
    S0 = [W|S1], noun(W, pl, X, P), aux(do, Num, S1, S2),
    np(Num, 3, subj, Y, V, F0, S2, S3), verb_particle(V0, X, Y, S3, S),
    V = (V0, P), F = count(X, F0, N).
question_form(yes(F), S0, S) :- aux(do, Num, S0, S1), np(Num, 3, subj, X, VP, F, S1, S2), vp_inf(Num, X, VP, S2, S).
question_form(yes(F), [is, there|S0], S) :- np(_, 3, subj, _, true, F, S0, S).

wh_rest(Num, X, P, (P, Q), S0, S) :- verb_be(Num, S0, S1), pred(X, Q, S1, S).
wh_rest(Num, X, P, (P, Q), S0, S) :- vp(Num, X, Q, S0, S).

pred(X, P, S0, S) :- adj(A, X, P), S0 = [A|S].
pred(X, P, [bordered, by|S0], S) :- np(_, 3, obj, Y, borders(Y, X), P, S0, S).

% Noun phrases: np(Number, Person, Case, Var, Scope, Formula, S0, S).
np(Num, 3, _, X, Q, F, S0, S) :- proper(S0, X, Num, S), F = Q.
np(Num, 3, _, X, Q, F, [the|S0], S) :- proper(S0, X, Num, S), F = Q.
np(Num, 3, _, X, Q, F, S0, S) :-
    det(D, Num, S0, S1), np_head(Num, X, P0, S1, S2), rel(Num, X, P0, P, S2, S),
    quant(D, X, P, Q, F).
np(pl, 3, _, X, Q, F, S0, S) :- np_head(pl, X, P0, S0, S1), rel(pl, X, P0, P, S1, S), F = all(X, P, Q).

np_head(Num, X, P, S0, S) :- adjs(X, P0, S0, S1), S1 = [W|S2], noun(W, Num, X, P1), pp(X, P1, P2, S2, S), P = (P0, P2).
np_head(Num, X, P, S0, S) :- sup(S0, X, Op, S1), adjs(X, P0, S1, S2), S2 = [W|S3], noun(W, Num, X, P1), S = S3,
    P = (Op, P0, P1).

adjs(X, (P, Q), [A|S0], S) :- adj(A, X, P), adjs(X, Q, S0, S).
adjs(_, true, S, S).

sup([largest|S], X, largest(X), S).
sup([smallest|S], X, smallest(X), S).

pp(X, P0, (P0, P), [of|S0], S) :- np(_, 3, obj, Y, of(Y, X), P, S0, S).
pp(X, P0, (P0, P), [in|S0], S) :- np(_, 3, obj, Y, in(X, Y), P, S0, S).
pp(_, P, P, S, S).

rel(Num, X, P0, (P0, P), [that|S0], S) :- vp(Num, X, P1, S0, S1), conj_rel(Num, X, P1, P, S1, S).
rel(_, X, P0, (P0, P), [whose|S0], S) :- S0 = [W|S1], noun(W, sg, Y, Q), verb_be(sg, S1, S2),
    np(_, 3, subj, Z, true, P1, S2, S), P = (of(Y, X), Q, Y = Z, P1).
rel(Num, X, P0, (P0, P), [from, which|S0], S) :- np(_, 3, subj, Y, V, P, S0, S1), vp_flow(Num, Y, X, V, S1, S).
rel(_, X, P0, (P0, P), [bordering|S0], S) :- np(_, 3, obj, Y, borders(X, Y), P, S0, S).
rel(_, _, P, P, S, S).

conj_rel(Num, X, P0, (P0, P), [and, that|S0], S) :- vp(Num, X, P, S0, S).
conj_rel(_, _, P, P, S, S).

% Verb phrases.
vp(Num, X, P, S0, S) :- tv(_, Num, X, Y, P0, S0, S1), np(_, 3, obj, Y, P0, P, S1, S).
vp(Num, X, P, S0, S) :- aux(do, Num, S0, [not|S1]), vp_inf(_, X, P0, S1, S2), np_any(P0, P, S2, S).
vp(Num, X, P, S0, S) :- verb_be(Num, S0, S1), pred(X, P, S1, S).

np_any(P0, P, S0, S) :- S0 = [] , P = P0, S = [].
np_any(P0, not(P0), S, S).

vp_inf(_, X, P, S0, S) :- tv_inf(_, X, Y, P0, S0, S1), np(_, 3, obj, Y, P0, P, S1, S).
vp_inf(_, X, P, S0, S) :- tv_inf(_, X, Y, P0, S0, S1), S1 = [any|S2], S2 = [W|S], noun(W, sg, Y, Q), P = not((Q, P0)).
vp_inf(_, X, flows(X, Y), [flow, through|S0], S) :- np(_, 3, obj, Y, true, _, S0, S).

vp_flow(_, Y, X, V, [flows, into|S0], S) :- np(_, 3, obj, Z, flows(Y, X, Z), V0, S0, S), V = V0.

verb_particle(flows(Y, X), X, Y, [flow, through|S], S).

tv(border, sg, X, Y, borders(X, Y), [borders|S], S).
tv(border, pl, X, Y, borders(X, Y), [border|S], S).
tv(flow, sg, X, Y, flows(X, Y), [flows, through|S], S).
tv(contain, sg, X, Y, contains(X, Y), [contains|S], S).

tv_inf(border, X, Y, borders(X, Y), [border|S], S).
tv_inf(contain, X, Y, contains(X, Y), [contain|S], S).

aux(do, sg, [does|S], S).
aux(do, pl, [do|S], S).

verb_be(sg, [is|S], S).
verb_be(pl, [are|S], S).

measure(large, X, Y, area(Y, X)).
measure(big, X, Y, area(Y, X)).
measure(populous, X, Y, population(Y, X)).

det(the, _, [the|S], S).
det(a, sg, [a|S], S).
det(some, _, [some|S], S).
det(any, _, [any|S], S).
det(every, sg, [every|S], S).
det(each, sg, [each|S], S).
det(num(2), pl, [two|S], S).
det(num(3), pl, [three|S], S).

quant(the, X, P, Q, the(X, P, Q)).
quant(a, X, P, Q, exists(X, (P, Q))).
quant(some, X, P, Q, exists(X, (P, Q))).
quant(any, X, P, Q, exists(X, (P, Q))).
quant(every, X, P, Q, all(X, P, Q)).
quant(each, X, P, Q, all(X, P, Q)).
quant(num(N), X, P, Q, numberof(N, X, (P, Q))).

proper([W|S], W, sg, S) :- name_of(W, _).

name_of(afghanistan, country).
name_of(china, country).
name_of(france, country).
name_of(upper_volta, country).
name_of(london, city).
name_of(baltic, sea).
name_of(black_sea, sea).
name_of(danube, river).
name_of(rhine, river).
name_of(atlantic, ocean).

noun(river, sg, X, river(X)).
noun(rivers, pl, X, river(X)).
noun(country, sg, X, country(X)).
noun(countries, pl, X, country(X)).
noun(capital, sg, X, capital(X)).
noun(capitals, pl, X, capital(X)).
noun(ocean, sg, X, ocean(X)).
noun(oceans, pl, X, ocean(X)).
noun(sea, sg, X, sea(X)).
noun(seas, pl, X, sea(X)).
noun(city, sg, X, city(X)).
noun(cities, pl, X, city(X)).
noun(population, sg, X, population(X)).
noun(area, sg, X, area(X)).
noun(continent, sg, X, continent(X)).

adj(european, X, in(X, europe)).
adj(asian, X, in(X, asia)).
adj(african, X, in(X, africa)).
adj(american, X, in(X, america)).
adj(large, X, large(X)).
adj(small, X, small(X)).
