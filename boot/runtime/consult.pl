% Loading source files at run time: consult/1, [File|Files], ensure_loaded/1,
% compile/1, load_files/2, and the directives a source file may hold.
%
% A file is read one term at a time with the reader, in a loop driven by
% failure, so that what reading and compiling a clause leave on the global
% stack is given back before the next clause. Each clause is expanded
% (term_expansion/2 of the program, then the grammar-rule translation),
% compiled by the clause compiler into item lists and entered through
% $make_bytecode_object/4 and $compiled_clause/4, one clause after the
% other; a predicate is (re)defined by $define_predicate/2 at its first
% clause of the load. Clauses of a predicate declared dynamic become
% dynamic clauses instead.
%
% Predicates go into the type-in module (user while the library's own
% module prolog is the type-in module). The type-in module is also where
% the calls of the code resolve: a call of a predicate that the program
% does not define (yet) names the library's when the library has one.
% So a program that defines one of the list predicates of the library
% (append/3, member/2 ...) and calls it before its definition in the file
% calls the library's there.
%
% What stays from one clause to the next lives in the blackboard of
% module prolog, key '$consult_current': c(File, Spec, Count, Mode), the
% predicate that the last clause went to, how many clauses it has from
% this load, and whether they are compiled (static, or profiled with
% entry counters) or asserted. Facts that outlive a load:
%   '$consult_loaded'(File)            the files loaded so far
%   '$consult_owner'(N, Spec, File)    the file whose load defined Spec
%   '$consult_declared'(N, Spec, File, Kind)  dynamic, discontiguous and
%                                      multifile declarations of File
%   '$consult_seen'(N, Spec, File)     predicates that got clauses in the
%                                      load of File under way
%   '$consult_pending'(File, Kind, T)  initialization goals, block and
%                                      meta-predicate declarations applied
%                                      when File has been read
% The facts about a predicate Spec = M:N/A lead with its name N: the
% clause index keys on the first argument, so that looking a predicate up
% takes the same time however many predicates have been loaded (a Spec
% first would give every fact the one key of :/2).
% Re-consulting a file first abolishes the predicates its last load made,
% so it replaces them; the old code goes to the engine's deferred-free
% bin, which whoever knows that no old code is still running empties
% ($empty_gcdef_bin/0).

:- dynamic('$consult_loaded'/1).
:- dynamic('$consult_owner'/3).
:- dynamic('$consult_declared'/4).
:- dynamic('$consult_seen'/3).
:- dynamic('$consult_pending'/3).

consult(Files) :- '$load_files'(Files, [], consult/1).
compile(Files) :- '$load_files'(Files, [], compile/1).
ensure_loaded(Files) :- '$load_files'(Files, [if(not_loaded)], ensure_loaded/1).
load_files(Files, Options) :-
    '$consult_options'(Options, load_files/2),
    '$load_files'(Files, Options, load_files/2).

'$consult_options'(O, PI) :- var(O), !, throw(error(instantiation_error, context(PI, 2))).
'$consult_options'([], _) :- !.
'$consult_options'([O|Os], PI) :- !, '$consult_option'(O, PI), '$consult_options'(Os, PI).
'$consult_options'(O, PI) :- throw(error(type_error(list, O), context(PI, 2))).

'$consult_option'(O, PI) :- var(O), !, throw(error(instantiation_error, context(PI, 2))).
'$consult_option'(if(W), _) :- ( W == true ; W == not_loaded ; W == changed ), !.
'$consult_option'(O, PI) :- throw(error(domain_error(load_option, O), context(PI, 2))).

'$load_files'(F, _, PI) :- var(F), !, throw(error(instantiation_error, context(PI, 1))).
'$load_files'([], _, _) :- !.
'$load_files'([F|Fs], Options, PI) :- !,
    '$load_files'(F, Options, PI),
    '$load_files'(Fs, Options, PI).
'$load_files'(user, _, _) :- !, '$consult_user'.
'$load_files'(library(Name), Options, PI) :- !,
    '$module_library_file'(Name, PI, File),
    '$consult_load_file'(File, Options).
'$load_files'(Spec, Options, PI) :-
    '$consult_parent_dir'(Dir),
    '$consult_resolve'(Spec, Dir, PI, File),
    '$consult_load_file'(File, Options).

'$consult_load_file'(File, Options) :-
    (   memberchk(if(not_loaded), Options), '$consult_loaded'(File) -> true
    ;   '$consult_load'(File)
    ),
    % A load succeeds once: the catchers it passed leave no choicepoint.
    !,
    '$module_import_file'(File, Options).

% The directory of the file being loaded, that relative names are taken
% from; '' at the outermost load.
'$consult_parent_dir'(Dir) :-
    (   '$bb_get'(prolog, '$consult_current', c(File, _, _, _))
    ->  '$consult_directory'(File, Dir)
    ;   Dir = ''
    ).

'$consult_directory'(File, Dir) :-
    atom_codes(File, Cs),
    (   '$consult_last_slash'(Cs, Pre) -> atom_codes(Dir, Pre) ; Dir = '' ).

