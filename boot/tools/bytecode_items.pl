% Build-time driver: compiles the predicates of a file of clauses and
% writes them as Prolog facts, for programs that enter compiled code
% through $make_bytecode_object/4 at run time.
%
%   swipl boot/tools/bytecode_items.pl -- IN.pl OUT.pl
%
% Each step of bytecode_items/2 (a define or a clause), in the order the
% loader must see them, is numbered from 1 and written as
%   load_step(Seq, Step).       define(Spec), or clause(Spec, Size, Counters,
%                               items(Id), Info)
%   compiled_step(Seq, Step).   the step as comp_predicate/3 gave it:
%                               define(Spec), or clause(Spec, code(Id), Mask, Key)
%   list_chunk(Id, K, Part, Next).
% A clause's item list and code list are written in parts of at most 32
% elements (list_chunk/4, K from 0, Next the atom end after the last part),
% since a clause whose head holds a long list of compound terms needs one
% register for each of them.
% Directives of IN.pl are not run; op/3 ones take effect while reading.

:- initialization(main, main).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../compiler/', CompDir),
   forall(member(F, [instructions, normalise, clause_mask, compiler, branches, 'host/walks', items]),
          ( atom_concat(CompDir, F, Path), ensure_loaded(Path) )).

main :-
    current_prolog_flag(argv, Argv),
    (   Argv = [In, Out] -> true
    ;   format(user_error, "usage: swipl bytecode_items.pl -- IN.pl OUT.pl~n", []), halt(2)
    ),
    read_clauses(In, Clauses),
    predicates(Clauses, Preds),
    setup_call_cleanup(open(Out, write, S),
                       ( file_base_name(In, Base), format(S, "% Generated from ~w by bytecode_items.pl.~n", [Base]),
                         write_predicates(Preds, Clauses, S) ),
                       close(S)).

read_clauses(File, Clauses) :-
    setup_call_cleanup(open(File, read, S), read_clauses_from(S, Clauses), close(S)).

read_clauses_from(S, Clauses) :-
    read_term(S, T, [double_quotes(codes), module(bytecode_source)]),
    (   T == end_of_file -> Clauses = []
    ;   T = (:- op(P, Type, N)) -> op(P, Type, bytecode_source:N), read_clauses_from(S, Clauses)
    ;   T = (:- _) -> read_clauses_from(S, Clauses)
    ;   clause_parts(T, H, B),
        Clauses = [H-B|Clauses1],
        read_clauses_from(S, Clauses1)
    ).

:- dynamic bytecode_source:dummy/0.

clause_parts((H --> B), H1, B1) :- !, dcg_translate_rule((H --> B), C), clause_parts(C, H1, B1).
clause_parts((H :- B), H, B) :- !.
clause_parts(H, H, true).

predicates([], []).
predicates([H-_|Cs], Ps) :-
    functor(H, N, A),
    predicates(Cs, Ps0),
    (   memberchk(N/A, Ps0) -> delete(Ps0, N/A, Ps1) ; Ps1 = Ps0 ),
    Ps = [N/A|Ps1].

write_predicates(Preds, Clauses, S) :-
    predicate_steps(Preds, Clauses, Steps),
    write_steps(Steps, 1, 1, S).

predicate_steps([], _, []).
predicate_steps([N/A|Ps], Clauses, Steps) :-
    findall(H-B, ( member(H-B, Clauses), functor(H, N, A) ), Cls),
    comp_predicate(N/A, Cls, Items),
    predicate_steps(Ps, Clauses, Steps1),
    append(Items, Steps1, Steps).

write_steps([], _, _, _).
write_steps([C|Cs], Seq, Id, S) :-
    bytecode_item(C, L),
    (   C = define(_)
    ->  write_fact(S, load_step(Seq, L)),
        write_fact(S, compiled_step(Seq, C)),
        Id2 = Id
    ;   C = clause(Spec, Code, Mask, Key),
        L = clause(Spec, Size, Counters, Items, Info),
        Id1 is Id + 1, Id2 is Id + 2,
        write_fact(S, load_step(Seq, clause(Spec, Size, Counters, items(Id), Info))),
        write_chunks(S, Id, 0, Items),
        write_fact(S, compiled_step(Seq, clause(Spec, code(Id1), Mask, Key))),
        write_chunks(S, Id1, 0, Code)
    ),
    Seq1 is Seq + 1,
    write_steps(Cs, Seq1, Id2, S).

write_chunks(S, Id, K, List) :-
    length(Part, 32),
    append(Part, Rest, List), Rest \== [], !,
    write_fact(S, list_chunk(Id, K, Part, more)),
    K1 is K + 1,
    write_chunks(S, Id, K1, Rest).
write_chunks(S, Id, K, List) :-
    write_fact(S, list_chunk(Id, K, List, end)).

write_fact(S, T) :-
    \+ \+ ( numbervars(T, 0, _, [singletons(true)]),
            write_term(S, T, [quoted(true), numbervars(true), ignore_ops(false), spacing(next_argument)]),
            write(S, '.'), nl(S) ).
