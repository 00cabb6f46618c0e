% Build-time driver: compiles files of clauses and directives into one
% quick-load file that the engine's boot loop runs.
%
%   swipl boot/tools/compile_file.pl -- IN.pl... OUT.ql
%
% Several input files are read in order as if they were one: a predicate
% whose clauses are spread over them is compiled once, where its first
% clause is, and op/3 directives hold for the files that follow.
% The output starts with $version(3006); each predicate becomes a
% $define_predicate/2 term and one $compiled_clause/4 term per clause (with
% the clause-local predicates of that clause before it); a directive
% :- dynamic Specs becomes $define_predicate(Spec, dynamic); any other
% directive is written as its goal term (the boot loop runs the goals of
% native built-ins and skips the others); op/3 directives also take effect
% for the rest of the file being read. This file is the only part that
% uses the host's own file handling.

:- initialization(main, main).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../compiler/', CompDir),
   forall(member(F, [instructions, normalise, clause_mask, compiler, qlwrite]),
          ( atom_concat(CompDir, F, Path), ensure_loaded(Path) )).

main :-
    current_prolog_flag(argv, Argv),
    (   append(Ins, [Out], Argv), Ins \== [] -> true
    ;   format(user_error, "usage: swipl compile_file.pl -- IN.pl... OUT.ql~n", []), halt(2)
    ),
    compile_files(Ins, Out).

compile_files(Ins, Out) :-
    read_sources(Ins, Terms),
    source_items(Terms, Items),
    ql_items(Items, Bytes),
    setup_call_cleanup(open(Out, write, S, [type(binary)]),
                       put_bytes(Bytes, S),
                       close(S)).

put_bytes([], _).
put_bytes([B|Bs], S) :- put_byte(S, B), put_bytes(Bs, S).

read_sources([], []).
read_sources([F|Fs], Terms) :-
    read_source(F, Terms0),
    read_sources(Fs, Terms1),
    append(Terms0, Terms1, Terms).

read_source(File, Terms) :-
    setup_call_cleanup(open(File, read, S),
                       read_terms(S, Terms),
                       close(S)).

read_terms(S, Terms) :-
    read_term(S, T, [double_quotes(codes), module(compile_source)]),
    (   T == end_of_file -> Terms = []
    ;   source_effect(T),
        Terms = [T|Terms1],
        read_terms(S, Terms1)
    ).

:- dynamic compile_source:dummy/0.

% op/3 directives change how the rest of the file reads.
source_effect((:- op(P, T, N))) :- !, op(P, T, compile_source:N).
source_effect(_).

% Items in source order: a predicate's items where its first clause is.
source_items(Terms, Items) :-
    source_entries(Terms, Entries),
    entries_items(Entries, Entries, Items).

source_entries([], []).
source_entries([T|Ts], Es) :-
    (   T = (:- D) -> directive_entries(D, Es, Es1)
    ;   clause_parts(T, H, B), functor(H, N, A),
        Es = [clause(N/A, H-B)|Es1]
    ),
    source_entries(Ts, Es1).

clause_parts((H --> B), H1, B1) :- !, dcg_translate_rule((H --> B), C), clause_parts(C, H1, B1).
clause_parts((H :- B), H, B) :- !.
clause_parts(H, H, true).

directive_entries(dynamic(Specs), Es0, Es) :- !, spec_list(Specs, L), dynamic_entries(L, Es0, Es).
directive_entries(D, [directive(D)|Es], Es).

spec_list((A, B), L) :- !, spec_list(A, L1), spec_list(B, L2), append(L1, L2, L).
spec_list(L, L) :- is_list(L), !.
spec_list(S, [S]).

dynamic_entries([], Es, Es).
dynamic_entries([S|Ss], [directive('$define_predicate'(S, dynamic))|Es0], Es) :-
    dynamic_entries(Ss, Es0, Es).

entries_items([], _, []).
entries_items([directive(D)|Es], All, [directive(D)|Is]) :- !, entries_items(Es, All, Is).
entries_items([clause(P, _)|Es], All, Items) :-
    (   first_clause_of(All, P, Es)
    ->  predicate_clauses(All, P, Cls),
        comp_predicate(P, Cls, PItems),
        append(PItems, Is, Items)
    ;   Items = Is
    ),
    entries_items(Es, All, Is).

% The entry just taken is P's first clause when no earlier entry is one.
first_clause_of(All, P, Rest) :-
    append(Before, Rest, All),
    append(Before1, [_], Before),
    \+ memberchk(clause(P, _), Before1).

predicate_clauses([], _, []).
predicate_clauses([E|Es], P, Cls) :-
    (   E = clause(P1, C), P1 == P -> Cls = [C|Cls1] ; Cls = Cls1 ),
    predicate_clauses(Es, P, Cls1).
