% Modules of the programs that consult loads: module/2, use_module/1,2,
% importing, the library directory, and the module qualification of the
% goal arguments of meta-predicates.
%
% A source file that starts with :- module(M, Exports) loads into module
% M: its clauses go to M and its calls name M's predicates (else the
% library's, module prolog, whose predicates every module sees). When the
% file has been read, its exports are imported into the module that
% loaded it (user at the top level): all of them for consult/1,
% ensure_loaded/1 and use_module/1, the listed ones for use_module/2.
% Importing links the importer's predicate record to the exporter's (the
% engine's $import_preds/3), so a re-consulted module reaches its
% importers at once. A predicate the importer defines itself is kept,
% with a warning; one that it imports from another module already is an
% error.
%
% library(Name) is the file Name of the library directory
% ($library_path/1). The library files are modules that export the
% library predicates a program would look for in them; those predicates
% are module prolog's, visible everywhere, so importing them changes
% nothing and a program that defines one of them (append/3 ...) keeps its
% own.
%
% Meta-predicates: a goal argument of a meta-predicate (0..9, : or ^ in
% its meta_predicate declaration) is qualified with the module of the
% caller, when the clause is compiled or when a goal is meta-called, so
% that the goal runs where it was written whatever module the
% meta-predicate lives in. The library declares its meta-predicates
% (call/N, findall/3, maplist/3 ...) as a program does, and the boot file
% enters those declarations; they run an unqualified goal in the type-in
% module, user at run time, so their goal arguments are qualified only in
% other modules.
%
% Facts:
%   '$module_file'(File, M)        File is the source of module M
%   '$module_exports'(M, PIs)      M's export list

:- dynamic('$module_file'/2).
:- dynamic('$module_exports'/2).

use_module(Files) :- '$load_files'(Files, [if(not_loaded)], use_module/1).
use_module(File, Imports) :-
    '$module_import_list'(Imports, use_module/2),
    '$load_files'(File, [if(not_loaded), imports(Imports)], use_module/2).

'$module_import_list'(L, PI) :- var(L), !, throw(error(instantiation_error, context(PI, 2))).
'$module_import_list'([], _) :- !.
'$module_import_list'([S|Ss], PI) :- !, '$module_check_pi'(S, PI, 2), '$module_import_list'(Ss, PI).
'$module_import_list'(L, PI) :- throw(error(type_error(list, L), context(PI, 2))).

'$module_check_pi'(S, PI, Arg) :- var(S), !, throw(error(instantiation_error, context(PI, Arg))).
'$module_check_pi'(N/A, PI, Arg) :- !,
    (   ( var(N) ; var(A) ) -> throw(error(instantiation_error, context(PI, Arg)))
    ;   atom(N), integer(A), A >= 0 -> true
    ;   throw(error(type_error(predicate_indicator, N/A), context(PI, Arg)))
    ).
'$module_check_pi'(S, PI, Arg) :- throw(error(type_error(predicate_indicator, S), context(PI, Arg))).

% :- module(M, Exports) in File: the rest of the file loads into M (the
% loader gives the type-in module back when the file ends).
'$module_begin'(M, _, _) :- var(M), !, throw(error(instantiation_error, context(module/2, 1))).
'$module_begin'(M, _, _) :- \+ atom(M), !, throw(error(type_error(atom, M), context(module/2, 1))).
'$module_begin'(M, Exports, File) :-
    '$module_export_list'(Exports, PIs),
    retractall('$module_file'(File, _)),
    assertz('$module_file'(File, M)),
    retractall('$module_exports'(M, _)),
    assertz('$module_exports'(M, PIs)),
    '$typein_module'(_, M),
    '$module'(M, PIs).

% The predicate indicators of an export list; op/3 entries take effect.
'$module_export_list'(L, _) :- var(L), !, throw(error(instantiation_error, context(module/2, 2))).
'$module_export_list'([], []) :- !.
'$module_export_list'([op(P, T, N)|Es], PIs) :- !, op(P, T, N), '$module_export_list'(Es, PIs).
'$module_export_list'([E|Es], [E|PIs]) :- !,
    '$module_check_pi'(E, module/2, 2),
    '$module_export_list'(Es, PIs).
'$module_export_list'(L, _) :- throw(error(type_error(list, L), context(module/2, 2))).

% A file that is loaded again may no longer be a module.
'$module_forget_file'(File) :- retractall('$module_file'(File, _)).

% After File is loaded (or found loaded), its module's exports are
% imported into the loading module, or only those of imports(List).
'$module_import_file'(File, Options) :-
    '$module_file'(File, From),
    !,
    '$typein_module'(T, T),
    (   T == prolog -> To = user ; To = T ),
    (   memberchk(imports(PIs), Options) -> Kind = explicit
    ;   '$module_exports'(From, PIs) -> Kind = all
    ;   PIs = [], Kind = all
    ),
    '$module_import'(PIs, From, To, Kind, none, Clash),
    (   Clash == none -> true ; throw(Clash) ).
'$module_import_file'(_, _).

'$module_import'([], _, _, _, Clash, Clash).
'$module_import'([N/A|PIs], From, To, Kind, Clash0, Clash) :-
    '$module_import_one'(From, To, N, A, Kind, Clash0, Clash1),
    '$module_import'(PIs, From, To, Kind, Clash1, Clash).

'$module_import_one'(M, M, _, _, _, Clash, Clash) :- !.
'$module_import_one'(From, To, N, A, Kind, Clash0, Clash) :-
    functor(H, N, A),
    (   Kind == explicit, \+ '$module_exported'(From, N/A)
    ->  '$module_warning'('import: ~q:~q is not exported (still imported into ~q)', [From, N/A, To])
    ;   true
    ),
    (   '$imported'(H, To, Other)
    ->  (   Other == From -> Clash = Clash0
        ;   Clash0 == none
        ->  Clash = error(permission_error(import_into(To), procedure, From:N/A),
                          context(use_module/1, 'already imported from another module'))
        ;   Clash = Clash0
        )
    ;   '$predicate_property'(H, _, _, To, Home), Home == To
    ->  '$module_warning'('local definition of ~q:~q overrides weak import from ~q', [To, N/A, From]),
        Clash = Clash0
    ;   \+ '$predicate_property'(H, _, _, From, _), '$predicate_property'(H, _, _, prolog, _)
    ->  Clash = Clash0
    ;   '$import_preds'(From, To, [N/A]),
        Clash = Clash0
    ).

'$module_exported'(M, PI) :- '$module_exports'(M, PIs), memberchk(PI, PIs).

% Consult found that the clause at File:Line defines N/A in M, which
% imports it: the clauses of the file take its place.
'$module_local_override'(M:N/A, File, Line) :-
    functor(H, N, A),
    '$imported'(H, M, From),
    !,
    '$consult_message'(warning, File, Line,
                       format('local definition of ~q:~q overrides weak import from ~q', [M, N/A, From])).
'$module_local_override'(_, _, _).

% A warning of importing names the directive that imports, as the
% loader's warnings do; an import outside a load (typed at the top level,
% called by a running program) has no place.
'$module_warning'(Format, Args) :-
    (   '$bb_get'(prolog, '$consult_current', _),
        '$bb_get'(prolog, '$consult_directive_at', at(File, Line))
    ->  '$consult_message'(warning, File, Line, format(Format, Args))
    ;   print_message(warning, format(Format, Args))
    ).

