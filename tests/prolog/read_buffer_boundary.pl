% A file many times larger than a stream's input buffer, read with read/2
% and get_char/peek_char on the one stream: every clause, its syntax
% errors and the stream's position come out as if the file were read a
% character at a time, wherever a buffer happens to end. Each clause's
% text is made by clause_text/2, so the expected positions are summed from
% the texts themselves.
%
% Clause I is c(I, 'A..') on one line, split over two lines every 7th
% time, a syntax error on its second line every 13th time, and preceded
% by a '@' that get_char takes off every 5th time. A wrong count, a lost
% or repeated character at a buffer's end, or a read that does not see
% the character get_char left, gives a line below.

main :-
    File = 'read_buffer_boundary.tmp',
    open(File, write, Out),
    forall(between(0, 799, I), (clause_text(I, Text), write(Out, Text))),
    close(Out),
    open(File, read, In, [reposition(true)]),
    read_clauses(In, 0, 0, 0, Marks),
    read(In, End),
    check(end, End == end_of_file),
    check(at_end, at_end_of_stream(In)),
    forall(member(M, Marks), read_again(In, M)),
    close(In),
    open(File, write, Empty),
    close(Empty),
    write(done), nl.

clause_text(I, Text) :-
    N is (I * 37) mod 61 + 1,
    length(Cs, N),
    maplist(=(0'A), Cs),
    atom_codes(Fill, Cs),
    ( I mod 5 =:= 0 -> At = '@' ; At = '' ),
    (   I mod 13 =:= 0 -> format(atom(Text), '~wc(~d,~n~q 2).~n', [At, I, Fill])
    ;   I mod 7 =:= 0 -> format(atom(Text), '~wc(~d,~n~q).~n', [At, I, Fill])
    ;   format(atom(Text), '~wc(~d, ~q).~n', [At, I, Fill])
    ).

% Lines: the lines before clause I; its error is on its second line,
% counted from 1.
expected(I, Lines, T) :-
    I mod 13 =:= 0, !,
    Line is Lines + 2,
    T = error(Line).
expected(I, _, c(I, Fill)) :-
    N is (I * 37) mod 61 + 1,
    length(Cs, N),
    maplist(=(0'A), Cs),
    atom_codes(Fill, Cs).

% Chars and Lines: what the clauses before I hold. Marks: the position
% before every 50th clause and the clause found there.
read_clauses(_, 800, _, _, []) :- !.
read_clauses(In, I, Chars, Lines, Marks) :-
    clause_text(I, Text),
    (   I mod 5 =:= 0
    ->  check(peek(I), peek_char(In, '@')),
        check(get(I), get_char(In, '@'))
    ;   true
    ),
    stream_property(In, position(P)),
    catch(read(In, T), error(syntax_error(_), stream(_, L, _)), T = error(L)),
    expected(I, Lines, T0),
    check(term(I, T), T == T0),
    atom_length(Text, N),
    atom_codes(Text, Codes),
    include(==(0'\n), Codes, Newlines),
    length(Newlines, K),
    Chars1 is Chars + N,
    Lines1 is Lines + K,
    stream_property(In, position('$stream_position'(C, L1, LP, _))),
    check(position(I, C-L1-LP), C-L1-LP == Chars1-Lines1-0),
    (   I mod 50 =:= 0, I mod 13 =\= 0
    ->  Marks = [P-T|Marks1]
    ;   Marks = Marks1
    ),
    I1 is I + 1,
    read_clauses(In, I1, Chars1, Lines1, Marks1).

read_again(In, P-T) :-
    set_stream_position(In, P),
    read(In, T1),
    check(again(T), T1 == T).

check(_, G) :- call(G), !.
check(What, _) :- write(failed(What)), nl.
