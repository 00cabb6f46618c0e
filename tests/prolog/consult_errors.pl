% Bad input to the loader: each case gives an error term, never a crash,
% and the system goes on; a file of bytes that are not Prolog text gives
% syntax errors and loading ends.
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
    atom_length(abc, N), write(N), nl.

try(G) :-
    catch(( G -> R = true ; R = failed ), error(E, _), R = E),
    writeq(R), nl.
