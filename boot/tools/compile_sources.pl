% The compile driver's work, the same on the host Prolog
% (compile_file.pl) and inside the system (compile_native.pl), which must
% write the same bytes from the same files: files of clauses and
% directives into the items of one quick-load file.
%
% Several input files are read in order as if they were one, and op/3
% directives hold for the files that follow; a predicate's clauses must
% all come from one file unless it is declared multifile or discontiguous
% (a predicate so declared is compiled once, where its first clause is).
% The output starts with $version(3006); each predicate becomes a
% $define_predicate/2 term and one $compiled_clause/4 term per clause (with
% the clause-local predicates of that clause before it); a directive
% :- dynamic Specs becomes $define_predicate(Spec, dynamic); the library's
% :- meta_predicate Specs becomes one $meta_predicate(Spec) directive per
% Spec, after the library's predicates; any other
% directive of the library is written as its goal term (the boot loop runs
% the goals of native built-ins and skips the others); op/3 directives
% also take effect for the rest of the file being read. The program's
% op/3 directives are written so too and listed once more in a directive
% $bb_put(prolog, '$program_ops', Ops), which the boot loop runs, so that
% boot/0 can declare the operators that the boot loop skipped; the
% program's other directives, in order, are the list of a last directive
% $bb_put(prolog, '$program_directives', Ds), which boot/0 runs as the
% loader runs a file's directives (initialization/1 and /2 too); each is
% at(File, Line, D), so that their messages name where they stand.
%
% The files of the boot runtime (boot/runtime) are the library, of module
% prolog; any other file is the program, of module user. A program's
% predicate is its own even where the library has one of the same name;
% its calls name its own predicates as module user's, and the loader
% gives every other one the library's predicate where the library has
% one. Only the predicates that the engine itself calls by
% name (hook_predicate/1) stay in module prolog when a program defines
% them, so that a program compiled without the library can take its
% place. The library is loaded first, then the program's definitions in
% module prolog; then the type-in module becomes user, so that the boot
% loop, the program's main/0 and its meta-calls find the program's
% predicates.
%
% The driver defines source_read_term/2, source_op/3,
% source_translate_rule/2 (the system's grammar-rule translation) and
% put_source_records/2 (how the bytes of a list of quick-load records,
% ql_records//1, are put on the output) and boot_library_directory/1, and
% calls compile_files(+Ins, -Items) and then write_ql_file(Items, Stream),
% which puts the quick-load file on a binary output stream, one item's
% records at a time.
% source_read_term(S, T, Line) gives the line of the term's first token.

compile_files(Ins, Items) :-
    read_sources(Ins, Lib, Prog),
    source_items(Lib, Prog, Items).

write_ql_file(Items, S) :-
    ql_start(Items, All, St),
    write_ql_items(All, St, S).

write_ql_items([], _, _).
write_ql_items([I|Is], St0, S) :-
    ql_item_records(I, St0, St, Records),
    put_source_records(S, Records),
    write_ql_items(Is, St, S).

% The terms of the library files and of the program files, each in order
% and each as T-at(File, Line).
read_sources(Fs, Lib, Prog) :-
    read_files(Fs, Sources),
    check_one_file_per_predicate(Sources),
    split_sources(Sources, Lib, Prog).

read_files([], []).
read_files([F|Fs], [source(Kind, F, Terms)|Ss]) :-
    read_source(F, Terms),
    ( library_file(F) -> Kind = library ; Kind = program ),
    read_files(Fs, Ss).

split_sources([], [], []).
split_sources([source(Kind, _, Terms)|Ss], Lib, Prog) :-
    split_sources(Ss, Lib1, Prog1),
    (   Kind == library -> append(Terms, Lib1, Lib), Prog = Prog1
    ;   Lib = Lib1, append(Terms, Prog1, Prog)
    ).

% All the library is one module, and so is the program: a predicate whose
% clauses come from two files of one kind would merge silently, so it is
% refused, with both files named, unless it is declared multifile or
% discontiguous.
check_one_file_per_predicate(Sources) :-
    findall(Kind-P-F, ( member(source(Kind, F, Terms), Sources), file_defines(Terms, P) ), Defs0),
    findall(P, ( member(source(_, _, Terms), Sources), file_allows_spread(Terms, P) ), Allowed),
    sort(Defs0, Defs),
    definition_clashes(Defs, Allowed, Clashes0),
    sort(Clashes0, Clashes),
    (   Clashes == [] -> true
    ;   forall(member(P-F1-F2, Clashes),
               format(user_error, "compile_file: ~q has clauses in two files: ~w and ~w~n", [P, F1, F2])),
        halt(1)
    ).

% Defs sorted, so that the files of one kind's predicate stand together,
% each once and in order: every two of them clash.
definition_clashes([], _, []).
definition_clashes([K-P-F|Defs], Allowed, Clashes) :-
    same_definitions(Defs, K, P, Fs, Rest),
    (   Fs \== [], \+ memberchk(P, Allowed) -> file_pairs([F|Fs], P, Clashes, Clashes1)
    ;   Clashes = Clashes1
    ),
    definition_clashes(Rest, Allowed, Clashes1).

same_definitions([K1-P1-F|Defs], K, P, [F|Fs], Rest) :- K1 == K, P1 == P, !,
    same_definitions(Defs, K, P, Fs, Rest).
same_definitions(Defs, _, _, [], Defs).

file_pairs([], _, Cs, Cs).
file_pairs([F|Fs], P, Cs0, Cs) :-
    file_pairs_with(Fs, F, P, Cs0, Cs1),
    file_pairs(Fs, P, Cs1, Cs).

file_pairs_with([], _, _, Cs, Cs).
file_pairs_with([F2|Fs], F1, P, [P-F1-F2|Cs0], Cs) :- file_pairs_with(Fs, F1, P, Cs0, Cs).

% The predicates a file has clauses for, each once.
file_defines(Terms, P) :-
    findall(N/A, ( member(T-_, Terms), T \= (:- _), clause_parts(T, H, _), functor(H, N, A) ), Ps0),
    sort(Ps0, Ps),
    member(P, Ps).

file_allows_spread(Terms, P) :-
    member((:- D)-_, Terms),
    D =.. [Decl, Specs], memberchk(Decl, [multifile, discontiguous]),
    spec_list(Specs, L),
    member(P, L).

% A library file is one in the boot library's own folders, which the
% driver names (boot_library_directory/1, absolute paths).
library_file(F) :-
    absolute_file_name(F, Abs),
    atom_codes(Abs, Cs),
    append(DirCs, [0'/|NameCs], Cs), \+ memberchk(0'/, NameCs), !,
    atom_codes(Dir, DirCs),
    boot_library_directory(Dir).

read_source(File, Terms) :-
    open(File, read, S),
    catch(read_terms(S, File, Terms), Ball, true),
    close(S),
    (   var(Ball) -> true
    ;   format(user_error, "compile_file: while reading ~w:~n", [File]), throw(Ball)
    ).

% source_read_term/2 and source_op/3 are the driver's: how a term is read
% and how an op/3 directive changes the reading of the rest of the files.
read_terms(S, File, Terms) :-
    source_read_term(S, T, Line),
    (   T == end_of_file -> Terms = []
    ;   source_effect(T),
        Terms = [T-at(File, Line)|Terms1],
        read_terms(S, File, Terms1)
    ).

source_effect((:- op(P, T, N))) :- !, source_op(P, T, N).
source_effect(_).

% Items in source order: a predicate's items where its first clause is;
% the program's after the library's.
source_items(Lib, Prog, Items) :-
    source_entries(Lib, library, LibEntries),
    source_entries(Prog, program, ProgEntries),
    program_own(ProgEntries, Own),
    library_meta_entries(LibEntries, LibEntries1, Metas),
    entries_items(LibEntries1, plain, Items, Items0),
    append(Metas, Items1, Items0),
    (   ProgEntries == [] -> Items1 = []
    ;   hook_entries(ProgEntries, Hooks, Rest),
        entries_items(Hooks, program(Own), Items1, Items2),
        Items2 = [directive('$typein_module'(_, user))|Items3],
        program_ops(ProgEntries, Ops),
        (   Ops == [] -> Items3 = Items4
        ;   Items3 = [directive('$bb_put'(prolog, '$program_ops', Ops))|Items4]
        ),
        program_directives(Rest, Loaded, Ds),
        (   Ds == [] -> Last = []
        ;   Last = [directive('$bb_put'(prolog, '$program_directives', Ds))]
        ),
        entries_items(Loaded, program(Own), Items4, Last)
    ).

program_ops([], []).
program_ops([directive(op(P, T, N), _)|Es], [op(P, T, N)|Ops]) :- !, program_ops(Es, Ops).
program_ops([_|Es], Ops) :- program_ops(Es, Ops).

% The library's meta_predicate declarations become $meta_predicate/1
% directives, which the boot loop runs, after all of the library's
% predicates, which must exist by then. The engine keeps the positions
% marked : or with an integer, so a goal under ^ and a grammar body (//)
% are marked :.
library_meta_entries([], [], []).
library_meta_entries([E|Es], Plain, Metas) :-
    (   E = directive(meta_predicate(Specs), _)
    ->  spec_list(Specs, L),
        meta_directives(L, Metas, Metas1),
        Plain = Plain1
    ;   Plain = [E|Plain1], Metas = Metas1
    ),
    library_meta_entries(Es, Plain1, Metas1).

meta_directives([], Ds, Ds).
meta_directives([S|Ss], [directive('$meta_predicate'(S1))|Ds0], Ds) :-
    S =.. [N|As],
    meta_marks(As, Ms),
    S1 =.. [N|Ms],
    meta_directives(Ss, Ds0, Ds).

meta_marks([], []).
meta_marks([A|As], [M|Ms]) :-
    (   ( A == (^) ; A == (//) ) -> M = (:) ; M = A ),
    meta_marks(As, Ms).

% The program's directives that boot/0 runs, apart from the entries that
% stay in place: clauses, dynamic declarations, op/3, and module/2, which
% does not apply (a program compiled ahead of time is all of module user).
program_directives([], [], []).
program_directives([E|Es], Loaded, Ds) :-
    (   E = directive(D, at(File, Line)), \+ in_place_directive(D)
    ->  Ds = [at(File, Line, D)|Ds1], Loaded = Loaded1
    ;   Ds = Ds1, Loaded = [E|Loaded1]
    ),
    program_directives(Es, Loaded1, Ds1).

in_place_directive(op(_, _, _)).
in_place_directive('$define_predicate'(_, _)).
in_place_directive(module(_, _)).

% A program's definitions of predicates of module prolog are loaded while
% that is still the type-in module.
hook_entries([], [], []).
hook_entries([E|Es], Hs, Rs) :-
    (   E = clause((prolog:_)/_, _) -> Hs = [E|Hs1], Rs = Rs1 ; Hs = Hs1, Rs = [E|Rs1] ),
    hook_entries(Es, Hs1, Rs1).

% Entries: clause(Spec, Head-Body) and directive(Goal, at(File, Line)),
% Spec qualified with the module for a program's predicates.
source_entries([], _, []).
source_entries([T-At|Ts], Origin, Es) :-
    (   T = (:- D) -> directive_entries(D, Origin, At, Es, Es1)
    ;   clause_parts(T, H, B), functor(H, N0, A), list_functor_name(N0, N),
        origin_spec(Origin, N/A, Spec),
        Es = [clause(Spec, H-B)|Es1]
    ),
    source_entries(Ts, Origin, Es1).

% The host's list cells are '[|]'/2; the system's are '.'/2.
list_functor_name(N0, N) :- ( N0 == '[|]' -> N = '.' ; N = N0 ).

origin_spec(library, Spec, Spec).
origin_spec(program, N/A, (M:N)/A) :- ( hook_predicate(N/A) -> M = prolog ; M = user ).

% The predicates the engine calls by name.
hook_predicate(boot/0).
hook_predicate(reboot/1).
hook_predicate(undefined_goal/2).
hook_predicate(metacall/4).
hook_predicate(interpret_compiled_goal/3).
hook_predicate(debug_goal/2).
hook_predicate(slow_apply/3).
hook_predicate(solve_fd_constraint/2).
hook_predicate(unify_cva/2).
hook_predicate(call_goals/1).
hook_predicate('$cerror'/3).
hook_predicate(raise_exception/1).
hook_predicate(control_c_handler/0).

% The program's own predicates, as its calls name them: an AVL tree with
% the keys N/A.
program_own(Es, Own) :-
    empty_assoc(Own0),
    program_own(Es, Own0, Own).

program_own([], Own, Own).
program_own([E|Es], Own0, Own) :-
    (   E = clause((user:N)/A, _) -> put_assoc(N/A, Own0, own, Own1)
    ;   E = directive('$define_predicate'((user:N)/A, dynamic), _) -> put_assoc(N/A, Own0, own, Own1)
    ;   Own1 = Own0
    ),
    program_own(Es, Own1, Own).

clause_parts((H --> B), H1, B1) :- !, source_translate_rule((H --> B), C), clause_parts(C, H1, B1).
clause_parts((H :- B), H, B) :- !.
clause_parts(H, H, true).

directive_entries(dynamic(Specs), Origin, At, Es0, Es) :- !,
    spec_list(Specs, L), dynamic_entries(L, Origin, At, Es0, Es).
directive_entries(D, _, At, [directive(D, At)|Es], Es).

spec_list((A, B), L) :- !, spec_list(A, L1), spec_list(B, L2), append(L1, L2, L).
spec_list(L, L) :- is_list(L), !.
spec_list(S, [S]).

dynamic_entries([], _, _, Es, Es).
dynamic_entries([S0|Ss], Origin, At, [directive('$define_predicate'(S, dynamic), At)|Es0], Es) :-
    origin_spec(Origin, S0, S),
    dynamic_entries(Ss, Origin, At, Es0, Es).

% A predicate's items stand where its first clause is: the clauses are
% grouped by predicate beforehand, each group under the position of its
% first clause among the entries.
entries_items(Es, Scope, Items, Is) :-
    clause_groups(Es, Groups),
    entries_items(Es, 0, Groups, Scope, Items, Is).

entries_items([], _, _, _, Is, Is).
entries_items([E|Es], N, Gs0, Scope, Items, Is) :-
    (   E = directive(D, _) -> Items = [directive(D)|Items1], Gs = Gs0
    ;   Gs0 = [N-(P-Cls)|Gs]
    ->  comp_predicate(P, Cls, Scope, PItems),
        append(PItems, Items1, Items)
    ;   Items = Items1, Gs = Gs0
    ),
    N1 is N + 1,
    entries_items(Es, N1, Gs, Scope, Items1, Is).

% First-N-(P-Clauses) for each predicate P, by the position First of its
% first clause: keysort/2 keeps the clauses of one predicate in order.
clause_groups(Es, Groups) :-
    numbered_clauses(Es, 0, Numbered),
    keysort(Numbered, ByPred),
    first_positions(ByPred, Groups0),
    keysort(Groups0, Groups).

numbered_clauses([], _, []).
numbered_clauses([E|Es], N, Ns) :-
    (   E = clause(P, C) -> Ns = [P-(N-C)|Ns1] ; Ns = Ns1 ),
    N1 is N + 1,
    numbered_clauses(Es, N1, Ns1).

first_positions([], []).
first_positions([P-(N-C)|Ns], [N-(P-[C|Cs])|Gs]) :-
    same_predicate(Ns, P, Cs, Rest),
    first_positions(Rest, Gs).

same_predicate([P1-(_-C)|Ns], P, [C|Cs], Rest) :- P1 == P, !, same_predicate(Ns, P, Cs, Rest).
same_predicate(Ns, _, [], Ns).
