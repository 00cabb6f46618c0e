% Bad input to the loader: each case gives an error term, never a crash,
% and the system goes on; a file of bytes that are not Prolog text gives
% syntax errors and loading ends; a clause of more than a million
% characters is refused and loading goes on.
main :-
    forall(member(G, [consult('fixtures/consult/no_such_file'),
                      consult(fixtures),
                      consult(_),
                      consult(42),
                      consult([fixtures/consult/x]),
                      load_files('fixtures/consult/other', [bad_option]),
                      load_files('fixtures/consult/other', foo)]),
           try(G)),
    try(consult('fixtures/consult/binary.dat')),
    Huge = 'fixtures/consult/huge_scratch.pl',
    open(Huge, write, S),
    write(S, 'huge(['), huge_list(S, 200000), write(S, ']).'), nl(S),
    write(S, 'after_huge.'), nl(S),
    close(S),
    try(consult(Huge)),
    try(after_huge),
    try(huge(_)),
    atom_length(abc, N), write(N), nl.

huge_list(S, 0) :- !, write(S, 0).
huge_list(S, N) :- write(S, N), write(S, ', '), N1 is N - 1, huge_list(S, N1).

try(G) :-
    catch(( G -> R = true ; R = failed ), error(E, _), R = E),
    writeq(R), nl.
