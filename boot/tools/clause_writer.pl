% write_clause(+Stream, +Term): Term as a clause that the system and the
% host Prolog read back (with the system's operators), its variables named
% A, B, ..., for the generators of test programs.

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/system_operators', Path),
   ensure_loaded(Path).

write_clause(S, T0) :-
    copy_term(T0, T),
    numbervars(T, 0, _),
    write_term(S, T, [quoted(true), numbervars(true), spacing(next_argument), module(compile_source)]),
    write(S, '.'), nl(S).