% --- The library directory ------------------------------------------------------

'$module_library_file'(Name, PI, _) :- var(Name), !,
    throw(error(instantiation_error, context(PI, 1))).
'$module_library_file'(Name, PI, _) :- \+ '$library_name'(Name, _), !,
    throw(error(type_error(atom, Name), context(PI, 1))).
'$module_library_file'(Name, PI, File) :-
    '$library_name'(Name, Path),
    '$library_path'(Lib),
    atom_concat(Lib, '/', Dir),
    catch('$consult_resolve'(Path, Dir, PI, File),
          error(existence_error(source_sink, _), C),
          throw(error(existence_error(source_sink, library(Name)), C))).

% A library name is an atom, or a path of them in folders: dcg/basics.
'$library_name'(Name, Name) :- atom(Name), !.
'$library_name'(Dir/Name, Path) :-
    atom(Name),
    nonvar(Dir),
    '$library_name'(Dir, DirPath),
    atom_concat(DirPath, '/', P1),
    atom_concat(P1, Name, Path).

% --- Meta-predicate arguments ----------------------------------------------------

% The body of a clause of module M with the goal arguments of the
% meta-predicates it calls qualified. Most bodies call no meta-predicate
% and stay as they are, which one native walk finds.
'$module_body'(B, M, B) :- '$module_body_plain'(B, M), \+ '$module_meta_pending', !.
'$module_body'(B, M, B1) :- '$module_body_walk'(B, M, B1).

