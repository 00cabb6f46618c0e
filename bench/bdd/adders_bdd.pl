% The equivalence of a ripple-carry and a carry-lookahead adder of W bits
% with library(bdd): every sum bit and the carry out of one equal the
% other's. Inputs A(i) and B(i) are variables 2i and 2i + 1. Writes the
% nodes of the outputs of each, whether they are equal and the CPU
% milliseconds of doing it 20 times.
:- use_module(library(bdd)).

inputs(W, As, Bs) :-
    W1 is W - 1,
    findall(A, ( between(0, W1, I), V is 2 * I, bdd_var(V, A) ), As),
    findall(B, ( between(0, W1, I), V is 2 * I + 1, bdd_var(V, B) ), Bs).

% Ripple carry: S(i) = A # B # C(i), C(i+1) = A*B + C(i)*(A # B).
ripple([], [], C, [], C).
ripple([A|As], [B|Bs], C, [S|Ss], Cout) :-
    bdd_xor(A, B, P), bdd_xor(P, C, S),
    bdd_and(A, B, G), bdd_and(C, P, CP), bdd_or(G, CP, C1),
    ripple(As, Bs, C1, Ss, Cout).

% Carry lookahead: C(i+1) = G(i) + P(i)*G(i-1) + ... + P(i)*...*P(0)*C(0),
% each carry from the generate and propagate signals alone (C(0) is 0).
lookahead(As, Bs, Ss, Cout) :-
    maplist(bdd_and, As, Bs, Gs),
    maplist(bdd_xor, As, Bs, Ps),
    carries(Gs, Ps, [], [], Cs),
    append(Cs0, [Cout], [0|Cs]),
    maplist(bdd_xor, Ps, Cs0, Ss).

% RGs and RPs: the signals of the bits below, the nearest first.
carries([], [], _, _, []).
carries([G|Gs], [P|Ps], RGs0, RPs0, [C|Cs]) :-
    RGs = [G|RGs0],
    carry(RGs0, RPs0, P, G, C),
    carries(Gs, Ps, RGs, [P|RPs0], Cs).

% The carry out of a bit: its G, or its P and the lower bit's G, or its P,
% the lower P and the next G, ...
carry([], [], _, C, C).
carry([G|Gs], [P0|Ps], Prop0, C0, C) :-
    bdd_and(Prop0, G, T),
    bdd_or(C0, T, C1),
    bdd_and(Prop0, P0, Prop),
    carry(Gs, Ps, Prop, C1, C).

% Built and compared Times times over (what one round builds is undone
% before the next).
adders(W, N1, N2, Equal) :-
    inputs(W, As, Bs),
    ripple(As, Bs, 0, S1, C1),
    lookahead(As, Bs, S2, C2),
    (   [C1|S1] == [C2|S2] -> Equal = equal ; Equal = different ),
    bdd_size([C1|S1], N1), bdd_size([C2|S2], N2).

run(W, Times) :-
    adders(W, N1, N2, Equal),
    statistics(runtime, [T0, _]),
    \+ ( between(1, Times, _), adders(W, _, _, _), fail ),
    statistics(runtime, [T1, _]),
    T is T1 - T0,
    format("adders ~w: nodes ~w and ~w, ~w, ~w times ~w ms~n", [W, N1, N2, Equal, Times, T]).

main :- run(16, 20).
