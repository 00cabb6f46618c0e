% The profile report: the entry counts of the clauses compiled while the
% flag compiling is profiledcode.
%
% Such a clause counts, right after its head has matched, the calls that
% entered the predicate through it, and of those the ones that left a
% choicepoint behind (other clauses still to try). A call whose heads all
% fail counts nowhere. The counts live as long as the clauses; consulting
% the file again starts them anew.
%
%   print_profile      the counts of every profiled predicate, per clause,
%                      on the current output
%   reset_profile      sets every count back to 0

print_profile :-
    '$profile_predicates'(Preds),
    format("~w~t~40|~t~w~10+~t~w~20+~n", ['Predicate and clause', 'Entries', 'Choicepoints left']),
    '$profile_print'(Preds).

reset_profile :-
    '$profile_predicates'(Preds),
    '$profile_reset'(Preds).

% The profiled predicates as M:N/A, in standard order, each with its
% clauses' counters as a list of c(Clause, Addr, Count).
'$profile_predicates'(Preds) :-
    findall((M:N/A)-Cs,
            ( current_module(M),
              '$predicate_property'(H, K, _, M, M), ( K =:= 2 ; K =:= 3 ),
              functor(H, N, A),
              '$profile_clauses'(N/A, M, 1, Cs) ),
            Preds0),
    keysort(Preds0, Preds).

% $emulated_clause_counters/5 fails past the last clause.
'$profile_clauses'(Spec, M, I, Cs) :-
    (   '$emulated_clause_counters'(Spec, M, I, Addr, Count)
    ->  Cs = [c(I, Addr, Count)|Cs1],
        I1 is I + 1,
        '$profile_clauses'(Spec, M, I1, Cs1)
    ;   Cs = []
    ).

'$profile_print'([]).
'$profile_print'([P-Cs|Ps]) :-
    '$profile_totals'(Cs, 0, E, 0, C),
    format("~q~t~40|~t~d~10+~t~d~20+~n", [P, E, C]),
    '$profile_print_clauses'(Cs),
    '$profile_print'(Ps).

'$profile_print_clauses'([]).
'$profile_print_clauses'([c(I, Addr, Count)|Cs]) :-
    '$profile_counts'(Addr, Count, E, C),
    format("    clause ~d~t~40|~t~d~10+~t~d~20+~n", [I, E, C]),
    '$profile_print_clauses'(Cs).

'$profile_totals'([], E, E, C, C).
'$profile_totals'([c(_, Addr, Count)|Cs], E0, E, C0, C) :-
    '$profile_counts'(Addr, Count, E1, C1),
    E2 is E0 + E1, C2 is C0 + C1,
    '$profile_totals'(Cs, E2, E, C2, C).

% A clause's two counter words; a clause without them (one that another
% load compiled without counters) counts nothing.
'$profile_counts'(Addr, Count, E, C) :-
    (   Count >= 2, '$counter_values'(Addr, 2, counter(E, C)) -> true
    ;   E = 0, C = 0
    ).

'$profile_reset'([]).
'$profile_reset'([_-Cs|Ps]) :-
    '$profile_reset_clauses'(Cs),
    '$profile_reset'(Ps).

'$profile_reset_clauses'([]).
'$profile_reset_clauses'([c(_, Addr, Count)|Cs]) :-
    ignore('$reset_counters'(Addr, Count)),
    '$profile_reset_clauses'(Cs).
