% Bad input to the loader: each case gives an error term, never a crash,
% and the system goes on; a file of bytes that are not Prolog text gives
% syntax errors and loading ends; a clause of more than a million
% characters is refused and loading goes on, one of ten million too, whose
% tokens alone would fill the stacks; a clause for a built-in is refused
% and the built-in stays.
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
    write_ten_megabytes('fixtures/consult/ten_mb_scratch.pl'),
    try(consult('fixtures/consult/ten_mb_scratch.pl')),
    try(after_ten_mb),
    try(ten_mb(_)),
    try(consult('fixtures/consult/redefine')),
    try(atom_length(abc, 3)),
    try(after_redefine),
    atom_length(abc, N), write(N), nl.

% ten_mb([a, a, ...]) of ten million characters, written a thousand at a time.
write_ten_megabytes(File) :-
    open(File, write, S),
    length(Cs, 500), atom_codes(A, "a,"), fill(Cs, A), concat_all(Cs, Chunk),
    write(S, 'ten_mb(['),
    forall(between(1, 10000, _), write(S, Chunk)),
    write(S, 'a]).'), nl(S),
    write(S, 'after_ten_mb.'), nl(S),
    close(S).

fill([], _).
fill([A|As], A) :- fill(As, A).

concat_all([], '').
concat_all([A|As], C) :- concat_all(As, C0), atom_concat(A, C0, C).

huge_list(S, 0) :- !, write(S, 0).
huge_list(S, N) :- write(S, N), write(S, ', '), N1 is N - 1, huge_list(S, N1).

try(G) :-
    catch(( G -> R = true ; R = failed ), error(E, _), R = E),
    writeq(R), nl.