% The codes up to and including the last '/'.
'$consult_last_slash'(Cs, Pre) :-
    append(Pre, Post, Cs), append(_, [0'/], Pre), \+ memberchk(0'/, Post), !.

% --- Finding the file ----------------------------------------------------------

% The file a name stands for: the name relative to the loading file's
% directory (unless it is absolute), with ".pl" added when that file
% exists and the name alone is not a file.
'$consult_resolve'(Spec, _, PI, _) :- \+ atom(Spec), !,
    throw(error(type_error(atom, Spec), context(PI, 1))).
'$consult_resolve'(Spec, Dir, PI, File) :-
    (   ( Dir == '' ; sub_atom(Spec, 0, 1, _, '/') ) -> Path = Spec
    ;   atom_concat(Dir, Spec, Path)
    ),
    atom_concat(Path, '.pl', WithPl),
    (   '$consult_extension'(Path, none), '$consult_readable'(WithPl, PI) -> File = WithPl
    ;   '$consult_readable'(Path, PI) -> File = Path
    ;   throw(error(existence_error(source_sink, Spec), context(PI, 1)))
    ).

% A name that does not exist fails; a directory or a file without read
% permission is an error of the loading predicate PI, about its argument.
% The file is not opened here: a FIFO gives its writer's text to one open
% only, the one that loads it.
'$consult_readable'(Path, PI) :-
    '$unix_access'(Path, 0),
    (   '$find_file'(Path, '', true, _, _), '$unix_access'(Path, 4) -> true
    ;   throw(error(permission_error(open, source_sink, Path), context(PI, 1)))
    ).

% The extension of a file name: the text after the last '.' of its last
% component, or none.
'$consult_extension'(Path, Ext) :-
    atom_codes(Path, Cs),
    (   append(_, [0'.|E], Cs), \+ memberchk(0'., E), \+ memberchk(0'/, E), E \== []
    ->  atom_codes(Ext, E)
    ;   Ext = none
    ).

% --- One file ---------------------------------------------------------------------

'$consult_load'(File) :-
    '$consult_extension'(File, Ext),
    (   Ext == ql -> '$consult_load_ql'(File)
    ;   '$consult_load_source'(File)
    ).

'$consult_load_source'(File) :-
    open(File, read, S),
    '$consult_enter'(File, Saved),
    catch('$consult_source'(S, File), Ball, true),
    close(S),
    '$consult_finish'(File, Saved),
    (   var(Ball) -> true ; throw(Ball) ).

% Saved: the state of the load that this one interrupts (a file that
% loads another), and the type-in module before the outermost load.
'$consult_enter'(File, saved(Outer, Module)) :-
    (   '$bb_get'(prolog, '$consult_current', Outer) -> true ; Outer = none ),
    '$typein_module'(M0, M0),
    (   M0 == prolog -> '$typein_module'(_, user) ; true ),
    Module = M0,
    '$consult_forget'(File),
    '$bb_put'(prolog, '$consult_current', c(File, none, 0, none)).

% The predicates of the file's last load are abolished, its declarations
% forgotten.
'$consult_forget'(File) :-
    retractall('$consult_seen'(_, _, File)),
    retractall('$consult_pending'(File, _, _)),
    retractall('$consult_declared'(_, _, File, _)),
    '$module_forget_file'(File),
    (   retract('$consult_loaded'(File)) -> '$consult_abolish_owned'(File) ; true ),
    assertz('$consult_loaded'(File)).

'$consult_abolish_owned'(File) :-
    retract('$consult_owner'(N, M:N/A, File)),
    functor(H, N, A),
    '$abolish'(H, M),
    fail.
'$consult_abolish_owned'(_).

% Initialization goals run in the module the file was loaded into, before
% the type-in module of an outermost load is given back.
'$consult_finish'(File, saved(Outer, Module)) :-
    '$consult_apply_pending'(File),
    (   Outer == none -> '$bb_delete'(prolog, '$consult_current', _) ; '$bb_put'(prolog, '$consult_current', Outer) ),
    retractall('$consult_seen'(_, _, File)),
    '$consult_run_initialization'(File),
    '$typein_module'(_, Module).

% The loop over the terms of a file: each term is read and handled in a
% failure-driven iteration.
'$consult_source'(S, File) :-
    repeat,
    '$consult_read'(S, File, T, Vars, Line),
    (   T == end_of_file -> !
    ;   '$consult_handle'(T, Vars, File, Line),
        fail
    ).

% A term with its variables (the reader's v(Hash, Name, Var, Seen) list)
% and the line it starts on; a syntax error is reported and skipped.
% Compiling a clause takes many times the room of its text, and the room
% of the whole system is 256 MB: a clause of more than a million
% characters is refused. The reader stops collecting the tokens of a
% longer one; a single token (a quoted atom) may still pass the limit, so
% the size is looked at again.
'$consult_read'(S, File, T, Vars, Line) :-
    '$stream_count'(S, C0, L0, P0),
    Limit = 1000000,
    catch('$read_clause_line'(S, Limit, T0, Vars0, Line), Ball,
          '$consult_read_error'(Ball, File, at(C0, L0, P0), T0, Vars0, Line, S)),
    '$stream_count'(S, C, _, _),
    Size is C - C0,
    (   Size > Limit, T0 \== end_of_file, T0 \== '$consult_nothing'
    ->  '$consult_message'(error, File, Line, too_large(Size)),
        T = '$consult_nothing', Vars = []
    ;   T = T0, Vars = Vars0
    ).

% Any other error of a read that got past its clause (a term wider than a
% compound term can be) is that clause's alone: it is reported at the line
% after the previous clause, and the load goes on.
'$consult_read_error'(Ball, File, At, T, Vars, Line, S) :-
    (   Ball = error(E, _), E \= syntax_error(_), E \= resource_error(clause_size),
        At = at(C0, L0, _), '$stream_count'(S, C1, _, _), C1 > C0
    ->  Line is L0 + 1,
        Vars = [],
        '$consult_message'(error, File, Line, exception(Ball)),
        T = '$consult_nothing'
    ;   '$consult_read_error'(Ball, File, At, T, Vars, Line)
    ).

'$consult_read_error'(error(syntax_error(Msg), token(_, Line, Near, Column)), File, _, T, [], Line) :- !,
    '$consult_message'(error, File, Line:Column, syntax_error(Msg, Near)),
    T = '$consult_nothing'.
'$consult_read_error'(error(syntax_error(Msg), stream(_, Line, Near)), File, _, T, [], Line) :- !,
    '$consult_message'(error, File, Line, syntax_error(Msg, Near)),
    T = '$consult_nothing'.
'$consult_read_error'(error(resource_error(clause_size), clause(Line, Size)), File, _, T, [], Line) :- !,
    '$consult_message'(error, File, Line, too_large(Size)),
    T = '$consult_nothing'.
'$consult_read_error'(Ball, _, _, _, _, _) :- throw(Ball).

'$consult_handle'('$consult_nothing', _, _, _) :- !.
'$consult_handle'(T, Vars, File, Line) :-
    catch('$consult_term'(T, Vars, File, Line), Ball,
          '$consult_message'(error, File, Line, exception(Ball))).

'$consult_term'((:- D), _, File, Line) :- !, '$consult_directive'(D, File, Line).
'$consult_term'((?- D), _, File, Line) :- !, '$consult_directive'(D, File, Line).
'$consult_term'(T0, Vars, File, Line) :-
    '$consult_expand'(T0, T),
    '$consult_singletons'(Vars, T0, File, Line),
    '$consult_expanded'(T, File, Line).

'$consult_expanded'(T, _, _) :- var(T), !, throw(error(instantiation_error, _)).
'$consult_expanded'([], _, _) :- !.
'$consult_expanded'([T|Ts], File, Line) :- !,
    '$consult_expanded'(T, File, Line),
    '$consult_expanded'(Ts, File, Line).
'$consult_expanded'((:- D), File, Line) :- !, '$consult_directive'(D, File, Line).
'$consult_expanded'(C, File, Line) :- '$consult_clause'(C, File, Line).

% term_expansion/2 of the type-in module first, then grammar rules.
'$consult_expand'(T0, T) :-
    '$typein_module'(M, M),
    '$predicate_property'(term_expansion(_, _), _, _, M, _),
    catch(M:term_expansion(T0, T1), _, fail),
    !,
    '$consult_dcg'(T1, T).
'$consult_expand'(T0, T) :- '$consult_dcg'(T0, T).

'$consult_dcg'(T, T) :- var(T), !.
'$consult_dcg'((H --> B), C) :- !, dcg_translate_rule((H --> B), C).
'$consult_dcg'(T, T).

% Named variables that occur once, but for those whose name starts with _:
% the reader's v(Hash, NameCodes, Var, Seen) has Seen bound for a variable
% that occurs again. A name is made only for a variable to be named.
'$consult_singletons'(Vars, T, File, Line) :-
    '$single_var_flag'(on, on),
    '$consult_named_singletons'(Vars, Ss),
    Ss \== [],
    !,
    '$consult_clause_indicator'(T, PI),
    '$consult_message'(warning, File, Line, singletons(Ss, PI)).
'$consult_singletons'(_, _, _, _).

'$consult_named_singletons'([], []).
'$consult_named_singletons'([v(_, _, _, Seen)|Vs], Ns) :- nonvar(Seen), !,
    '$consult_named_singletons'(Vs, Ns).
'$consult_named_singletons'([v(_, [0'_|_], _, _)|Vs], Ns) :- !,
    '$consult_named_singletons'(Vs, Ns).
'$consult_named_singletons'([v(_, Cs, _, _)|Vs], [N|Ns]) :-
    '$atom_chars'(N, Cs),
    '$consult_named_singletons'(Vs, Ns).

'$consult_clause_indicator'(T, PI) :-
    (   nonvar(T), T = (H --> _), callable(H) -> functor(H, N, A0), A is A0 + 2, PI = N/A
    ;   nonvar(T), T = (H :- _), callable(H) -> functor(H, N, A), PI = N/A
    ;   callable(T) -> functor(T, N, A), PI = N/A
    ;   PI = T
    ).

% --- Clauses -----------------------------------------------------------------

'$consult_clause'(C, File, Line) :-
    '$consult_parts'(C, M, H, B0),
    '$consult_body_module'(C, BM),
    '$module_body'(B0, BM, B1),
    functor(H, N, A),
    Spec = M:N/A,
    '$bb_get'(prolog, '$consult_current', c(_, Spec0, K0, Mode0)),
    (   Spec0 == Spec -> K is K0 + 1, Mode = Mode0
    ;   '$consult_new_predicate'(Spec, H, File, Line, K, Mode)
    ),
    '$bb_put'(prolog, '$consult_current', c(File, Spec, K, Mode)),
    '$listing_keep_typed'(File, M, H, B1),
    '$consult_add_in'(BM, Mode, M, N, A, K, H, B1).

% The body runs in the clause's module, but for a clause M:H :- B, whose
% body runs where the clause stands.
'$consult_body_module'(M:_, M) :- atom(M), !.
'$consult_body_module'(_, M) :- '$typein_module'(M, M).

% Calls of the code name predicates of the type-in module: a clause
% M:(H :- B) is compiled with M as the type-in module.
'$consult_add_in'(BM, Mode, M, N, A, K, H, B) :-
    '$typein_module'(T, T),
    (   Mode == (dynamic), BM \== M -> '$consult_add'(Mode, M, N, A, K, H, BM:B)
    ;   T == BM -> '$consult_add'(Mode, M, N, A, K, H, B)
    ;   '$typein_module'(_, BM),
        catch('$consult_add'(Mode, M, N, A, K, H, B), Ball, true),
        '$typein_module'(_, T),
        (   var(Ball) -> true ; throw(Ball) )
    ).

'$consult_add'(dynamic, M, _, _, _, H, B) :- assertz(M:(H :- B)).
'$consult_add'(static, M, N, A, K, H, B) :-
    (   '$consult_shaped'(H, B, (M:N)/A) -> true
    ;   comp_clauses([H-B], K, (M:N)/A, plain, Items),
        '$consult_enter_items'(Items)
    ).
'$consult_add'(profiled, M, N, A, K, H, B) :-
    comp_clauses([H-B], K, (M:N)/A, plain, profiledcode, Items),
    '$consult_enter_items'(Items).

% Clauses added to a compiled predicate count their entries when the
% predicate was defined as profiledcode (kinds 2 and 3).
'$consult_static_mode'(H, M, Mode) :-
    (   '$predicate_property'(H, K, _, M, _), ( K =:= 2 ; K =:= 3 ) -> Mode = profiled
    ;   Mode = static
    ).

% The code of a clause without control constructs depends on the shape of
% the clause only: its structures, the pattern of its variables and its
% body, not the atoms, small integers and floats at the leaves of its
% head, which are operands of the code. Clauses in a row mostly share
% their shape, so the items of the last shape compiled are kept, with a
% variable in place of each such constant, and the next clause of that
% shape fills in its own constants. Fails for a clause whose code needs
% clause-local predicates, found before any work on its shape: its body
% holds a disjunction, an if-then-else or a negation among its goals.
'$consult_shaped'(H, B, Spec) :-
    '$consult_no_locals'(B),
    H =.. [_|Args],
    findall(K-Cs, '$consult_shape_key'(Args, B, K, Cs), [Key-Consts]),
    (   '$bb_get'(prolog, '$consult_shape', f(Key0, Size, Holes, Items)), Key0 == Key
    ->  true
    ;   '$consult_template'(Args, B, Key, Size, Holes, Items)
    ),
    Holes = Consts,
    comp_args_mask(Args, Mask, Key1),
    '$make_bytecode_object'(Size, 0, Items, Ref),
    '$compiled_clause'(Spec, Ref, compactcode, i(Mask, Key1)).

'$consult_no_locals'(B) :- var(B), !.
'$consult_no_locals'((A, B)) :- !, '$consult_no_locals'(A), '$consult_no_locals'(B).
'$consult_no_locals'((_ ; _)) :- !, fail.
'$consult_no_locals'((_ -> _)) :- !, fail.
'$consult_no_locals'(\+ _) :- !, fail.
'$consult_no_locals'(_).

% The key of a clause's shape and the constants of its head. Its variables
% are numbered in the order they first occur by binding each to a marker
% that holds a fresh variable, which no term of the clause can hold; the
% findall/3 around this undoes the bindings. Numbering them by a search of
% the variables seen so far would take time in the square of their number.
'$consult_shape_key'(Args, B, Key, Consts) :-
    term_variables(Args-B, Vs),
    '$consult_mark_vars'(Vs, Mark, 0),
    '$consult_shape_list'(Args, HKey, Mark, Consts, []),
    '$consult_few'(Consts, 64),
    (   B == true -> Key = HKey ; '$consult_body_key'(B, BKey, Mark), Key = HKey-BKey ).

'$consult_mark_vars'([], _, _).
'$consult_mark_vars'(['$consult_var'(Mark, I)|Vs], Mark, I) :-
    I1 is I + 1,
    '$consult_mark_vars'(Vs, Mark, I1).

% The number of the variable that T was, when it is one.
'$consult_marked'(T, Mark, I) :- nonvar(T), T = '$consult_var'(M, I), M == Mark.

% Clauses with many constants are compiled as they are: filling in the
% template would take longer than compiling.
'$consult_few'([], _).
'$consult_few'([_|L], N) :- N > 0, N1 is N - 1, '$consult_few'(L, N1).

% The body as it is, its variables numbered on from the head's and its
% atomic leaves wrapped, so that no leaf looks like a variable's v(N);
% fails for a body that holds a float or a placeholder's name.
'$consult_body_key'(T, v(I), Mark) :- '$consult_marked'(T, Mark, I), !.
'$consult_body_key'(T, K, Mark) :- compound(T), !,
    T =.. [N|As],
    '$consult_body_keys'(As, Ks, Mark),
    K =.. [N|Ks].
'$consult_body_key'(T, a(T), _) :- \+ float(T), \+ '$consult_hole_name'(T).

% A body with a float or a placeholder's name is compiled as it is: its
% items could not be told from the placeholders'.
'$consult_hole_name'(T) :- atom(T), sub_atom(T, 0, _, _, '$consult_hole_').

'$consult_body_keys'([], [], _).
'$consult_body_keys'([A|As], [K|Ks], Mark) :-
    '$consult_body_key'(A, K, Mark),
    '$consult_body_keys'(As, Ks, Mark).

% Key: the shape of the arguments, each atom or small integer leaf h, each
% float f, the n-th variable v(n); Consts: those leaves, in order.
'$consult_shape'(T, v(I), Mark, Cs, Cs) :- '$consult_marked'(T, Mark, I), !.
'$consult_shape'(T, h, _, [T|Cs], Cs) :- atom(T), T \== [], !.
'$consult_shape'(T, h, _, [T|Cs], Cs) :- comp_small_int(T), !.
'$consult_shape'(T, f, _, [T|Cs], Cs) :- float(T), !.
'$consult_shape'(T, K, Mark, Cs0, Cs) :- compound(T), !,
    T =.. [N|As],
    '$consult_shape_list'(As, Ks, Mark, Cs0, Cs),
    K =.. [N|Ks].
'$consult_shape'(T, T, _, Cs, Cs).

'$consult_shape_list'([], [], _, Cs, Cs).
'$consult_shape_list'([A|As], [K|Ks], Mark, Cs0, Cs) :-
    '$consult_shape'(A, K, Mark, Cs0, Cs1),
    '$consult_shape_list'(As, Ks, Mark, Cs1, Cs).

% The items of a shape: the clause compiled with a distinct placeholder at
% each constant leaf of its head (an atom, or a float for a float), which
% then becomes a variable of Holes.
'$consult_template'(Args, B, Key, Size, Holes, Items) :-
    '$consult_placeholders_list'(Args, PArgs, 0, _, Pairs, []),
    PH =.. ['$consult_shape'|PArgs],
    length(PArgs, A),
    comp_clauses([PH-B], 1, '$consult_shape'/A, plain, [clause(_, Code, _, _)]),
    '$consult_code_items'(Code, Size, _, Items0),
    '$consult_fill_holes'(Items0, Pairs, Items),
    '$consult_hole_vars'(Pairs, Holes),
    '$bb_put'(prolog, '$consult_shape', f(Key, Size, Holes, Items)).

'$consult_placeholders'(T, T, I, I, Ps, Ps) :- var(T), !.
'$consult_placeholders'(T, P, I0, I, [P-_|Ps], Ps) :- ( atom(T), T \== [] ; comp_small_int(T) ), !,
    I is I0 + 1,
    number_codes(I, Cs),
    append("$consult_hole_", Cs, All),
    atom_codes(P, All).
'$consult_placeholders'(T, P, I0, I, [P-_|Ps], Ps) :- float(T), !,
    I is I0 + 1,
    P is I + 0.5.
'$consult_placeholders'(T, P, I0, I, Ps0, Ps) :- compound(T), !,
    T =.. [N|As],
    '$consult_placeholders_list'(As, Bs, I0, I, Ps0, Ps),
    P =.. [N|Bs].
'$consult_placeholders'(T, T, I, I, Ps, Ps).

'$consult_placeholders_list'([], [], I, I, Ps, Ps).
'$consult_placeholders_list'([A|As], [B|Bs], I0, I, Ps0, Ps) :-
    '$consult_placeholders'(A, B, I0, I1, Ps0, Ps1),
    '$consult_placeholders_list'(As, Bs, I1, I, Ps1, Ps).

'$consult_fill_holes'([], _, []).
'$consult_fill_holes'([I|Is], Pairs, [J|Js]) :-
    (   nonvar(I), I = tagged(P), atom(P), memberchk(P-V, Pairs) -> J = tagged(V)
    ;   nonvar(I), I = large(P, X), float(P), memberchk(P-V, Pairs) -> J = large(V, X)
    ;   J = I
    ),
    '$consult_fill_holes'(Is, Pairs, Js).

'$consult_hole_vars'([], []).
'$consult_hole_vars'([_-V|Ps], [V|Vs]) :- '$consult_hole_vars'(Ps, Vs).

'$consult_enter_items'([]).
'$consult_enter_items'([I|Is]) :-
    (   '$consult_enter_item'(I) -> true
    ;   throw(error(system_error('the compiled clause could not be entered'), _))
    ),
    '$consult_enter_items'(Is).

% A clause's code object is made in one step ($code_object/2) where its
% items can be made natively, else from the items of $consult_item/2.
'$consult_enter_item'(clause(Spec, Code, Mask, Key)) :- '$code_object'(Code, Ref), !,
    '$compiled_clause'(Spec, Ref, compactcode, i(Mask, Key)).
'$consult_enter_item'(I) :- '$consult_item'(I, L), load_bytecode_item(L).

% bytecode_item/2, the items of the code made natively ($code_items/4)
% where it can, else by code_items/4.
'$consult_item'(clause(Spec, Code, Mask, Key), clause(Spec, Size, Counters, Items, i(Mask, Key))) :-
    !,
    '$consult_code_items'(Code, Size, Counters, Items).
'$consult_item'(I, L) :- bytecode_item(I, L).

'$consult_code_items'(Code, Size, Counters, Items) :-
    (   '$code_items'(Code, Size0, Counters0, Items0) -> true
    ;   '$consult_give_instructions', '$code_items'(Code, Size0, Counters0, Items0) -> true
    ;   code_items(Code, Size0, Counters0, Items0),
        '$consult_learn_instructions'(Code)
    ),
    Size = Size0, Counters = Counters0, Items = Items0.

% The instructions of one small integer argument whose number ins_op/3
% gives only for the instance (unify_void/1) get a row of their own, met
% in code that took the Prolog path; $instruction_row/3 refuses the
% others.
'$consult_learn_instructions'([]).
'$consult_learn_instructions'([I|Is]) :-
    (   compound(I), functor(I, _, 1), arg(1, I, A), integer(A),
        ins_op(I, Op, Kinds), '$instruction_row'(I, Op, Kinds)
    ->  true
    ;   true
    ),
    '$consult_learn_instructions'(Is).

% $code_items/4 works from the compiler's instruction table, which it is
% given once, when the first clause is compiled (a program without the
% compiler loads quick-load files only). Succeeds when it gives it now.
'$consult_give_instructions' :-
    \+ '$bb_get'(prolog, '$consult_instructions', given),
    '$bb_put'(prolog, '$consult_instructions', given),
    findall(ins(I, Op, Kinds), ins_op(I, Op, Kinds), Rows),
    '$instruction_table'(Rows).

'$consult_parts'(C, _, _, _) :- var(C), !, throw(error(instantiation_error, _)).
'$consult_parts'((M:H :- B), M, H1, B1) :- atom(M), !, '$consult_module_parts'((H :- B), M, H1, B1).
'$consult_parts'(M:C, M, H, B) :- atom(M), !, '$consult_module_parts'(C, M, H, B).
'$consult_parts'(C, M, H, B) :- '$typein_module'(M, M), '$consult_module_parts'(C, M, H, B).

'$consult_module_parts'((H0 :- B0), M, H, B) :- !, '$consult_head'(H0, H), '$consult_body'(B0, B).
'$consult_module_parts'(H0, _, H, true) :- '$consult_head'(H0, H).

'$consult_head'(H, _) :- var(H), !, throw(error(instantiation_error, _)).
'$consult_head'(H, H) :- callable(H), !.
'$consult_head'(H, _) :- throw(error(type_error(callable, H), _)).

'$consult_body'(B, B) :- var(B), !.
'$consult_body'(B, B) :- callable(B), !.
'$consult_body'(B, _) :- throw(error(type_error(callable, B), _)).

% The first clause of a predicate in this stretch of the file: a library
% predicate may not be redefined (but the list predicates); a predicate
% that an earlier load of another file defined is taken over, with a
% warning unless it is multifile; one that had clauses earlier in this
% file is continued, with a warning unless it is discontiguous.
'$consult_new_predicate'(M:N/A, H, File, Line, K, Mode) :-
    Spec = M:N/A,
    '$consult_check_library'(H, N/A),
    (   '$consult_seen'(N, Spec, File)
    ->  '$consult_continue'(Spec, H, File, Line, K, Mode)
    ;   assertz('$consult_seen'(N, Spec, File)),
        '$consult_take_over'(Spec, File, Line),
        K = 1,
        '$consult_define'(Spec, H, File, Line, Mode)
    ).

'$consult_check_library'(H, PI) :-
    '$predicate_property'(H, _, _, prolog, _),
    \+ '$consult_redefinable'(PI),
    !,
    throw(error(permission_error(modify, static_procedure, PI), _)).
'$consult_check_library'(_, _).

% The predicates of the library modules (boot/library), which a program
% may define itself.
'$consult_redefinable'(append/3).
'$consult_redefinable'(member/2).
'$consult_redefinable'(memberchk/2).
'$consult_redefinable'(reverse/2).
'$consult_redefinable'(nth0/3).
'$consult_redefinable'(nth1/3).
'$consult_redefinable'(last/2).
'$consult_redefinable'(select/3).
'$consult_redefinable'(append/2).
'$consult_redefinable'(select/4).
'$consult_redefinable'(selectchk/3).
'$consult_redefinable'(nth0/4).
'$consult_redefinable'(nth1/4).
'$consult_redefinable'(delete/3).
'$consult_redefinable'(subtract/3).
'$consult_redefinable'(intersection/3).
'$consult_redefinable'(union/3).
'$consult_redefinable'(list_to_set/2).
'$consult_redefinable'(sum_list/2).
'$consult_redefinable'(sumlist/2).
'$consult_redefinable'(max_list/2).
'$consult_redefinable'(min_list/2).
'$consult_redefinable'(max_member/2).
'$consult_redefinable'(min_member/2).
'$consult_redefinable'(numlist/3).
'$consult_redefinable'(permutation/2).
'$consult_redefinable'(flatten/2).
'$consult_redefinable'(maplist/2).
'$consult_redefinable'(maplist/3).
'$consult_redefinable'(maplist/4).
'$consult_redefinable'(maplist/5).
'$consult_redefinable'(maplist/6).
'$consult_redefinable'(maplist/7).
'$consult_redefinable'(foldl/4).
'$consult_redefinable'(foldl/5).
'$consult_redefinable'(foldl/6).
'$consult_redefinable'(include/3).
'$consult_redefinable'(exclude/3).
'$consult_redefinable'(partition/4).
'$consult_redefinable'(aggregate_all/3).
'$consult_redefinable'(list_to_ord_set/2).
'$consult_redefinable'(ord_union/2).
'$consult_redefinable'(ord_union/3).
'$consult_redefinable'(ord_subtract/3).
'$consult_redefinable'(ord_intersection/3).
'$consult_redefinable'(ord_memberchk/2).
'$consult_redefinable'(ord_insert/3).
'$consult_redefinable'(ord_add_element/3).
'$consult_redefinable'(ord_del_element/3).
'$consult_redefinable'(ord_subset/2).
'$consult_redefinable'(empty_assoc/1).
'$consult_redefinable'(get_assoc/3).
'$consult_redefinable'(put_assoc/4).
'$consult_redefinable'(list_to_assoc/2).
'$consult_redefinable'(assoc_to_list/2).
'$consult_redefinable'(assoc_to_keys/2).
'$consult_redefinable'(assoc_to_values/2).
'$consult_redefinable'(pairs_keys_values/3).
'$consult_redefinable'(pairs_keys/2).
'$consult_redefinable'(pairs_values/2).

'$consult_continue'(Spec, H, File, Line, K, Mode) :-
    Spec = M:N/_,
    (   '$predicate_property'(H, 8, _, M, _)
    ->  Mode = (dynamic), K = 0
    ;   '$consult_static_mode'(H, M, Mode),
        functor(H, N, A),
        (   '$clause_number'(N/A, M, K0) -> K is K0 + 1 ; K = 1 )
    ),
    (   '$consult_declared'(N, Spec, File, discontiguous) -> true
    ;   '$consult_declared'(N, Spec, File, dynamic) -> true
    ;   '$consult_message'(warning, File, Line, discontiguous(Spec))
    ).

'$consult_take_over'(Spec, File, Line) :-
    Spec = _:N/_,
    (   '$consult_owner'(N, Spec, Other), Other \== File
    ->  (   '$consult_declared'(N, Spec, _, multifile) -> true
        ;   '$consult_redefine_warning'(Spec, File, Line, Other),
            retractall('$consult_owner'(N, Spec, _)),
            assertz('$consult_owner'(N, Spec, File))
        )
    ;   '$consult_owner'(N, Spec, File) -> true
    ;   assertz('$consult_owner'(N, Spec, File))
    ).

'$consult_redefine_warning'(Spec, File, Line, Other) :-
    (   '$multiple_flag'(on, on)
    ->  '$consult_message'(warning, File, Line, redefined(Spec, Other))
    ;   true
    ).

% A predicate is made anew for the clauses of this load, unless it is
% multifile with clauses from another file, or dynamic.
'$consult_define'(M:N/A, H, File, Line, Mode) :-
    (   '$predicate_property'(H, 8, _, M, _)
    ->  Mode = (dynamic),
        (   '$consult_declared'(N, M:N/A, File, dynamic) -> true
        ;   '$consult_declared'(N, M:N/A, _, multifile) -> true
        ;   '$purge_all'(H, M)
        )
    ;   '$consult_declared'(N, M:N/A, _, multifile), '$predicate_property'(H, _, _, M, _)
    ->  '$consult_static_mode'(H, M, Mode)
    ;   '$consult_interpreted'
    ->  Mode = (dynamic),
        '$define_predicate'((M:N)/A, debugcode)
    ;   '$compiling'(profiledcode, profiledcode)
    ->  Mode = profiled,
        '$module_local_override'(M:N/A, File, Line),
        '$define_predicate'((M:N)/A, profiledcode)
    ;   Mode = static,
        '$module_local_override'(M:N/A, File, Line),
        '$define_predicate'((M:N)/A, compactcode)
    ).

% The clauses of a load are kept as clauses that the debugger steps
% through when the compiling flag is debugcode or the debugger is on.
'$consult_interpreted' :- '$compiling'(debugcode, debugcode), !.
'$consult_interpreted' :- \+ '$debugger_global'(off, off).

% --- Directives --------------------------------------------------------------

% While a directive runs, '$consult_directive_at' holds at(File, Line),
% for the messages of what it does (importing, print_message/2); the value
% of an enclosing directive comes back after it.
'$consult_directive'(D, File, Line) :- '$consult_directive'(D, File, File, Line).

% D is a directive of the load of File that stands at Line of Source, the
% file it was compiled from: it runs as the load's, and its messages name
% Source.
'$consult_directive'(D, File, Source, Line) :-
    (   '$bb_get'(prolog, '$consult_directive_at', Outer) -> true ; Outer = none ),
    '$bb_put'(prolog, '$consult_directive_at', at(Source, Line)),
    (   catch('$consult_run_directive'(D, File, Line), Ball, true)
    ->  (   var(Ball) -> true
        ;   '$consult_message'(warning, Source, Line, directive_exception(D, Ball))
        )
    ;   '$consult_message'(warning, Source, Line, directive_failed(D))
    ),
    (   Outer == none -> '$bb_delete'(prolog, '$consult_directive_at', _)
    ;   '$bb_put'(prolog, '$consult_directive_at', Outer)
    ).

% The directives of a program compiled ahead of time, each at(Source,
% Line, D) as the compile driver hands them over, run as directives of
% the load of File: the quick-load file, or '' for the program that was
% booted.
'$consult_compiled_directives'([], _).
'$consult_compiled_directives'([at(Source, Line, D)|Ds], File) :-
    '$consult_directive'(D, File, Source, Line),
    '$consult_compiled_directives'(Ds, File).

% The directives of the program that was booted: declarations and
% initialization goals take effect as at the end of a load.
'$consult_program_directives'(Ds) :-
    '$consult_compiled_directives'(Ds, ''),
    '$consult_apply_pending'(''),
    '$consult_run_initialization'('').

'$consult_run_directive'(D, _, _) :- var(D), !, throw(error(instantiation_error, _)).
'$consult_run_directive'((A, B), File, Line) :- !,
    '$consult_run_directive'(A, File, Line),
    '$consult_run_directive'(B, File, Line).
'$consult_run_directive'(D, File, Line) :- '$consult_declaration'(D, File, Line), !.
'$consult_run_directive'(D, _, _) :- call(D).

% The directives that the loader itself understands; fails for others.
'$consult_declaration'(dynamic(Specs), File, _) :-
    '$consult_specs'(Specs, (dynamic)/1, Ss),
    '$consult_declare_all'(Ss, File, dynamic).
'$consult_declaration'(discontiguous(Specs), File, _) :-
    '$consult_specs'(Specs, (discontiguous)/1, Ss),
    '$consult_declare_all'(Ss, File, discontiguous).
'$consult_declaration'(multifile(Specs), File, _) :-
    '$consult_specs'(Specs, (multifile)/1, Ss),
    '$consult_declare_all'(Ss, File, multifile).
'$consult_declaration'(initialization(G), File, _) :-
    '$typein_module'(M, M),
    '$consult_pend_initialization'(File, M:G).
'$consult_declaration'(initialization(G, When), File, _) :-
    '$typein_module'(M, M),
    (   When == now -> call(G)
    ;   When == main -> '$bb_put'(prolog, '$program_main', M:G)
    ;   '$consult_pend_initialization'(File, M:G)
    ).
'$consult_declaration'(ensure_loaded(F), _, _) :- ensure_loaded(F).
'$consult_declaration'(consult(F), _, _) :- consult(F).
'$consult_declaration'([F|Fs], _, _) :- consult([F|Fs]).
'$consult_declaration'(include(F), File, _) :- '$consult_include'(F, File).
'$consult_declaration'(module(M, Exports), File, _) :- '$module_begin'(M, Exports, File).
'$consult_declaration'(meta_predicate(Specs), File, _) :-
    '$consult_terms'(Specs, Ts),
    '$consult_pend_all'(Ts, File, meta_predicate).
'$consult_declaration'(block(Specs), File, _) :-
    '$consult_terms'(Specs, Ts),
    '$consult_pend_all'(Ts, File, block).

'$consult_specs'(Specs, PI, _) :- var(Specs), !, throw(error(instantiation_error, context(PI, 1))).
'$consult_specs'((A, B), PI, Ss) :- !,
    '$consult_specs'(A, PI, S1), '$consult_specs'(B, PI, S2), append(S1, S2, Ss).
'$consult_specs'([], _, []) :- !.
'$consult_specs'([S|Ss0], PI, Ss) :- !,
    '$consult_specs'(S, PI, S1), '$consult_specs'(Ss0, PI, S2), append(S1, S2, Ss).
'$consult_specs'(M:N/A, PI, [M:N/A]) :- !, '$consult_check_spec'(M:N/A, N, A, PI).
'$consult_specs'(N/A, PI, [M:N/A]) :- !, '$typein_module'(M, M), '$consult_check_spec'(N/A, N, A, PI).
'$consult_specs'(S, PI, _) :- throw(error(type_error(predicate_indicator, S), context(PI, 1))).

'$consult_check_spec'(S, N, A, PI) :-
    (   var(N) ; var(A) ), !, throw(error(instantiation_error, context(PI, 1))).
'$consult_check_spec'(S, N, A, PI) :-
    (   \+ atom(N) ; \+ integer(A) ; A < 0 ), !,
    throw(error(type_error(predicate_indicator, S), context(PI, 1))).
'$consult_check_spec'(_, _, _, _).

'$consult_declare_all'([], _, _).
'$consult_declare_all'([S|Ss], File, Kind) :-
    '$consult_declare'(Kind, S, File),
    '$consult_declare_all'(Ss, File, Kind).

'$consult_declare'(Kind, Spec, File) :-
    Spec = _:N/_,
    (   '$consult_declared'(N, Spec, File, Kind) -> true
    ;   assertz('$consult_declared'(N, Spec, File, Kind))
    ),
    '$consult_declare_effect'(Kind, Spec, File).

% A dynamic declaration makes the predicate dynamic now, without clauses
% unless it is dynamic already or multifile; a multifile one marks it.
'$consult_declare_effect'(dynamic, M:N/A, File) :-
    functor(H, N, A),
    '$consult_check_library'(H, N/A),
    '$consult_take_over'(M:N/A, File, 0),
    (   '$predicate_property'(H, 8, _, M, _) -> true
    ;   '$define_predicate'((M:N)/A, dynamic)
    ).
'$consult_declare_effect'(discontiguous, _, _).
'$consult_declare_effect'(multifile, M:N/A, _) :-
    functor(H, N, A),
    (   '$predicate_property'(H, _, _, M, _) -> true
    ;   '$define_predicate'((M:N)/A, compactcode)
    ),
    ignore('$set_property'(M:H, multifile)).

% An initialization goal keeps the place of its directive, which its
% messages name.
'$consult_pend_initialization'(File, G) :-
    '$bb_get'(prolog, '$consult_directive_at', Place),
    assertz('$consult_pending'(File, initialization, Place-G)).

% Declarations given as terms (meta_predicate foo(:, ?), block bar(-, ?)).
'$consult_terms'(T, _) :- var(T), !, throw(error(instantiation_error, _)).
'$consult_terms'((A, B), Ts) :- !, '$consult_terms'(A, T1), '$consult_terms'(B, T2), append(T1, T2, Ts).
'$consult_terms'(T, [M:T1]) :- '$consult_term_module'(T, M, T1).

'$consult_term_module'(M:T, M, T) :- atom(M), callable(T), !.
'$consult_term_module'(T, M, T) :- callable(T), !, '$typein_module'(M, M).
'$consult_term_module'(T, _, _) :- throw(error(type_error(callable, T), _)).

'$consult_pend_all'([], _, _).
'$consult_pend_all'([T|Ts], File, Kind) :-
    assertz('$consult_pending'(File, Kind, T)),
    '$consult_pend_all'(Ts, File, Kind).

% Block and meta-predicate declarations need the predicate's clauses, so
% they are entered when the file has been read.
'$consult_apply_pending'(File) :-
    '$consult_pending'(File, Kind, T),
    Kind \== (initialization),
    '$consult_apply'(Kind, T),
    fail.
'$consult_apply_pending'(_).

'$consult_apply'(block, M:T) :-
    T =.. [N|As],
    '$consult_block_args'(As, Bs),
    B =.. [N|Bs],
    ignore('$block'(M:B)).
'$consult_apply'(meta_predicate, M:T) :-
    T =.. [N|As],
    '$consult_meta_args'(As, Ms),
    T1 =.. [N|Ms],
    ignore('$meta_predicate'(M:T1)).

% The engine keeps the positions marked : or with an integer: a goal
% under ^ and a grammar body (//) are qualified as : is.
'$consult_meta_args'([], []).
'$consult_meta_args'([A|As], [B|Bs]) :-
    (   ( A == (^) ; A == (//) ) -> B = (:) ; B = A ),
    '$consult_meta_args'(As, Bs).

% A '-' argument of a block declaration blocks on an unbound argument.
'$consult_block_args'([], []).
'$consult_block_args'([A|As], [B|Bs]) :-
    (   A == (-) -> B = 0 ; B = 1 ),
    '$consult_block_args'(As, Bs).

'$consult_run_initialization'(File) :-
    retract('$consult_pending'(File, initialization, at(Source, Line)-G)),
    (   catch(G, Ball, true)
    ->  (   var(Ball) -> true
        ;   '$consult_message'(warning, Source, Line, initialization_exception(G, Ball))
        )
    ;   '$consult_message'(warning, Source, Line, initialization_failed(G))
    ),
    fail.
'$consult_run_initialization'(_).

% An included file's terms are read as if they stood in place of the
% directive; warnings name the included file.
'$consult_include'(Spec, File) :-
    '$consult_directory'(File, Dir),
    '$consult_resolve'(Spec, Dir, include/1, Inc),
    open(Inc, read, S),
    '$bb_get'(prolog, '$consult_current', C),
    catch('$consult_source'(S, Inc), Ball, true),
    close(S),
    (   '$bb_get'(prolog, '$consult_current', c(_, Spec1, K1, Mode1))
    ->  C = c(File0, _, _, _),
        '$bb_put'(prolog, '$consult_current', c(File0, Spec1, K1, Mode1))
    ;   true
    ),
    (   var(Ball) -> true ; throw(Ball) ).

% --- Quick-load files ----------------------------------------------------------

% Each term of a quick-load file is a loader step, as in the boot file: a
% definition, a clause, or a directive to run.
'$consult_load_ql'(File) :-
    open(File, read, S),
    '$consult_enter'(File, Saved),
    catch('$consult_ql_file'(S, File), Ball, true),
    close(S),
    '$consult_finish'(File, Saved),
    (   var(Ball) -> true ; throw(Ball) ).

% The file's terms read with a symbol table of their own, which a full
% space may have no room for.
'$consult_ql_file'(S, File) :-
    '$push_qlinfo',
    catch('$consult_ql_terms'(S, File), Ball, true),
    '$pop_qlinfo',
    (   var(Ball) -> true ; throw(Ball) ).

'$consult_ql_terms'(S, File) :-
    repeat,
    '$qread'(S, T),
    (   T == -1 -> !
    ;   catch('$consult_ql_term'(T, File), Ball, '$consult_message'(error, File, 0, exception(Ball))),
        fail
    ).

'$consult_ql_term'('$version'(_), _) :- !.
% The list of the program's operators for boot/0: here its op/3
% directives run where they are.
'$consult_ql_term'('$bb_put'(prolog, '$program_ops', _), _) :- !.
% The list of the program's other directives: here they run when the
% file's clauses have been loaded.
'$consult_ql_term'('$bb_put'(prolog, '$program_directives', Ds), File) :- !,
    '$consult_compiled_directives'(Ds, File).
'$consult_ql_term'('$define_predicate'(Spec, Mode), File) :- !,
    '$consult_ql_owner'(Spec, File),
    '$define_predicate'(Spec, Mode).
'$consult_ql_term'('$compiled_clause'(Spec, Ref, Mode, Info), _) :- !,
    '$compiled_clause'(Spec, Ref, Mode, Info).
'$consult_ql_term'(G, File) :- '$consult_directive'(G, File, 0).

% A predicate of the file (not a clause-local one) may not be a built-in.
'$consult_ql_owner'((M:N)/A, File) :- atom(N), !, '$consult_ql_own'(M, N, A, File).
'$consult_ql_owner'(N/A, File) :- atom(N), !,
    '$typein_module'(M, M),
    '$consult_ql_own'(M, N, A, File).
'$consult_ql_owner'(_, _).

'$consult_ql_own'(M, N, A, File) :-
    functor(H, N, A),
    '$consult_check_library'(H, N/A),
    (   '$consult_owner'(N, M:N/A, File) -> true ; assertz('$consult_owner'(N, M:N/A, File)) ).

% --- Messages --------------------------------------------------------------------

% One line on user_error: "Warning: File:Line: text" or
% "{ERROR: File:Line: text}"; line 0 names the file alone, file '' none.
'$consult_message'(Kind, File, Line, Msg) :-
    (   Kind == error -> Open = '{ERROR: ', Close = '}' ; Open = 'Warning: ', Close = '' ),
    '$message_flush_output',
    '$display'(user_error, Open),
    '$output'(Old, user_error),
    \+ \+ catch('$consult_message_text'(File, Line, Msg), _, true),
    '$output'(_, Old),
    '$display'(user_error, Close),
    nl(user_error).

'$consult_message_text'(File, Line, Msg) :-
    (   File == '' -> true
    ;   write(File), write(':'),
        (   Line = L:C -> write(L), write(':'), write(C), write(':')
        ;   Line > 0 -> write(Line), write(':')
        ;   true
        ),
        write(' ')
    ),
    '$consult_text'(Msg).

'$consult_text'(singletons(Ns, PI)) :-
    write('singleton variables '), '$consult_names'(Ns), write(' in '), '$consult_spec'(PI).
'$consult_text'(discontiguous(Spec)) :-
    write('clauses of '), '$consult_spec'(Spec), write(' are not together in the source file').
'$consult_text'(redefined(Spec, Other)) :-
    '$consult_spec'(Spec), write(' is redefined; it was defined in '), write(Other).
'$consult_text'(syntax_error(Msg, Near)) :-
    write('syntax error: '), '$message_syntax'(Msg), write(', near '), writeq(Near).
'$consult_text'(exception(Ball)) :- '$consult_ball'(Ball).
'$consult_text'(format(Format, Args)) :- format(Format, Args).
'$consult_text'(message(Term)) :- '$message_text'(Term).
'$consult_text'(too_large(N)) :-
    write('resource error: a clause of '), write(N), write(' characters is too large to compile').

'$consult_text'(directive_failed(D)) :-
    write('directive failed: '), '$consult_goal'(D).
'$consult_text'(directive_exception(D, Ball)) :-
    write('directive '), '$consult_goal'(D), write(': '), '$consult_ball'(Ball).
'$consult_text'(initialization_failed(G)) :-
    write('initialization goal failed: '), '$consult_goal'(G).
'$consult_text'(initialization_exception(G, Ball)) :-
    write('initialization goal '), '$consult_goal'(G), write(': '), '$consult_ball'(Ball).

'$consult_ball'(error(F, C)) :- !, '$message_text'(error(F, C)).
'$consult_ball'(Ball) :- write('exception '), writeq(Ball).

'$consult_goal'(G) :-
    \+ \+ ( numbervars(G, 0, _), write_term(G, [quoted(true), numbervars(true), max_depth(10)]) ).

'$consult_names'(Ns) :- write('['), '$consult_name_list'(Ns), write(']').
'$consult_name_list'([N]) :- !, write(N).
'$consult_name_list'([N|Ns]) :- write(N), write(','), '$consult_name_list'(Ns).

'$consult_spec'(M:PI) :- M == user, !, writeq(PI).
'$consult_spec'(M:PI) :- !, writeq(M), write(':'), writeq(PI).
'$consult_spec'(PI) :- writeq(PI).

% A list as a goal consults its files.
[F|Fs] :- consult([F|Fs]).
