% A syntax error names the line of the offending token, not the line the
% clause starts on, and the next read goes on after the clause.

main :-
    File = 'read_error_line.tmp',
    '$open'(File, write, 0, Out),
    '$display'(Out, 'a.\n% a comment\nb(1,\n  2 3).\nc.\n'),
    '$display'(Out, 'd(x,\n /* a block\n comment */ y z).\n'),
    '$display'(Out, 'e(- 1,\n  -1\n  q).\nf(\n  1,\n  2.\n'),
    '$display'(Out, 'g :- h(\n "text"\n\n  , ) .\nlast.\n'),
    '$close'(Out),
    '$open'(File, read, 0, In),
    read_all(In),
    '$close'(In),
    '$open'(File, write, 0, Empty),
    '$close'(Empty).

read_all(In) :-
    catch(read_term(In, T, []), error(syntax_error(_), stream(_, Line, Near)), T = error(Line, Near)),
    writeq(T), nl,
    ( T == end_of_file -> true ; read_all(In) ).
