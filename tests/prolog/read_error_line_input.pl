% Standard input has no file behind it: a syntax error read from it names
% the line of the offending token all the same.

main :-
    catch(read_term(user_input, T, []), error(syntax_error(_), stream(_, Line, Near)), T = error(Line, Near)),
    writeq(T), nl,
    ( T == end_of_file -> true ; main ).
