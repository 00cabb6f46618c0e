% cumulative/2 of library(clpfd): the documented cases, an unbounded
% start, and random small task sets whose solutions, all labeled, must be
% exactly the start assignments that enumeration finds.
:- use_module(library(clpfd)).

show(Name, Goal, Vars) :-
    (   call(Goal)
    ->  doms(Vars, Ds), write(Name = Ds)
    ;   write(Name = fails)
    ),
    nl.

doms([], []).
doms([V|Vs], [D|Ds]) :- fd_dom(V, D), doms(Vs, Ds).

cases :-
    % Each compulsory part pushes the other task out of its way.
    show(pushed, ( [X, Y] = [A, B], A in 0..3, B in 0..1,
                   cumulative([task(A, 3, _, 2, 1), task(B, 3, _, 2, 2)], [limit(3)]) ), [X, Y]),
    show(overload, ( Ts = [P, Q, R], Ts ins 0..2,
                     cumulative([task(P, 2, _, 1, 1), task(Q, 2, _, 1, 2), task(R, 2, _, 1, 3)], [limit(1)]) ), []),
    % A start with no bound at all gets a hole around the fixed task.
    show(unbounded, cumulative([task(U, 3, _, 1, 1), task(5, 2, _, 1, 2)], [limit(1)]), [U]),
    show(one_sided, ( V #=< 6, cumulative([task(V, 3, _, 1, 1), task(5, 2, _, 1, 2)]) ), [V]),
    show(ends, ( W in 0..10, cumulative([task(W, 4, E, 1, 1), task(2, 3, _, 1, 2)], [limit(1)]) ), [W, E]),
    catch(cumulative([task(_, 1, _, 1, 1)], [limit(a)]), error(Err, _), true),
    write(bad_limit = Err), nl.

% A linear congruential sequence for the random cases.
pick(S0, Lo, Hi, X, S) :-
    S is (S0 * 1103515245 + 12345) mod 2147483648,
    X is Lo + (S // 65536) mod (Hi - Lo + 1).

% case(Seed0, Specs, Cap, Seed): Specs a list of s(Lo, Hi, Dur, Use).
case(S0, Specs, Cap, S) :-
    pick(S0, 1, 4, N, S1),
    pick(S1, 1, 3, Cap, S2),
    specs(N, Cap, Specs, S2, S).

specs(0, _, [], S, S) :- !.
specs(N, Cap, [s(Lo, Hi, D, U)|Ss], S0, S) :-
    pick(S0, 0, 3, Lo, S1),
    pick(S1, 0, 3, W, S2),
    pick(S2, 0, 3, D, S3),
    pick(S3, 0, Cap, U, S4),
    Hi is Lo + W,
    N1 is N - 1,
    specs(N1, Cap, Ss, S4, S).

labeled(Specs, Cap, Sols) :-
    findall(Ss, ( posted(Specs, Ss, Ts, 1), cumulative(Ts, [limit(Cap)]), label(Ss) ), Sols0),
    msort(Sols0, Sols).

posted([], [], [], _).
posted([s(Lo, Hi, D, U)|Specs], [S|Ss], [task(S, D, _, U, I)|Ts], I) :-
    S in Lo..Hi,
    I1 is I + 1,
    posted(Specs, Ss, Ts, I1).

enumerated(Specs, Cap, Sols) :-
    findall(Ss, ( starts(Specs, Ss), fits(0, 9, Specs, Ss, Cap) ), Sols0),
    msort(Sols0, Sols).

starts([], []).
starts([s(Lo, Hi, _, _)|Specs], [S|Ss]) :- between(Lo, Hi, S), starts(Specs, Ss).

fits(T, Last, _, _, _) :- T > Last, !.
fits(T, Last, Specs, Ss, Cap) :-
    load(Specs, Ss, T, 0, L),
    L =< Cap,
    T1 is T + 1,
    fits(T1, Last, Specs, Ss, Cap).

load([], [], _, L, L).
load([s(_, _, D, U)|Specs], [S|Ss], T, L0, L) :-
    (   S =< T, T < S + D -> L1 is L0 + U ; L1 = L0 ),
    load(Specs, Ss, T, L1, L).

random_cases(0, _, Agree, Agree) :- !.
random_cases(K, S0, A0, A) :-
    case(S0, Specs, Cap, S),
    labeled(Specs, Cap, L),
    enumerated(Specs, Cap, E),
    (   L == E -> A1 is A0 + 1
    ;   write(disagree(Specs, Cap, L, E)), nl, A1 = A0
    ),
    K1 is K - 1,
    random_cases(K1, S, A1, A).

main :-
    cases,
    random_cases(300, 4107, 0, Agree),
    write(agree(Agree, 300)), nl.
