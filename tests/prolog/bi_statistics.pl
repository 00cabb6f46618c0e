% statistics/0,2 and the statistics natives: the shape of every key, the
% errors, clocks that never go backwards, and stack figures that follow
% the program as it grows and shrinks its stacks.

main :- cases.

ints([]).
ints([X|Xs]) :- integer(X), X >= 0, ints(Xs).

% Key, and a test of its value.
key(runtime, [_, _]).
key(walltime, [_, _]).
key(memory, [U, F]) :- U > 0, F > 0.
key(program, [P, 0]) :- P > 0.
key(global_stack, [U, F]) :- U > 0, F > 0.
key(local_stack, [U, F]) :- U > 0, F > 0.
key(trail, [_, F]) :- F > 0.
key(choice, [U, F]) :- U > 0, F > 0.
key(garbage_collection, [_, _, _]).
key(stack_shifts, [_, _, _]).
key(atoms, [N, B, 0]) :- N > 100, B > 16 * N.

key_holds(K) :- statistics(K, V), key(K, V), ints(V).

seconds(K) :- statistics(K, S), float(S), S >= 0.0.

% N calls of the two clocks: neither total goes back, no period is
% negative.
clocks_forward(0, _, _) :- !.
clocks_forward(N, R0, W0) :-
    statistics(runtime, [R, RS]), statistics(walltime, [W, WS]),
    R >= R0, W >= W0, RS >= 0, WS >= 0,
    N1 is N - 1,
    clocks_forward(N1, R, W).

burn(0) :- !.
burn(N) :- N1 is N - 1, burn(N1).

% Local stack in use at the bottom of a recursion of depth N (not a last
% call: each level keeps its frame).
deep(0, U) :- !, statistics(local_stack, [U, _]).
deep(N, U) :- N1 is N - 1, deep(N1, U), nop.

nop.

global_used(U) :- statistics(global_stack, [U, _]).
choice_used(U) :- statistics(choice, [U, _]).
trail_used(U) :- statistics(trail, [U, _]).

numlist(N, N, [N]) :- !.
numlist(I, N, [I|Is]) :- I1 is I + 1, numlist(I1, N, Is).

member_(X, [X|_]).
member_(X, [_|Xs]) :- member_(X, Xs).

count_down(0) :- !.
count_down(N) :- N1 is N - 1, count_down(N1).

% Binds N variables made before a choicepoint: each binding is trailed.
bind_all([]).
bind_all([x|Xs]) :- bind_all(Xs).

t(c(key_holds(K), true)) :-
    member_(K, [runtime, walltime, memory, program, global_stack, local_stack, trail,
                choice, garbage_collection, stack_shifts, atoms]).
t(c(seconds(cputime), true)).
t(c(seconds(process_cputime), true)).
t(c((statistics(cputime, C), statistics(process_cputime, P), P >= C), true)).
t(c(statistics(_, _), error(instantiation_error))).
t(c(statistics(no_such_key, _), error(domain_error(statistics_key, no_such_key)))).
% Every call counts: a recursion of 100 calls adds at least 100.
t(c((statistics(inferences, A), count_down(100), statistics(inferences, B), B - A >= 100), true)).
t(c(statistics(1, _), error(type_error(atom, 1)))).
t(c(statistics(runtime, [_]), fail)).
t(c(statistics, true)).

% Clocks.
t(c(clocks_forward(300, 0, 0), true)).
t(c((statistics(runtime, _), statistics(runtime, [_, S]), S =< 20), true)).
t(c((statistics(runtime, [R0, _]), burn(300000), statistics(runtime, [R1, S]),
     R1 > R0, S > 0), true)).
t(c((statistics(walltime, [W0, _]), burn(300000), statistics(walltime, [W1, _]), W1 > W0), true)).
t(c(('$runtime'([T1, _]), '$walltime'([W1, _]), '$statistics'(S),
     arg(18, S, T2), arg(19, S, W2), T2 >= T1, W2 >= W1), true)).

% Stacks that grow and shrink with the program.
t(c((statistics(local_stack, [U0, _]), deep(5000, U1), statistics(local_stack, [U2, _]),
     U1 > U0 + 5000 * 4, U2 < U1), true)).
% Collected first: a collection while the list is built (as torture mode
% makes) may then reclaim only the few cells of the first reading.
t(c((garbage_collect, global_used(U0), numlist(1, 20000, L), global_used(U1), length(L, _),
     U1 >= U0 + 20000 * 8 - 64), true)).
t(c((global_used(U0), \+ \+ (numlist(1, 20000, _), global_used(U1), U1 >= U0 + 20000 * 8),
     global_used(U2), U2 < U0 + 1000), true)).
t(c((numlist(1, 50, L), choice_used(C0), member_(X, L), X == 40, choice_used(C1), C1 > C0),
    true)).
t(c((length(Vs, 200), trail_used(T0), member_(_, [a, b]), bind_all(Vs), trail_used(T1),
     T1 >= T0 + 200 * 4), true)).
% A list held live through growth: the area is larger than before and
% the global stack has been shifted.
t(c((statistics(global_stack, [U0, F0]), statistics(stack_shifts, [G0, _, _]),
     numlist(1, 300000, L), statistics(global_stack, [U1, F1]),
     statistics(stack_shifts, [G1, _, _]), length(L, _),
     U1 + F1 > U0 + F0, G1 > G0), true)).

% Collections: after garbage_collect/0 the count and the bytes reclaimed
% have grown and the time has not gone back; statistics/2, $gc_usage/1
% and elements 15-17 of $statistics/1 tell the same figures.
gc_figures([T, C, B]) :- '$statistics'(S), arg(15, S, T), arg(16, S, C), arg(17, S, B).

junk(0) :- !.
junk(N) :- _ = junk(N, [a, b, c], 2.5), N1 is N - 1, junk(N1).

t(c((gc_figures([T0, C0, B0]), statistics(garbage_collection, [C0, B0, T0]),
     junk(20000), garbage_collect,
     gc_figures([T1, C1, B1]), statistics(garbage_collection, [C1, B1, T1]),
     '$gc_usage'([C1, B1, T1]),
     C1 > C0, B1 >= B0 + 20000 * 4 * 4, T1 >= T0), true)).
t(c((gc_figures([_, C0, B0]), garbage_collect, garbage_collect,
     gc_figures([_, C1, B1]), C1 =:= C0 + 2, B1 >= B0), true)).

% The natives.
t(c(('$statistics'(S), functor(S, F, A)), F/A, ['.'/19])).
t(c(('$statistics'(S), S =.. [_|Es], ints(Es), arg(8, S, X), arg(10, S, Y), X == Y), true)).
t(c(('$program_usage'([P, Z]), P > 0), Z, [0])).
t(c(('$total_usage'([T, Z]), T > 0), Z, [0])).
t(c(('$space_usage'([U, F]), U > 0, F > 0), true)).
t(c(('$cpu_times'([R, P]), ints([R, P]), P >= R), true)).
