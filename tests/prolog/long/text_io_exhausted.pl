% Texts and streams in a space filled down to its last crumbs, so that
% not even a stream record fits: ~d of a large integer through format's
% column path, atomic_list_concat/2 and upcase_atom/2 building a long
% text, open/3 of a file, a null stream, the streams in memory of
% term_to_atom/2 (input) and with_output_to/2 (output), and read/2 of a
% clause of many variables. Each is resource_error(memory), caught,
% twice, with the current output as it was, nothing written to the
% stream the format goes to and the file that open/3 would have emptied
% left whole; once the records are erased each works. writeq of an atom
% whose quoted text is large (alone, inside a term, through format's ~q)
% needs no room and works in the full space too.
main :-
    Big is 7^100000,
    blanks(65000, Blanks),
    length(Parts, 10000), maplist(=(abcde), Parts),
    File = 'text_io_exhausted_file',
    open(File, write, W), write(W, kept), write(W, '.'), nl(W), close(W),
    variables_text(100000, Text), thrice(Text, Vars),
    open_null_stream(Null),
    format(atom(_), "~t~w~9|", [x]),  % makes the stream that columns are measured on
    Env = env(Big, Blanks, Parts, File, Vars, Null),
    live_records_room(4096),
    fill_space(Refs),
    fill_space([1000, 100, 10, 1], Crumbs, []),
    forall(case(Name), exhaust(Name, Env)),
    forall(case(Name), exhaust(Name, Env)),
    erase_all(Crumbs),
    erase_all(Refs),
    character_count(Null, Written), write(written: Written), nl,
    setup_call_cleanup(open(File, read, R), read(R, Kept), close(R)),
    write(file: Kept), nl,
    forall(case(Name), exhaust(Name, Env)),
    close(Null), close(Vars),
    delete_file(File),
    write(after), nl.

% The fill's records join the table of live records, which cannot grow
% in a full space: a fill that met the table's limit first would end with
% room left in the space (a stream's record fits in what the records of
% the boot file and the program leave). Records made and erased grow the
% table beforehand.
live_records_room(N) :-
    findall(R, ( between(1, N, I), recordz(live_room, I, R) ), Rs),
    erase_all(Rs).

exhaust(Name, Env) :-
    catch(( run(Name, Env, Result) -> true ; Result = false ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

case(format). case(writeq). case(writeq_atom). case(format_q).
case(concat). case(upcase).
case(open). case(null_stream). case(term_to_atom). case(with_output_to).
case(read).

% The writes go to the null stream and give the characters they wrote;
% the stream's count says what they wrote in all.
run(format, env(Big, _, _, _, _, S), N) :- counted(S, format(S, "~t~d~9|", [Big]), N).
run(writeq, env(_, Blanks, _, _, _, S), N) :- counted(S, writeq(S, f(Blanks)), N).
run(writeq_atom, env(_, Blanks, _, _, _, S), N) :- counted(S, writeq(S, Blanks), N).
run(format_q, env(_, Blanks, _, _, _, S), N) :- counted(S, format(S, "~q", [Blanks]), N).
run(concat, env(_, _, Parts, _, _, _), N) :- atomic_list_concat(Parts, A), atom_length(A, N).
run(upcase, env(_, Blanks, _, _, _, _), N) :- upcase_atom(Blanks, A), atom_length(A, N).
run(open, env(_, _, _, File, _, _), true) :-
    open(File, write, S), write(S, kept), write(S, '.'), nl(S), close(S).
run(null_stream, _, true) :- open_null_stream(S), close(S).
run(term_to_atom, _, T) :- term_to_atom(T, 'f(x)').
run(with_output_to, _, A) :- with_output_to(atom(A), write(f(x))).
run(read, env(_, _, _, _, S, _), N) :- read(S, f(Vs)), length(Vs, N).

counted(S, Goal, N) :-
    character_count(S, N0), call(Goal), character_count(S, N1), N is N1 - N0.

% An atom of N blanks (a multiple of 1000), read as a quoted atom: made in
% the reader's buffer, so that the scratch text buffer stays small and the
% texts that the cases build there have it to grow.
blanks(N, Blanks) :-
    length(Cs, 1000), maplist(=(0' ), Cs), atom_codes(B, Cs),
    K is N // 1000, length(Bs, K), maplist(=(B), Bs),
    append([['\''], Bs, ['\'.']], Text),
    '$memory_input_open'(Text, S), read(S, Blanks), close(S).

% The clause f([V0, ..., VN]) as the atoms of a stream's text, and a
% stream in memory that holds it three times (one read each round).
variables_text(N, ['f([V0'|Text]) :-
    numlist(1, N, Is), maplist(variable_atom, Is, Vs), append(Vs, [']).\n'], Text).
variable_atom(I, V) :- atomic_list_concat([',V', I], V).
thrice(Text, S) :-
    append([Text, Text, Text], All),
    '$memory_input_open'(All, S).
