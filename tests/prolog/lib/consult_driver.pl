% The driver of the consulted runs: consults the file named by the last
% argument after -a, whose main/0 then replaces this one, and runs it.
main :-
    '$unix_argv'(Args),
    last(Args, File),
    consult(File),
    main.
