% The code items that consult makes natively ($code_items/4) are those of
% code_items/4, for clauses whose code has every kind of operand: boxes
% of floats and small integers, constants ([] too), functors, calls with
% slot and load lists (unsafe loads among them), heap requests, inline
% operations, and the counters of profiled code. A clause whose code
% holds what the native table leaves to the Prolog path (a bignum box, an
% instruction it does not know) fails there, and consult takes that path;
% an instruction whose number depends on its operand (unify_void/1) gets
% a row of its own once consult has met it there.
% Clauses of many more shapes (a fixture file) give the same items too,
% or are left to the Prolog path. $code_object/2, which makes the code
% object of those items in one step, succeeds for the same code.
main :-
    ignore('$consult_give_instructions'),
    forall(clause_case(Name, C, Mode), check(Name, C, Mode)),
    corpus('fixtures/consult/code_items_corpus.pl'),
    consult('fixtures/consult/code_items'),
    prolog_path(bignum, [get_large(0, 123456789012345678901234567890), proceed]),
    prolog_path(unknown, [no_such_instruction(1), proceed]),
    prolog_path(partial, [proceed|_]),
    learned([get_structure(0, f/8), unify_void(7), unify_x_variable(1), proceed]),
    big(B), write(B), nl,
    ite(2, R), ( R = many(2, V), var(V) -> write(many) ; write(R) ), nl.

clause_case(fact, (k(2.5, 7, [], f(a), "s") :- true), compactcode).
clause_case(rule, (r(X, [Y|T], Z) :- X > 1, ( Y =:= X * 2 -> Z is X + Y * 3 ; Y < 0 -> Z = neg(Y) ; Z = f(X, T) ), r(Y, T, _)), compactcode).
clause_case(slots, (s(A, B) :- p(A, C), q(C, D), r(D, B, E), t(E, A)), compactcode).
clause_case(unsafe, (u(X) :- p(Y), q(X, Y, Z), r(Z)), compactcode).
clause_case(profiled, (v(X, Y) :- X >= 0, w(X, Y)), profiledcode).

check(Name, (H :- B), Mode) :-
    functor(H, N, A),
    comp_clauses([H-B], 1, (user:N)/A, plain, Mode, Items),
    forall(member(clause(_, Code, _, _), Items), same(Name, Code)),
    write(Name), write(': same'), nl.

same(Name, Code) :-
    (   native_items(Code, Name, Same) -> Same == true
    ;   write(Name), write(': no native items for '), writeq(Code), nl, fail
    ).

% The labels of branching code are unbound until the items are made:
% each way starts from a copy of its own.
native_items(Code, Name, Same) :-
    copy_term(Code, Native), copy_term(Code, Plain),
    '$code_items'(Native, S2, C2, I2),
    code_items(Plain, S1, C1, I1),
    (   S1 == S2, C1 == C2, \+ \+ ( numbervars(I1, 0, E), numbervars(I2, 0, E), I1 == I2 ),
        same_object_made(Code)
    ->  Same = true
    ;   Same = false, write(Name), write(': differ: '), writeq(I1-I2), nl
    ).

% The code object of Code, which is made and then freed: fails when none
% is made.
object_made(Code) :- '$code_object'(Code, Ref), '$erase_clause'(Ref).

% $code_object/2 makes an object of Code exactly where $make_bytecode_object/4
% makes one of its items (not where the code calls clause-local predicates
% that are not there).
same_object_made(Code) :-
    copy_term(Code, Items), copy_term(Code, Direct),
    (   '$code_items'(Items, S, C, Is), '$make_bytecode_object'(S, C, Is, Ref)
    ->  '$erase_clause'(Ref), Made = true
    ;   Made = false
    ),
    (   object_made(Direct) -> Made == true ; Made == false ).

corpus(File) :-
    open(File, read, S),
    read_clauses(S, Cs),
    close(S),
    (   member(C, Cs), clause_codes(C, Code), native_items(Code, corpus, false) -> true
    ;   write('corpus: same'), nl
    ).

read_clauses(S, Cs) :-
    read_term(S, T, []),
    (   T == end_of_file -> Cs = []
    ;   T = (:- _) -> read_clauses(S, Cs)
    ;   Cs = [T|Cs1], read_clauses(S, Cs1)
    ).

clause_codes(C, Code) :-
    ( C = (H :- B) -> true ; H = C, B = true ),
    functor(H, N, A),
    comp_clauses([H-B], 1, (user:N)/A, plain, Items),
    member(clause(_, Code, _, _), Items).

prolog_path(Name, Code) :-
    (   '$code_items'(Code, _, _, _) -> write(Name), write(': native'), nl
    ;   object_made(Code) -> write(Name), write(': an object without items'), nl
    ;   write(Name), write(': prolog path'), nl
    ).

learned(Code) :-
    prolog_path(first, Code),
    '$consult_code_items'(Code, _, _, _),
    same(learned, Code),
    write('learned: same'), nl.
