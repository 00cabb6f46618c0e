% The equivalence of a ripple-carry and a carry-lookahead adder of W bits
% with library(clpb), for this system and for SWI-Prolog alike: the sum
% bits and carry out of each as expressions over the inputs, and taut/2
% for the equality of each pair. The inputs are met first in the order
% A0, B0, A1, B1, ... Writes whether all are equal and the CPU
% milliseconds of doing it 20 times.
:- use_module(library(clpb)).

ripple([], [], C, [], C).
ripple([A|As], [B|Bs], C, [(A # B) # C|Ss], Cout) :-
    ripple(As, Bs, A * B + C * (A # B), Ss, Cout).

lookahead(As, Bs, Ss, Cout) :-
    length(As, W),
    carries(0, W, As, Bs, Cs),
    append(Cs0, [Cout], [0|Cs]),
    sums(As, Bs, Cs0, Ss).

sums([], [], [], []).
sums([A|As], [B|Bs], [C|Cs], [(A # B) # C|Ss]) :- sums(As, Bs, Cs, Ss).

carries(I, W, _, _, []) :- I >= W, !.
carries(I, W, As, Bs, [C|Cs]) :-
    findall(T, carry_term(I, As, Bs, T), Ts0),
    copy_terms(Ts0, As-Bs, Ts),
    C = +(Ts),
    I1 is I + 1,
    carries(I1, W, As, Bs, Cs).

% findall/3 copies its answers: each is given back its variables.
copy_terms([], _, []).
copy_terms([T0-V0|Ts0], Vs, [T|Ts]) :- copy_term(T0-V0, T-Vs), copy_terms(Ts0, Vs, Ts).

carry_term(I, As, Bs, T-(As-Bs)) :-
    between(0, I, J),
    nth0(J, As, A), nth0(J, Bs, B),
    J1 is J + 1,
    findall(K, between(J1, I, K), Ks),
    props(Ks, As, Bs, Ps),
    T = *([A * B|Ps]).

props([], _, _, []).
props([K|Ks], As, Bs, [A # B|Ps]) :- nth0(K, As, A), nth0(K, Bs, B), props(Ks, As, Bs, Ps).

interleave([], [], []).
interleave([A|As], [B|Bs], [A, B|Vs]) :- interleave(As, Bs, Vs).

equal([], []).
equal([X|Xs], [Y|Ys]) :- taut(X =:= Y, 1), equal(Xs, Ys).

adders(W, Equal) :-
    length(As, W), length(Bs, W),
    interleave(As, Bs, Vs),
    sat_count(+[1|Vs], _),
    ripple(As, Bs, 0, S1, C1),
    lookahead(As, Bs, S2, C2),
    (   equal([C1|S1], [C2|S2]) -> Equal = equal ; Equal = different ).

run(W, Times) :-
    adders(W, Equal),
    statistics(runtime, [T0, _]),
    \+ ( between(1, Times, _), adders(W, _), fail ),
    statistics(runtime, [T1, _]),
    T is T1 - T0,
    format("adders ~w: ~w, ~w times ~w ms~n", [W, Equal, Times, T]).

main :- run(16, 20).
