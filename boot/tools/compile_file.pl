% Build-time driver on the host Prolog: compiles files of clauses and
% directives into one quick-load file that the engine's boot loop runs.
%
%   swipl boot/tools/compile_file.pl -- IN.pl... OUT.ql
%
% It bootstraps the boot file from nothing; compile_native.pl does the
% same work inside the system, byte for byte, and compile_sources.pl is
% what they share. This file is the only part that uses the host's own
% file handling.

:- initialization(main, main).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../compiler/', CompDir),
   forall(member(F, [instructions, normalise, clause_mask, compiler, branches, 'host/walks', qlwrite]),
          ( atom_concat(CompDir, F, Path), ensure_loaded(Path) )),
   forall(member(F, [system_operators, compile_sources]),
          ( atom_concat(Dir, '/', Dir1), atom_concat(Dir1, F, Path), ensure_loaded(Path) )).

main :-
    current_prolog_flag(argv, Argv),
    (   append(Ins, [Out], Argv), Ins \== [] -> true
    ;   format(user_error, "usage: swipl compile_file.pl -- IN.pl... OUT.ql~n", []), halt(2)
    ),
    compile_files(Ins, Items),
    open(Out, write, S, [type(binary)]),
    catch(write_ql_file(Items, S), Ball, true),
    close(S),
    (   var(Ball) -> true ; delete_file(Out), throw(Ball) ).

put_source_records(S, Records) :-
    ql_records(Records, Bytes, []),
    put_source_bytes(S, Bytes).

put_source_bytes(_, []).
put_source_bytes(S, [B|Bs]) :- put_byte(S, B), put_source_bytes(S, Bs).

:- prolog_load_context(directory, Dir),
   forall(member(Sub, ['/../runtime', '/../compiler']),
          ( atom_concat(Dir, Sub, Lib),
            absolute_file_name(Lib, Abs),
            assertz(boot_library_directory(Abs)) )).

% The sources' operators live in a module of their own, apart from the
% driver's, which starts with the system's table (system_operators.pl).
source_read_term(S, T, Line) :-
    read_term(S, T0, [double_quotes(codes), module(compile_source), subterm_positions(P),
                      term_position(Pos)]),
    stream_position_data(line_count, Pos, Line),
    source_bar(T0, P, T).

% The system reads a bar between two terms, (A | B), as (A ; B); the host
% reads it as '|'(A, B), which is also what a quoted '|'(A, B) gives: the
% width of the operator's text tells the two apart.
source_bar(T, _, T) :- \+ compound(T), !.
source_bar(T, parentheses_term_position(_, _, P), T1) :- !, source_bar(T, P, T1).
source_bar('|'(A, B), term_position(_, _, F, E, [PA, PB]), (A1 ; B1)) :- E - F =:= 1, !,
    source_bar(A, PA, A1),
    source_bar(B, PB, B1).
source_bar(T, term_position(_, _, _, _, Ps), T1) :- !,
    T =.. [N|As], source_bars(As, Ps, As1), T1 =.. [N|As1].
source_bar(T, list_position(_, _, Ps, TP), T1) :- !, source_bar_list(T, Ps, TP, T1).
source_bar({A}, brace_term_position(_, _, P), {A1}) :- !, source_bar(A, P, A1).
source_bar(T, _, T).

source_bars([], [], []).
source_bars([A|As], [P|Ps], [A1|As1]) :- source_bar(A, P, A1), source_bars(As, Ps, As1).

source_bar_list([H|T], [P|Ps], TP, [H1|T1]) :- !, source_bar(H, P, H1), source_bar_list(T, Ps, TP, T1).
source_bar_list(T, [], none, T) :- !.
source_bar_list(T, [], TP, T1) :- source_bar(T, TP, T1).

source_op(P, T, N) :- op(P, T, compile_source:N).

% Grammar rules are translated as the system translates them: by the
% clauses of its dcg.pl, read as a source and kept in a module of their
% own (the host's phrase/2,3 stay the host's).
source_translate_rule(R, C) :- boot_dcg:dcg_translate_rule(R, C).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../runtime/dcg.pl', DcgFile),
   read_source(DcgFile, Terms),
   forall(( member(C-_, Terms), C \= (:- _), clause_parts(C, H, _), \+ functor(H, phrase, _) ),
          assertz(boot_dcg:C)).
