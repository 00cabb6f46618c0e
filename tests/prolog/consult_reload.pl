% Consulting a file again replaces what its last load defined: clauses
% are not added twice, and a predicate the new text lacks is gone; a
% file loaded by ensure_loaded/1 is not loaded again; a list of files is consulted in turn.
main :-
    File = 'fixtures/consult/reload_scratch.pl',
    write_file(File, ['first(1).', 'first(2).', 'gone(x).', ':- dynamic kept/1.', 'kept(1).']),
    consult(File), consult(File),
    report,
    write_file(File, ['first(3).', ':- dynamic kept/1.']),
    consult([File]),
    report,
    ensure_loaded(File), report,
    write_file(File, ['first(4).']),
    ensure_loaded(File), report,
    consult(File), report.

report :-
    findall(X, first(X), Fs),
    findall(X, catch(gone(X), error(existence_error(_, _), _), fail), Gs),
    findall(X, catch(kept(X), error(existence_error(_, _), _), fail), Ks),
    write(Fs/Gs/Ks), nl.

write_file(File, Lines) :-
    open(File, write, S),
    forall(member(L, Lines), ( write(S, L), nl(S) )),
    close(S).
