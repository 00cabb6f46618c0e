% The profile report of clauses consulted while the flag compiling is
% profiledcode. A call counts once, in the first clause whose head
% matched, and counts a choicepoint left when other clauses were still
% to try there: so classify(30, C) counts in clause 1, which then fails.
main :-
    set_prolog_flag(compiling, profiledcode),
    consult('fixtures/profile/program'),
    set_prolog_flag(compiling, compactcode),
    len([a, b, c], N), write(N), nl,
    ( in(b, [a, b, c]) -> write(found) ; write(missing) ), nl,
    classify(3, C1), classify(30, C2), write(C1/C2), nl,
    print_profile,
    counters,
    reset_profile,
    len([a], _),
    print_profile.

% Each profiled clause has two counter words; compiled code without
% counters has none, and there is no clause past the last.
counters :-
    '$emulated_clause_counters'(len/2, user, 2, _, Count),
    write(len_clause_2(Count)), nl,
    '$emulated_clause_counters'(main/0, user, 1, _, Plain),
    write(main_clause_1(Plain)), nl,
    ( '$emulated_clause_counters'(len/2, user, 3, _, _) -> write(clause_3) ; write(no_clause_3) ), nl.
