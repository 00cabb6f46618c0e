% Files and the operating system: the working directory, absolute file
% names, file tests, modification times, deleting files and the
% environment.
%
% A file name is an atom, or a list of atoms joined by "/", or library(N)
% for a name inside the library directory. '$find_file'/5 gives the
% absolute form: $VAR and ~ at the start are expanded, a relative name is
% taken from the working directory, and an existing file gives its real
% path. The natives fail when the system call fails; the errors are made
% here, from what failed.

working_directory(Old, New) :-
    '$os_cwd'(Cwd),
    Old = Cwd,
    (   var(New) -> New = Cwd
    ;   New == Cwd -> true
    ;   '$os_change_directory'(New, working_directory/2)
    ).

cd(Dir) :- '$os_change_directory'(Dir, cd/1).

pwd :- '$os_cwd'(Cwd), write(Cwd), nl.

'$os_cwd'(Cwd) :- '$find_file'('.', '', _, Cwd, _).

'$os_change_directory'(Dir, Pred) :-
    '$os_file_name'(Dir, Pred, Name),
    '$find_file'(Name, '', IsFile, Abs, _),
    (   IsFile == fail, '$unix_access'(Abs, 0) -> true
    ;   throw(error(existence_error(directory, Dir), context(Pred, 1)))
    ),
    (   '$unix_cd'(_, Abs) -> true
    ;   throw(error(permission_error(change, directory, Dir), context(Pred, 1)))
    ).

exists_file(File) :-
    '$os_atom'(File, exists_file/1),
    '$find_file'(File, '', true, _, _).

exists_directory(Dir) :-
    '$os_atom'(Dir, exists_directory/1),
    '$find_file'(Dir, '', fail, Abs, _),
    '$unix_access'(Abs, 0).

% time_file(File, Time): the modification time in seconds since 1970.
time_file(File, Time) :-
    '$os_atom'(File, time_file/2),
    '$find_file'(File, '', _, Abs, _),
    (   '$unix_modified'(Abs, T) -> Time = T
    ;   throw(error(existence_error(file, File), context(time_file/2, 1)))
    ).

delete_file(File) :-
    '$os_atom'(File, delete_file/1),
    '$find_file'(File, '', IsFile, Abs, _),
    (   IsFile == true -> true
    ;   '$unix_access'(Abs, 0)      % a directory
    ->  throw(error(permission_error(delete, file, File), context(delete_file/1, 1)))
    ;   throw(error(existence_error(file, File), context(delete_file/1, 1)))
    ),
    (   '$unix_delete'(Abs) -> true
    ;   throw(error(permission_error(delete, file, File), context(delete_file/1, 1)))
    ).

getenv(Name, Value) :-
    '$os_atom'(Name, getenv/2),
    '$unix_getenv'(Name, Value).

'$os_atom'(X, Pred) :- var(X), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$os_atom'(X, _) :- atom(X), !.
'$os_atom'(X, Pred) :-
    throw(error(type_error(atom, X), context(Pred, 1))).

% The name that '$find_file'/5 takes for a file specification.
'$os_file_name'(Spec, Pred, _) :- var(Spec), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$os_file_name'(Spec, _, Spec) :- atom(Spec), !.
'$os_file_name'(library(Name), Pred, Path) :- !,
    '$os_atom'(Name, Pred),
    '$library_path'(Lib),
    atom_concat(Lib, '/', Dir),
    atom_concat(Dir, Name, Path).
'$os_file_name'(Spec, _, Spec) :- '$os_atom_list'(Spec), !.
'$os_file_name'(Spec, Pred, _) :-
    throw(error(domain_error(file_name, Spec), context(Pred, 1))).

'$os_atom_list'(L) :- var(L), !, fail.
'$os_atom_list'([]).
'$os_atom_list'([A|As]) :- atom(A), '$os_atom_list'(As).

% absolute_file_name(Spec, Abs[, Options]). Options: extensions(Exts),
% file_type(Type) (txt, prolog, source, directory), access(Mode) (none,
% read, write, append, execute, exist), relative_to(Dir),
% solutions(first or all), file_errors(error or fail). A candidate is the
% name with one of the extensions, tried in order; with access none and
% no directory wanted, the first that exists is taken, else the first of
% all.
absolute_file_name(Spec, Abs) :- absolute_file_name(Spec, Abs, []).

absolute_file_name(Spec, Abs, Options) :-
    '$os_file_name'(Spec, absolute_file_name/3, Name0),
    '$os_afn_options'(Options, o(none, txt, default, first, error, none), Opts),
    Opts = o(Access, Type, Exts0, Solutions, Errors, Relative),
    '$os_afn_relative'(Name0, Relative, Name),
    '$os_afn_extensions'(Exts0, Type, Exts),
    '$os_afn_candidates'(Exts, Name, Candidates),
    (   '$os_afn_found'(Candidates, Access, Type, Found)
    ->  (   Solutions == first -> Found = [Abs0|_], Abs = Abs0
        ;   '$os_afn_member'(Abs, Found)
        )
    ;   Errors == fail -> fail
    ;   '$os_afn_error'(Candidates, Access, Type, Spec)
    ).

'$os_afn_options'(L, _, _) :- var(L), !,
    throw(error(instantiation_error, context(absolute_file_name/3, 3))).
'$os_afn_options'([], O, O) :- !.
'$os_afn_options'([X|Xs], O0, O) :- !,
    '$os_afn_option'(X, O0, O1),
    '$os_afn_options'(Xs, O1, O).
'$os_afn_options'(L, _, _) :-
    throw(error(type_error(list, L), context(absolute_file_name/3, 3))).

