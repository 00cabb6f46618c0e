% Consulting a quick-load file (the one argument) in a full space: the
% reader's symbol table, its text buffer and the file's atoms and code
% need room the space has not got. The load is resource_error(memory),
% caught, and the same again; once the space has room the file loads
% whole. The space is filled down to blocks of 100 list cells, and then
% to its last crumbs.
main :-
    current_prolog_flag(argv, [File]),
    forall(member(Sizes, [[1000, 100], [1000, 100, 10, 1]]), load_in_full_space(File, Sizes)),
    write(after), nl.

load_in_full_space(File, Sizes) :-
    fill_space(Refs),
    fill_space(Sizes, Crumbs, []),
    load(File, R1),
    load(File, R2),
    erase_all(Refs),
    erase_all(Crumbs),
    load(File, R3),
    writeq([R1, R2, R3]), nl.

load(File, R) :- catch(( consult(File), R = true ), error(Formal, _), R = Formal).
