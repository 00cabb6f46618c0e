% statistics/0,2: memory areas, collections, stack shifts and times.
%
% Sizes are in bytes and times in milliseconds (cputime and
% process_cputime in seconds, as floats). runtime and walltime give
% [Total, SinceLast], each call starting a new period of its own clock;
% run time leaves out collections, stack shifts and waits for terminal
% input. statistics/0 reports both and starts new periods. inferences
% counts the calls of predicates since the process started.

statistics(Key, _) :- var(Key), !,
    throw(error(instantiation_error, context(statistics/2, 1))).
statistics(Key, Value) :- atom(Key), '$stats_key'(Key, V), !, Value = V.
statistics(Key, _) :- atom(Key), !,
    throw(error(domain_error(statistics_key, Key), context(statistics/2, 1))).
statistics(Key, _) :-
    throw(error(type_error(atom, Key), context(statistics/2, 1))).

'$stats_key'(runtime, L) :- '$runtime'(L).
'$stats_key'(walltime, L) :- '$walltime'(L).
'$stats_key'(cputime, S) :- '$cpu_times'([T, _]), S is T / 1000.0.
'$stats_key'(process_cputime, S) :- '$cpu_times'([_, T]), S is T / 1000.0.
'$stats_key'(memory, L) :- '$space_usage'(L).
'$stats_key'(program, L) :- '$program_usage'(L).
'$stats_key'(global_stack, L) :- '$termheap_usage'(L).
'$stats_key'(local_stack, L) :- '$envstack_usage'(L).
'$stats_key'(trail, L) :- '$trail_usage'(L).
'$stats_key'(choice, L) :- '$choice_usage'(L).
'$stats_key'(garbage_collection, L) :- '$gc_usage'(L).
'$stats_key'(stack_shifts, L) :- '$stack_shift_usage'(L).
'$stats_key'(atoms, [N, Bytes, 0]) :- '$stats_atoms'(N, Bytes).
'$stats_key'(inferences, N) :- '$inference_count'(N).

% The atoms and the bytes of their records: four words of links, order key
% and information, then the length and the text with its NUL, in words.
'$stats_atoms'(N, Bytes) :-
    findall(L, (current_atom(A), atom_length(A, L)), Ls),
    '$stats_atom_bytes'(Ls, 0, N, 0, Bytes).

'$stats_atom_bytes'([], N, N, B, B).
'$stats_atom_bytes'([L|Ls], N0, N, B0, B) :-
    N1 is N0 + 1,
    B1 is B0 + 16 + ((L + 6) // 4) * 4,
    '$stats_atom_bytes'(Ls, N1, N, B1, B).

statistics :-
    '$runtime'([Run, RunSince]),
    '$walltime'([Wall, WallSince]),
    '$statistics'(S),
    S =.. ['.', Memory, Program, GlobalUsed, GlobalFree, LocalUsed, LocalFree,
           TrailUsed, TrailFree, ChoiceUsed, ChoiceFree, ShiftTime, HeapShifts,
           LocalShifts, ChoiceShifts, CollectTime, Collections, Reclaimed, _, _],
    Shifts is HeapShifts + LocalShifts + ChoiceShifts,
    format(user_error, "memory (total) ~t~d~36| bytes~n", [Memory]),
    format(user_error, "   program space ~t~d~36| bytes~n", [Program]),
    '$stats_area'('global stack', GlobalUsed, GlobalFree),
    '$stats_area'('local stack', LocalUsed, LocalFree),
    '$stats_area'(trail, TrailUsed, TrailFree),
    '$stats_area'(choicepoints, ChoiceUsed, ChoiceFree),
    format(user_error, "~d garbage collections reclaiming ~d bytes in ~d ms~n",
           [Collections, Reclaimed, CollectTime]),
    format(user_error, "~d stack shifts (global ~d, local ~d, choicepoints ~d) in ~d ms~n",
           [Shifts, HeapShifts, LocalShifts, ChoiceShifts, ShiftTime]),
    format(user_error, "run time ~t~d~36| ms (~d ms since the last report)~n", [Run, RunSince]),
    format(user_error, "wall time ~t~d~36| ms (~d ms since the last report)~n", [Wall, WallSince]),
    '$inference_count'(Inferences),
    format(user_error, "~d inferences~n", [Inferences]).

'$stats_area'(Name, Used, Free) :-
    format(user_error, "   ~a ~t~d~36| bytes in use, ~d free~n", [Name, Used, Free]).

% time(G): G's answers, each followed on user_error by the inferences, CPU
% time and wall time since the call (also when G fails or raises).
:- meta_predicate time(0).

time(G) :-
    '$inference_count'(I0),
    '$cpu_times'([C0|_]),
    '$walltime'([W0|_]),
    T0 = t(I0, C0, W0),
    (   catch(G, E, ( '$time_report'(T0), throw(E) )),
        '$time_report'(T0)
    ;   '$time_report'(T0),
        fail
    ).

'$time_report'(t(I0, C0, W0)) :-
    '$inference_count'(I1),
    '$cpu_times'([C1|_]),
    '$walltime'([W1|_]),
    I is I1 - I0,
    Cpu is (C1 - C0) / 1000.0,
    Wall is (W1 - W0) / 1000.0,
    (   Wall > 0 -> Percent is round(100 * Cpu / Wall) ; Percent = 0 ),
    (   Cpu > 0 -> Lips is integer(I / Cpu) ; Lips = 'Infinite' ),
    format(user_error, "% ~D inferences, ~3f CPU in ~3f seconds (~w% CPU, ~w Lips)~n",
           [I, Cpu, Wall, Percent, Lips]).