'$os_afn_option'(X, _, _) :- var(X), !,
    throw(error(instantiation_error, context(absolute_file_name/3, 3))).
'$os_afn_option'(access(A), o(_, T, E, S, F, R), o(A, T, E, S, F, R)) :-
    '$os_afn_value'(A, [none, read, write, append, execute, exist]), !.
'$os_afn_option'(file_type(T), o(A, _, E, S, F, R), o(A, T, E, S, F, R)) :-
    '$os_afn_value'(T, [txt, prolog, source, directory]), !.
'$os_afn_option'(extensions(E), o(A, T, _, S, F, R), o(A, T, E, S, F, R)) :-
    '$os_atom_list'(E), !.
'$os_afn_option'(solutions(S), o(A, T, E, _, F, R), o(A, T, E, S, F, R)) :-
    '$os_afn_value'(S, [first, all]), !.
'$os_afn_option'(file_errors(F), o(A, T, E, S, _, R), o(A, T, E, S, F, R)) :-
    '$os_afn_value'(F, [error, fail]), !.
'$os_afn_option'(relative_to(R), o(A, T, E, S, F, _), o(A, T, E, S, F, R)) :-
    atom(R), !.
'$os_afn_option'(X, _, _) :-
    throw(error(domain_error(absolute_file_name_option, X), context(absolute_file_name/3, 3))).

'$os_afn_value'(V, Vs) :- atom(V), memberchk(V, Vs).

% A relative name under relative_to(Dir) is taken from Dir.
'$os_afn_relative'(Name, none, Name) :- !.
'$os_afn_relative'(Name, _, Name) :- atom(Name), sub_atom(Name, 0, 1, _, C),
    ( C == '/' ; C == '~' ; C == '$' ), !.
'$os_afn_relative'(Name, Dir, [Dir|Parts]) :- atom(Name), !, Parts = [Name].
'$os_afn_relative'(Parts, Dir, [Dir|Parts]).

'$os_afn_extensions'(default, prolog, ['.pl', '']) :- !.
'$os_afn_extensions'(default, source, ['.pl', '']) :- !.
'$os_afn_extensions'(default, _, ['']) :- !.
'$os_afn_extensions'(Exts, _, Dotted) :- '$os_afn_dots'(Exts, Dotted).

'$os_afn_dots'([], []).
'$os_afn_dots'([E|Es], [D|Ds]) :-
    (   E == '' -> D = ''
    ;   sub_atom(E, 0, 1, _, '.') -> D = E
    ;   atom_concat('.', E, D)
    ),
    '$os_afn_dots'(Es, Ds).

% c(Abs, Kind): Kind is file, directory or none (nothing there).
'$os_afn_candidates'(Exts, Name, Cs) :-
    '$find_file'(Name, '', _, Base, _),
    '$os_afn_extended'(Exts, Base, Cs).

'$os_afn_extended'([], _, []).
'$os_afn_extended'([E|Es], Base, [c(Abs, Kind)|Cs]) :-
    atom_concat(Base, E, Path),
    '$find_file'(Path, '', IsFile, Abs, _),
    (   IsFile == true -> Kind = file
    ;   '$unix_access'(Abs, 0) -> Kind = directory
    ;   Kind = none
    ),
    '$os_afn_extended'(Es, Base, Cs).

'$os_afn_found'(Cs, Access, Type, Found) :-
    '$os_afn_passing'(Cs, Access, Type, Found0),
    (   Found0 \== [] -> Found = Found0
    ;   Access == none, Type \== directory, Cs = [c(Abs, _)|_], Found = [Abs]
    ).

'$os_afn_passing'([], _, _, []).
'$os_afn_passing'([c(Abs, Kind)|Cs], Access, Type, Found) :-
    (   '$os_afn_passes'(Kind, Abs, Access, Type) -> Found = [Abs|Found1]
    ;   Found = Found1
    ),
    '$os_afn_passing'(Cs, Access, Type, Found1).

'$os_afn_passes'(directory, Abs, Access, directory) :- !, '$os_afn_access'(Access, Abs).
'$os_afn_passes'(file, Abs, Access, Type) :- Type \== directory, '$os_afn_access'(Access, Abs).
'$os_afn_passes'(none, Abs, Access, Type) :- Type \== directory,
    ( Access == write ; Access == append ), !,
    '$find_file'(Abs, '', _, _, Dir),
    '$unix_access'(Dir, 2).

'$os_afn_access'(none, _).
'$os_afn_access'(exist, Abs) :- '$unix_access'(Abs, 0).
'$os_afn_access'(read, Abs) :- '$unix_access'(Abs, 4).
'$os_afn_access'(write, Abs) :- '$unix_access'(Abs, 2).
'$os_afn_access'(append, Abs) :- '$unix_access'(Abs, 2).
'$os_afn_access'(execute, Abs) :- '$unix_access'(Abs, 1).

'$os_afn_member'(X, [X|_]).
'$os_afn_member'(X, [_|Xs]) :- '$os_afn_member'(X, Xs).

% A file of the wanted kind is there but may not be used: a permission
% error; else an existence error.
'$os_afn_error'(Cs, Access, Type, Spec) :-
    '$os_afn_member'(c(_, Kind), Cs), '$os_afn_kind'(Type, Kind), Access \== none, !,
    throw(error(permission_error(Access, source_sink, Spec), context(absolute_file_name/3, 1))).
'$os_afn_error'(_, _, _, Spec) :-
    throw(error(existence_error(source_sink, Spec), context(absolute_file_name/3, 1))).

'$os_afn_kind'(directory, directory) :- !.
'$os_afn_kind'(Type, file) :- Type \== directory.
