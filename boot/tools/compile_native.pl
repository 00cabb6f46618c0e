% Build driver inside the system: compiles files of clauses and
% directives into one quick-load file, as compile_file.pl does on the host
% Prolog, byte for byte (compile_sources.pl is what they share); the
% compiler is the one in the boot file.
%
%   tolvanec -b qv.ql -l boot/tools/compile_native.pl -a IN.pl... OUT.ql
%
% It ends the run itself: status 0 when the file is written, 1 when not
% (with the reason on user_error), 2 for a wrong command line.

:- initialization(main, main).

:- ensure_loaded(compile_sources).

:- '$consult_parent_dir'(Dir),
   forall(member(Sub, ['../runtime', '../compiler']),
          ( atom_concat(Dir, Sub, Lib),
            absolute_file_name(Lib, Abs),
            assertz(boot_library_directory(Abs)) )).

main :-
    (   catch(compile_main, Ball, ( print_message(error, Ball), halt(1) ))
    ->  halt
    ;   format(user_error, "compile_native: the compilation failed~n", []), halt(1)
    ).

compile_main :-
    set_prolog_flag(double_quotes, codes),
    current_prolog_flag(argv, Argv),
    (   append(Ins, [Out], Argv), Ins \== [] -> true
    ;   format(user_error, "usage: tolvanec -l compile_native.pl -a IN.pl... OUT.ql~n", []), halt(2)
    ),
    compile_files(Ins, Items),
    open(Out, write, S, [type(binary)]),
    catch(write_ql_file(Items, S), Ball, true),
    close(S),
    (   var(Ball) -> true ; delete_file(Out), throw(Ball) ).

% The stream is checked once, and the records' bytes put natively; the
% bytes of ql_records//1, each put as it is, where that fails.
put_source_records(S, Records) :-
    '$output_arg'(S, binary, put_byte/2, Stream),
    (   '$put_ql_records'(Stream, Records) -> true
    ;   ql_records(Records, Bytes, []),
        put_stream_bytes(Bytes, Stream)
    ).

put_stream_bytes([], _).
put_stream_bytes([B|Bs], S) :- put(S, B), put_stream_bytes(Bs, S).

% Double-quoted text is read as codes, as the host driver reads it.
source_read_term(S, T, Line) :- '$read_clause'(S, error, T, _, Line).

source_op(P, T, N) :- op(P, T, N).

source_translate_rule(R, C) :- dcg_translate_rule(R, C).
