% The program that the reader's fuzz targets run on every input: the first
% byte picks the double_quotes setting, the escape flag and the read
% built-in; then the terms of user_input are read up to the end of the
% file, by read/1 (one native call for most clauses) or by read_term/2
% with every option the reader answers. A syntax error is an answer; any
% other exception is left uncaught, and the target treats it as a fault.

main :-
    get0(C),
    C >= 0,
    !,
    fuzz_settings(C),
    How is (C >> 3) /\ 1,
    read_all(How).
main.

fuzz_settings(C) :-
    Q is C mod 3,
    fuzz_quotes(Q, V),
    '$set_double_quotes'(V),
    E is (C >> 2) /\ 1,
    fuzz_escapes(E, F),
    '$escape_flag'(_, F).

fuzz_quotes(0, codes).
fuzz_quotes(1, chars).
fuzz_quotes(2, atom).

fuzz_escapes(0, on).
fuzz_escapes(1, off).

read_all(How) :-
    catch(fuzz_read(How, T), error(syntax_error(_), _), T = '$syntax_error'),
    T \== end_of_file,
    !,
    read_all(How).
read_all(_).

fuzz_read(0, T) :- read_term(T, [variables(_), variable_names(_), singletons(_)]).
fuzz_read(1, T) :- read(T).
