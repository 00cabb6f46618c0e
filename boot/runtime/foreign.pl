% Foreign resources: predicates written in C, loaded from a shared
% library at run time.
%
% A module declares its resource and the C functions behind its
% predicates, as facts:
%
%   foreign_resource(Resource, [Function, ..., init(F), deinit(G)]).
%   foreign(Function, Spec).          % or foreign(Function, c, Spec)
%
% Spec is Name(Arg, ...) with each Arg one of +T (an input), -T (an
% output the C function stores through a pointer) or [-T] (the C
% function's result), T being integer (long), float (double), atom
% (unsigned long), string (char *), string(N) (a field of N bytes), address
% or address(Type) (void *), term (a term reference) or codes (a code list
% as char *).
%
% load_foreign_resource(Resource) loads Resource.so (beside the program,
% or in the library directory) into the calling module;
% unload_foreign_resource(Resource) takes it out again.
% load_foreign_files(Resource, CFiles, Libraries) writes the glue of the
% module's declarations for Resource, builds Resource.so with the link
% tool qvlfr in the library directory, and loads it.

:- meta_predicate
    load_foreign_resource(:),
    unload_foreign_resource(:),
    load_foreign_files(:, ?, ?).

load(Files) :- consult(Files).

load_foreign_resource(Spec) :-
    '$foreign_module'(Spec, M, Resource),
    '$foreign_resource_name'(Resource, load_foreign_resource/1, File),
    '$load_foreign_resource'(File, M, 0).

unload_foreign_resource(Spec) :-
    '$foreign_module'(Spec, _, Resource),
    '$foreign_resource_name'(Resource, unload_foreign_resource/1, File),
    '$unload_foreign_resource'(File, user, 0).

load_foreign_files(Spec, CFiles, Libraries) :-
    '$foreign_module'(Spec, M, Resource),
    '$foreign_resource_name'(Resource, load_foreign_files/3, File),
    '$foreign_declarations'(M, File, Functions, Specs, Init, Deinit),
    '$foreign_atoms'(CFiles, load_foreign_files/3, 2, Sources),
    '$foreign_atoms'(Libraries, load_foreign_files/3, 3, Libs),
    '$library_path'(Dir),
    '$foreign_build_dir'(Dir),
    atom_concat(Dir, '/', Prefix),
    atom_concat(Prefix, File, Base),
    atom_concat(Base, '_glue.c', Glue),
    '$prepare_foreign_resource'(File, Glue, 0, Functions, Specs, Init, Deinit),
    '$foreign_absolute'(Sources, Absolute),
    '$os_cwd'(Here),
    '$unix_cd'(_, Dir),
    catch('$link_foreign_resource'(1, File, File, [Glue|Absolute], [], Libs), Error,
          ( '$unix_cd'(_, Here), throw(Error) )),
    '$unix_cd'(_, Here),
    '$load_foreign_resource'(File, M, 0).

% A resource named without a module belongs to user.
'$foreign_module'(Spec, M, R) :- '$foreign_inner'(Spec, user, M, R).

'$foreign_inner'(S, _, M, R) :- nonvar(S), S = M0:R0, atom(M0), !, '$foreign_inner'(R0, M0, M, R).
'$foreign_inner'(R, M, M, R).

'$foreign_resource_name'(R, PI, _) :- var(R), !, throw(error(instantiation_error, context(PI, 1))).
'$foreign_resource_name'(R, _, R) :- atom(R), !.
'$foreign_resource_name'(R, PI, _) :- throw(error(type_error(atom, R), context(PI, 1))).

'$foreign_atoms'(L, PI, N, _) :- var(L), !, throw(error(instantiation_error, context(PI, N))).
'$foreign_atoms'([], _, _, []) :- !.
'$foreign_atoms'([A|As], PI, N, [A|Bs]) :- atom(A), !, '$foreign_atoms'(As, PI, N, Bs).
'$foreign_atoms'(L, PI, N, _) :- throw(error(type_error(list, L), context(PI, N))).

'$foreign_absolute'([], []).
'$foreign_absolute'([F|Fs], [A|As]) :-
    '$find_file'(F, '', _, A, _),
    '$foreign_absolute'(Fs, As).

'$foreign_build_dir'(Dir) :-
    (   '$unix_access'(Dir, 0) -> true
    ;   throw(error(existence_error(directory, Dir), context(load_foreign_files/3, 1)))
    ).

% The functions of a resource and their specs, as codes; init(F) and
% deinit(F) in the list name the functions run at load and unload.
'$foreign_declarations'(M, R, Functions, Specs, Init, Deinit) :-
    (   catch(M:foreign_resource(R, Entries), _, fail) -> true
    ;   throw(error(existence_error(foreign_resource, R), context(load_foreign_files/3, 1)))
    ),
    '$foreign_entries'(Entries, Functions, Init, Deinit),
    '$foreign_specs'(Functions, M, Specs).

'$foreign_entries'([], [], _, _).
'$foreign_entries'([init(F)|Es], Fs, F, D) :- !, '$foreign_entries'(Es, Fs, F, D).
'$foreign_entries'([deinit(F)|Es], Fs, I, F) :- !, '$foreign_entries'(Es, Fs, I, F).
'$foreign_entries'([F|Es], [F|Fs], I, D) :- '$foreign_entries'(Es, Fs, I, D).

'$foreign_specs'([], _, []).
'$foreign_specs'([F|Fs], M, [S|Ss]) :-
    (   catch(M:foreign(F, c, Spec), _, fail) -> true
    ;   catch(M:foreign(F, Spec), _, fail) -> true
    ;   throw(error(existence_error(foreign, F), context(load_foreign_files/3, 1)))
    ),
    '$foreign_spec_codes'(Spec, S),
    '$foreign_specs'(Fs, M, Ss).

'$foreign_spec_codes'(Spec, Codes) :-
    (   atom(Spec) -> Codes = Spec
    ;   compound(Spec) ->
        Spec =.. [Name|Args],
        '$foreign_arg_codes'(Args, Spec, Cs),
        Codes =.. [Name|Cs]
    ;   throw(error(type_error(callable, Spec), context(load_foreign_files/3, 1)))
    ).

'$foreign_arg_codes'([], _, []).
'$foreign_arg_codes'([A|As], Spec, [C|Cs]) :-
    (   '$foreign_arg_code'(A, C0) -> C = C0
    ;   throw(error(domain_error(foreign_argument, A), context(load_foreign_files/3, 1)))
    ),
    '$foreign_arg_codes'(As, Spec, Cs).

'$foreign_arg_code'(+T, C) :- '$foreign_type'(T, C).
'$foreign_arg_code'(-T, C) :- '$foreign_type'(T, C0), C is C0 + 16.
'$foreign_arg_code'([-T], C) :- '$foreign_type'(T, C0), C is C0 + 48.

'$foreign_type'(T, _) :- var(T), !, fail.
'$foreign_type'(integer, 0).
'$foreign_type'(float, 1).
'$foreign_type'(atom, 2).
'$foreign_type'(string, 3).
'$foreign_type'(string(N), C) :- integer(N), N > 0, C is 4 + 64 * N.
'$foreign_type'(address, 5).
'$foreign_type'(address(_), 6).
'$foreign_type'(term, 7).
'$foreign_type'(codes, 8).