'$module_body_walk'(B, M, B1) :- var(B), !, ( M == user -> B1 = B ; B1 = M:B ).
'$module_body_walk'(true, _, true) :- !.
'$module_body_walk'((A, B), M, (A1, B1)) :- !, '$module_body_walk'(A, M, A1), '$module_body_walk'(B, M, B1).
'$module_body_walk'((A ; B), M, (A1 ; B1)) :- !, '$module_body_walk'(A, M, A1), '$module_body_walk'(B, M, B1).
'$module_body_walk'((A -> B), M, (A1 -> B1)) :- !, '$module_body_walk'(A, M, A1), '$module_body_walk'(B, M, B1).
'$module_body_walk'(\+ A, M, \+ A1) :- !, '$module_body_walk'(A, M, A1).
'$module_body_walk'(Q:G, _, Q:G1) :- atom(Q), !, '$module_body_walk'(G, Q, G1).
'$module_body_walk'(G, M, G1) :- callable(G), '$module_compile_spec'(G, M, Spec), !,
    '$module_meta_args'(G, Spec, M, G1).
'$module_body_walk'(G, _, G).

% The file being loaded declares a meta-predicate that it has not yet
% entered.
'$module_meta_pending' :-
    '$bb_get'(prolog, '$consult_current', c(File, _, _, _)),
    '$consult_pending'(File, meta_predicate, _),
    !.

% The meta specification that a call of G in M compiles with: M's own
% predicate's (or the one it imports), the declaration pending in the file
% being loaded, or the library's, outside module user.
'$module_compile_spec'(G, M, Spec) :- '$meta_declaration'(G, M, Spec), !.
'$module_compile_spec'(G, M, Spec) :-
    '$bb_get'(prolog, '$consult_current', c(File, _, _, _)),
    functor(G, N, A),
    functor(Spec, N, A),
    '$consult_pending'(File, meta_predicate, M:Spec),
    !.
'$module_compile_spec'(G, M, Spec) :-
    M \== user,
    \+ '$predicate_property'(G, _, _, M, _),
    '$meta_declaration'(G, prolog, Spec).

'$module_meta_args'(G, Spec, M, G1) :-
    G =.. [N|As],
    Spec =.. [_|Ss],
    '$module_qualify_args'(As, Ss, M, As1),
    G1 =.. [N|As1].

'$module_qualify_args'([], _, _, []).
'$module_qualify_args'([A|As], [S|Ss], M, [A1|As1]) :-
    (   '$module_meta_position'(S) -> '$module_qualify'(A, M, A1) ; A1 = A ),
    '$module_qualify_args'(As, Ss, M, As1).

'$module_meta_position'(S) :- integer(S), !.
'$module_meta_position'(:).
'$module_meta_position'(^).
'$module_meta_position'(//).

% A goal already qualified keeps its module; the variables bound by ^
% stay outside the qualification.
'$module_qualify'(A, M, M:A) :- var(A), !.
'$module_qualify'(Q:A, _, Q:A) :- atom(Q), !.
'$module_qualify'(V^A, M, V^A1) :- !, '$module_qualify'(A, M, A1).
'$module_qualify'(A, M, M:A).
