% bench/run.sh's driver for the programs consulted at run time: the
% arguments after -a are the program's file and the count; the program is
% consulted as it is and its bench(Count) run.
main :-
    '$unix_argv'(Args),
    append(_, [File, CountAtom], Args),
    atom_codes(CountAtom, Codes),
    number_codes(Count, Codes),
    consult(File),
    bench(Count).
