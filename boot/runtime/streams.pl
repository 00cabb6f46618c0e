% Stream built-ins over the engine's stream natives: opening and closing,
% the current streams, character, code and byte input and output, stream
% properties and positions, and the Edinburgh see/tell family.
%
% A stream argument is a stream term '$stream'(A), one of the standard
% names user_input, user_output, user_error and user, or an alias given
% to open/4, which the engine's natives take as well. '$stream_arg'/4
% turns it into a stream term and raises the standard errors.
%
% What the engine's stream record does not keep (the type, the eof_action,
% the reposition setting and the alias) is kept in a table of module
% '$stream_info', for the streams opened with other than the defaults
% (text, eof_action(error), reposition(false), no alias): slot 0 holds the
% number of entries in use, and entry I takes slots 3I+1 to 3I+3, the
% stream's code ('$stream_code'/2; 0 for a free entry), its settings as
% bits (1 binary, 2 and 4 the eof_action, 8 reposition) and its alias
% ([] for none). At most '$stream_info_size'/1 streams have such an
% entry; open/4 refuses more with a resource error.

% --- Opening and closing ---------------------------------------------------

open(File, Mode, Stream) :- '$open'(File, Mode, Stream, [], open/3).

open(File, Mode, Stream, Options) :- '$open'(File, Mode, Stream, Options, open/4).

'$open'(File, _, _, _, Pred) :- var(File), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$open'(_, Mode, _, _, Pred) :- var(Mode), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$open'(_, Mode, _, _, Pred) :- \+ atom(Mode), !,
    throw(error(type_error(atom, Mode), context(Pred, 2))).
'$open'(_, Mode, _, _, Pred) :- \+ '$io_mode'(Mode), !,
    throw(error(domain_error(io_mode, Mode), context(Pred, 2))).
'$open'(_, _, Stream, _, Pred) :- nonvar(Stream), !,
    throw(error(uninstantiation_error(Stream), context(Pred, 3))).
'$open'(File, _, _, _, Pred) :- \+ atom(File), !,
    throw(error(domain_error(source_sink, File), context(Pred, 1))).
'$open'(File, Mode, Stream, Options, Pred) :-
    '$must_be_list'(Options, Pred, 4),
    '$open_options'(Options, settings(0, error, false, []), Settings, Pred),
    '$open_alias_free'(Settings, Pred),
    '$settings_bits'(Settings, Bits),
    '$open_file'(File, Mode, Bits, S, Pred),
    '$open_record'(S, Settings, Bits),
    Stream = S.

'$io_mode'(read).
'$io_mode'(write).
'$io_mode'(append).

'$open_options'([], S, S, _).
'$open_options'([O|Os], S0, S, Pred) :-
    '$open_option'(O, S0, S1, Pred),
    '$open_options'(Os, S1, S, Pred).

'$open_option'(O, _, _, Pred) :- \+ ground(O), !,
    throw(error(instantiation_error, context(Pred, 4))).
'$open_option'(O, S0, S, _) :- '$stream_option'(O, S0, S1), !, S = S1.
'$open_option'(O, _, _, Pred) :-
    throw(error(domain_error(stream_option, O), context(Pred, 4))).

'$stream_option'(type(text), settings(_, E, R, A), settings(0, E, R, A)).
'$stream_option'(type(binary), settings(_, E, R, A), settings(1, E, R, A)).
'$stream_option'(eof_action(E), settings(T, _, R, A), settings(T, E, R, A)) :- '$eof_action_bits'(E, _).
'$stream_option'(reposition(R), settings(T, E, _, A), settings(T, E, R, A)) :- '$boolean'(R).
'$stream_option'(alias(A), settings(T, E, R, _), settings(T, E, R, A)) :- atom(A), A \== [].

'$boolean'(true).
'$boolean'(false).

'$eof_action_bits'(error, 0).
'$eof_action_bits'(eof_code, 2).
'$eof_action_bits'(reset, 4).

'$settings_bits'(settings(T, E, R, _), Bits) :-
    '$eof_action_bits'(E, EB),
    '$reposition_bit'(R, RB),
    Bits is T \/ EB \/ RB.

'$reposition_bit'(true, 8).
'$reposition_bit'(false, 0).

'$open_alias_free'(settings(_, _, _, []), _) :- !.
'$open_alias_free'(settings(_, _, _, A), Pred) :- '$alias_in_use'(A), !,
    throw(error(permission_error(open, source_sink, alias(A)), context(Pred, 4))).
'$open_alias_free'(_, _).

'$alias_in_use'(A) :- '$standard_alias'(A, _), !.
'$alias_in_use'(A) :- '$alias_stream'(A, _).

'$open_file'(File, Mode, Bits, S, _) :-
    Binary is Bits /\ 1,
    '$open'(File, Mode, Binary, S),
    !.
'$open_file'(File, _, _, _, Pred) :-
    '$cerror_data'(_, Message),
    '$open_error'(Message, File, Formal),
    throw(error(Formal, context(Pred, 1))).

'$open_error'('No such file or directory', File, existence_error(source_sink, File)) :- !.
'$open_error'(_, File, permission_error(open, source_sink, File)).

'$open_record'(_, settings(_, _, _, []), 0) :- !.
'$open_record'(S, settings(_, _, _, Alias), Bits) :-
    (   Bits /\ 1 =:= 1 -> '$reader_checks' ; true ),
    '$stream_code'(S, Code),
    '$info_add'(Code, Bits, Alias, S),
    '$open_alias'(Alias, S).

% The natives take the alias for the stream from now on.
'$open_alias'([], _) :- !.
'$open_alias'(Alias, S) :- '$set_stream_alias'(S, Alias).

close(S) :- '$close'(S, [], close/1).

close(S, Options) :- '$close'(S, Options, close/2).

'$close'(S, Options, Pred) :-
    '$stream_arg'(S, Pred, 1, Stream),
    '$must_be_list'(Options, Pred, 2),
    '$close_options'(Options, Pred),
    '$close_stream'(Stream, Pred).

'$close_options'([], _).
'$close_options'([O|Os], Pred) :- '$close_option'(O, Pred), '$close_options'(Os, Pred).

'$close_option'(O, Pred) :- \+ ground(O), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$close_option'(force(B), _) :- '$boolean'(B), !.
'$close_option'(O, Pred) :-
    throw(error(domain_error(close_option, O), context(Pred, 2))).

% The stream is closed either way; a write that failed (its own, or one of
% the buffer that the close wrote out) is raised.
'$close_stream'(Stream, Pred) :-
    '$stream_code'(Stream, Code),
    '$info_remove'(Code),
    (   '$close'(Stream) -> true ; '$cerror'(Pred, 1, Stream) ).

% --- The current streams ---------------------------------------------------

current_input(S) :- '$may_be_stream'(S, current_input/1), '$input'(S0, S0), S = S0.

current_output(S) :- '$may_be_stream'(S, current_output/1), '$output'(S0, S0), S = S0.

set_input(S) :-
    '$stream_arg'(S, set_input/1, 1, Stream),
    '$must_be_input'(Stream, S, set_input/1),
    '$input'(_, Stream).

set_output(S) :-
    '$output_name'(S, S1),
    '$stream_arg'(S1, set_output/1, 1, Stream),
    '$must_be_output'(Stream, S, set_output/1),
    '$output'(_, Stream).

'$may_be_stream'(S, _) :- var(S), !.
'$may_be_stream'('$stream'(_), _) :- !.
'$may_be_stream'(S, Pred) :-
    throw(error(domain_error(stream, S), context(Pred, 1))).

% --- Stream arguments ------------------------------------------------------

% '$stream_arg'(S, Pred, Arg, Stream): Stream is the open stream that S
% names.
'$stream_arg'(S, Pred, Arg, _) :- var(S), !,
    throw(error(instantiation_error, context(Pred, Arg))).
'$stream_arg'(S, Pred, Arg, Stream) :- atom(S), !, '$alias_arg'(S, Pred, Arg, Stream).
'$stream_arg'('$stream'(A), Pred, Arg, Stream) :- !,
    '$open_stream'('$stream'(A), Pred, Arg),
    Stream = '$stream'(A).
'$stream_arg'(S, Pred, Arg, _) :-
    throw(error(domain_error(stream_or_alias, S), context(Pred, Arg))).

'$alias_arg'(S, _, _, Stream) :- '$standard_alias'(S, Stream0), !, Stream = Stream0.
'$alias_arg'(S, _, _, Stream) :- '$alias_stream'(S, Stream0), !, Stream = Stream0.
'$alias_arg'(S, Pred, Arg, _) :-
    throw(error(existence_error(stream, S), context(Pred, Arg))).

'$open_stream'(S, _, _) :- '$stream_code'(S, _), !.
'$open_stream'(S, Pred, Arg) :-
    throw(error(existence_error(stream, S), context(Pred, Arg))).

'$standard_alias'(user_input, S) :- '$stdinput'(S, S).
'$standard_alias'(user_output, S) :- '$stdoutput'(S, S).
'$standard_alias'(user_error, S) :- '$stderror'(S, S).
'$standard_alias'(user, S) :- '$stdinput'(S, S).

% The name user is the user's terminal, as in the engine's natives: the
% standard input for reading, the standard output for writing.
'$output_name'(S, user_output) :- S == user, !.
'$output_name'(S, S).

'$must_be_input'(Stream, _, _) :- '$input_stream'(Stream), !.
'$must_be_input'(_, S, Pred) :-
    throw(error(permission_error(input, stream, S), context(Pred, 1))).

'$must_be_output'(Stream, _, _) :- '$output_stream'(Stream), !.
'$must_be_output'(_, S, Pred) :-
    throw(error(permission_error(output, stream, S), context(Pred, 1))).

% '$input'/2 accepts only input streams: try it, and put the old one back.
'$input_stream'(Stream) :- '$input'(Old, Stream), !, '$input'(_, Old).

'$output_stream'(Stream) :- '$output'(Old, Stream), !, '$output'(_, Old).

% The stream for reading characters or bytes (Kind text or binary).
'$input_arg'(S, Kind, Pred, Stream) :-
    '$stream_arg'(S, Pred, 1, Stream),
    '$must_be_input'(Stream, S, Pred),
    '$must_be_of_type'(Stream, Kind, S, input, Pred).

'$output_arg'(S, Kind, Pred, Stream) :-
    '$output_name'(S, S1),
    '$stream_arg'(S1, Pred, 1, Stream),
    '$must_be_output'(Stream, S, Pred),
    '$must_be_of_type'(Stream, Kind, S, output, Pred).

'$must_be_of_type'(Stream, Kind, _, _, _) :- '$stream_type'(Stream, Kind), !.
'$must_be_of_type'(_, Kind, S, Dir, Pred) :-
    '$other_type'(Kind, Other),
    throw(error(permission_error(Dir, Other, S), context(Pred, 1))).

'$other_type'(text, binary_stream).
'$other_type'(binary, text_stream).

'$stream_type'(Stream, Type) :-
    '$stream_bits'(Stream, Bits),
    '$type_of_bits'(Bits, Type0),
    Type = Type0.

'$type_of_bits'(Bits, binary) :- Bits /\ 1 =:= 1, !.
'$type_of_bits'(_, text).

% The settings of a stream; a stream without an entry has the defaults.
'$stream_bits'(Stream, Bits) :-
    '$stream_code'(Stream, Code),
    '$info_find'(Code, I),
    !,
    '$info_slot'(I, 2, Bits).
'$stream_bits'(_, 0).

'$alias_stream'(Alias, Stream) :-
    '$info_count'(N),
    '$info_alias'(0, N, Alias, Code),
    '$stream_code'(Stream, Code).

'$info_alias'(I, N, Alias, Code) :-
    I < N,
    '$info_slot'(I, 3, A),
    '$info_alias_at'(A, I, N, Alias, Code).

'$info_alias_at'(Alias, I, _, Alias, Code) :- !, '$info_slot'(I, 1, Code), Code =\= 0.
'$info_alias_at'(_, I, N, Alias, Code) :- I1 is I + 1, '$info_alias'(I1, N, Alias, Code).

% --- The stream information table --------------------------------------------

'$stream_info_size'(84).

'$info_init' :- '$get_module_data'('$stream_info', slots, 255, 0, _), !.
'$info_init' :-
    '$make_lightweight_module'('$stream_info', _, 4),
    functor(T, slots, 255),
    '$zero_args'(255, T),
    '$init_module_data'('$stream_info', _, [T]).

'$zero_args'(0, _) :- !.
'$zero_args'(N, T) :- arg(N, T, 0), N1 is N - 1, '$zero_args'(N1, T).

'$info_count'(N) :- '$info_init', '$get_module_data'('$stream_info', slots, 255, 0, N).

'$info_slot'(I, K, V) :- Index is 3 * I + K, '$get_module_data'('$stream_info', slots, 255, Index, V).

'$info_set'(I, K, V) :- Index is 3 * I + K, '$set_module_data'('$stream_info', slots, 255, Index, V).

'$info_find'(Code, I) :- '$info_count'(N), '$info_find'(0, N, Code, I).

'$info_find'(I0, N, Code, I) :- I0 < N,
    '$info_slot'(I0, 1, C),
    '$info_find_at'(C, I0, N, Code, I).

'$info_find_at'(Code, I0, _, Code, I) :- !, I = I0.
'$info_find_at'(_, I0, N, Code, I) :- I1 is I0 + 1, '$info_find'(I1, N, Code, I).

'$info_add'(Code, Bits, Alias, _) :-
    '$info_free_entry'(I),
    !,
    '$info_set'(I, 1, Code),
    '$info_set'(I, 2, Bits),
    '$info_set'(I, 3, Alias).
'$info_add'(_, _, _, S) :-
    '$close'(S),
    throw(error(resource_error(streams), context(open/4, 0))).

'$info_free_entry'(I) :- '$info_find'(0, I), !.
'$info_free_entry'(I) :-
    '$info_count'(I),
    '$stream_info_size'(Max),
    I < Max,
    N is I + 1,
    '$set_module_data'('$stream_info', slots, 255, 0, N).

'$info_remove'(Code) :- '$info_find'(Code, I), !,
    '$info_set'(I, 1, 0),
    '$info_set'(I, 3, []).
'$info_remove'(_).

% --- Character, code and byte input ----------------------------------------

get_char(C) :- current_input(S), '$get_char'(S, C, get_char/1).
get_char(S, C) :- '$get_char'(S, C, get_char/2).
get_code(C) :- current_input(S), '$get_code'(S, C, get_code/1).
get_code(S, C) :- '$get_code'(S, C, get_code/2).
get_byte(B) :- current_input(S), '$get_byte'(S, B, get_byte/1).
get_byte(S, B) :- '$get_byte'(S, B, get_byte/2).
peek_char(C) :- current_input(S), '$peek_char'(S, C, peek_char/1).
peek_char(S, C) :- '$peek_char'(S, C, peek_char/2).
peek_code(C) :- current_input(S), '$peek_code'(S, C, peek_code/1).
peek_code(S, C) :- '$peek_code'(S, C, peek_code/2).
peek_byte(B) :- current_input(S), '$peek_byte'(S, B, peek_byte/1).
peek_byte(S, B) :- '$peek_byte'(S, B, peek_byte/2).

'$get_char'(S, C, Pred) :-
    '$may_be_in_char'(C, Pred),
    '$input_arg'(S, text, Pred, Stream),
    '$read_code'(Stream, S, Pred, Code),
    '$in_char'(Code, C).
'$get_code'(S, C, Pred) :-
    '$may_be_in_code'(C, Pred),
    '$input_arg'(S, text, Pred, Stream),
    '$read_code'(Stream, S, Pred, C).
'$get_byte'(S, B, Pred) :-
    '$may_be_in_byte'(B, Pred),
    '$input_arg'(S, binary, Pred, Stream),
    '$read_code'(Stream, S, Pred, B).
'$peek_char'(S, C, Pred) :-
    '$may_be_in_char'(C, Pred),
    '$input_arg'(S, text, Pred, Stream),
    '$peek_code'(Stream, S, Pred, Code),
    '$in_char'(Code, C).
'$peek_code'(S, C, Pred) :-
    '$may_be_in_code'(C, Pred),
    '$input_arg'(S, text, Pred, Stream),
    '$peek_code'(Stream, S, Pred, C).
'$peek_byte'(S, B, Pred) :-
    '$may_be_in_byte'(B, Pred),
    '$input_arg'(S, binary, Pred, Stream),
    '$peek_code'(Stream, S, Pred, B).

'$in_char'(-1, C) :- !, C = end_of_file.
'$in_char'(Code, C) :- '$atom_chars'(C, [Code]).

% The engine refuses a read after the end of the stream was given, which
% it can only do once the end-of-file indicator is set; with
% eof_action(eof_code) or eof_action(reset) the end is given again.
'$read_code'(Stream, S, Pred, Code) :- '$eof'(Stream), !,
    catch(get0(Stream, Code0),
          error(permission_error(input, past_end_of_stream, _), _),
          '$past_end'(Stream, S, Pred, Code0)),
    Code = Code0.
'$read_code'(Stream, _, _, Code) :- get0(Stream, Code).

'$peek_code'(Stream, S, Pred, Code) :-
    '$read_code'(Stream, S, Pred, Code0),
    '$unget'(Stream, Code0),
    Code = Code0.

'$past_end'(Stream, S, Pred, -1) :-
    '$eof_action'(Stream, Action),
    '$past_end_action'(Action, S, Pred).

'$past_end_action'(error, S, Pred) :- !,
    throw(error(permission_error(input, past_end_of_stream, S), context(Pred, 1))).
'$past_end_action'(_, _, _).

% A read that gave end_of_file has met the end of the stream, which the
% tokenizer puts back so that the next read sees it at once. With
% eof_action(error) that next read is past the end: the end is taken here,
% as get_char/2 takes it. (The other actions give the end again anyway.)
'$stream_end_met'(Stream) :- '$eof_action'(Stream, error), !,
    catch(get0(Stream, _), error(permission_error(input, past_end_of_stream, _), _), true).
'$stream_end_met'(_).

'$may_be_in_char'(C, _) :- var(C), !.
'$may_be_in_char'(end_of_file, _) :- !.
'$may_be_in_char'(C, _) :- atom(C), '$atom_chars'(C, [_]), !.
'$may_be_in_char'(C, Pred) :-
    throw(error(type_error(in_character, C), context(Pred, 2))).

'$may_be_in_code'(C, _) :- var(C), !.
'$may_be_in_code'(C, Pred) :- \+ integer(C), !,
    throw(error(type_error(integer, C), context(Pred, 2))).
'$may_be_in_code'(C, _) :- C >= -1, C =< 255, !.
'$may_be_in_code'(C, Pred) :-
    throw(error(representation_error(in_character_code), context(Pred, 2))).

'$may_be_in_byte'(B, _) :- var(B), !.
'$may_be_in_byte'(B, _) :- integer(B), B >= -1, B =< 255, !.
'$may_be_in_byte'(B, Pred) :-
    throw(error(type_error(in_byte, B), context(Pred, 2))).

at_end_of_stream :- current_input(S), '$at_end_of_stream'(S, at_end_of_stream/0).

at_end_of_stream(S) :- '$at_end_of_stream'(S, at_end_of_stream/1).

'$at_end_of_stream'(S, Pred) :-
    '$stream_arg'(S, Pred, 1, Stream),
    '$must_be_input'(Stream, S, Pred),
    '$at_end'(Stream).

'$at_end'(Stream) :- '$eof'(Stream), !.
'$at_end'(Stream) :- get0(Stream, C), '$unget'(Stream, C), C =:= -1.

% The counts a stream keeps: characters read or written (from 0), the line
% it is on (from 1) and the column on that line (from 0).
character_count(S, Count) :-
    '$stream_arg'(S, character_count/2, 1, Stream),
    '$stream_count'(Stream, Count, _, _).
line_count(S, Count) :-
    '$stream_arg'(S, line_count/2, 1, Stream),
    '$stream_count'(Stream, _, Lines, _),
    Count is Lines + 1.
line_position(S, Position) :-
    '$stream_arg'(S, line_position/2, 1, Stream),
    '$stream_count'(Stream, _, _, Position).

% --- Character, code and byte output ---------------------------------------

put_char(C) :- current_output(S), '$put_char'(S, C, put_char/1).
put_char(S, C) :- '$put_char'(S, C, put_char/2).
put_code(C) :- current_output(S), '$put_code'(S, C, put_code/1).
put_code(S, C) :- '$put_code'(S, C, put_code/2).
put_byte(B) :- current_output(S), '$put_byte'(S, B, put_byte/1).
put_byte(S, B) :- '$put_byte'(S, B, put_byte/2).

'$put_char'(S, C, Pred) :-
    '$output_arg'(S, text, Pred, Stream),
    '$char_to_put'(C, Pred, Code),
    put(Stream, Code).
'$put_code'(S, C, Pred) :-
    '$output_arg'(S, text, Pred, Stream),
    '$code_to_put'(C, Pred),
    put(Stream, C).
'$put_byte'(S, B, Pred) :-
    '$output_arg'(S, binary, Pred, Stream),
    '$byte_to_put'(B, Pred),
    put(Stream, B).

'$char_to_put'(C, Pred, _) :- var(C), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$char_to_put'(C, _, Code) :- atom(C), '$atom_chars'(C, [Code0]), !, Code = Code0.
'$char_to_put'(C, Pred, _) :-
    throw(error(type_error(character, C), context(Pred, 2))).

'$code_to_put'(C, Pred) :- var(C), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$code_to_put'(C, Pred) :- \+ integer(C), !,
    throw(error(type_error(integer, C), context(Pred, 2))).
'$code_to_put'(C, _) :- C >= 0, C =< 255, !.
'$code_to_put'(_, Pred) :-
    throw(error(representation_error(character_code), context(Pred, 2))).

'$byte_to_put'(B, Pred) :- var(B), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$byte_to_put'(B, _) :- integer(B), B >= 0, B =< 255, !.
'$byte_to_put'(B, Pred) :-
    throw(error(type_error(byte, B), context(Pred, 2))).

% --- Stream properties and positions ---------------------------------------

stream_property(S, P) :-
    '$stream_property_args'(S, P),
    '$property_stream'(S, Stream),
    '$stream_property'(Stream, P).

'$stream_property_args'(S, _) :- nonvar(S), \+ atom(S), S \= '$stream'(_), !,
    throw(error(domain_error(stream, S), context(stream_property/2, 1))).
'$stream_property_args'(_, P) :- nonvar(P), \+ '$property_name'(P), !,
    throw(error(domain_error(stream_property, P), context(stream_property/2, 2))).
'$stream_property_args'(_, _).

'$property_name'(file_name(_)).
'$property_name'(mode(_)).
'$property_name'(input).
'$property_name'(output).
'$property_name'(alias(_)).
'$property_name'(position(_)).
'$property_name'(end_of_stream(_)).
'$property_name'(eof_action(_)).
'$property_name'(reposition(_)).
'$property_name'(type(_)).

% The stream that S names, or every open stream: the three standard ones,
% then the others.
'$property_stream'(S, Stream) :- nonvar(S), !, '$stream_arg'(S, stream_property/2, 1, Stream).
'$property_stream'(S, S) :- '$stdinput'(S, S).
'$property_stream'(S, S) :- '$stdoutput'(S, S).
'$property_stream'(S, S) :- '$stderror'(S, S), \+ '$stdoutput'(S, S).
'$property_stream'(S, S) :- current_stream(_, _, S).

'$stream_property'(S, file_name(F)) :- current_stream(F0, _, S), F0 \== '', F = F0.
'$stream_property'(S, mode(M)) :- '$stream_mode'(S, M).
'$stream_property'(S, input) :- '$input_stream'(S).
'$stream_property'(S, output) :- '$output_stream'(S).
'$stream_property'(S, alias(A)) :- '$stream_alias'(S, A).
'$stream_property'(S, position('$stream_position'(C, L, P, O))) :-
    '$stream_count'(S, C, L, P),
    '$stream_offset'(S, O).
'$stream_property'(S, end_of_stream(E)) :- '$input_stream'(S), '$end_of_stream'(S, E).
'$stream_property'(S, eof_action(A)) :- '$input_stream'(S), '$eof_action'(S, A).
'$stream_property'(S, reposition(R)) :- '$stream_bits'(S, Bits), '$bits_reposition'(Bits, R).
'$stream_property'(S, type(T)) :- '$stream_type'(S, T).

'$stream_mode'(S, M) :- current_stream(_, M0, S), !, '$stream_mode_name'(M0, M).
'$stream_mode'(S, read) :- '$stdinput'(S, S), !.
'$stream_mode'(_, append).

'$stream_mode_name'(user, M) :- !, M = read.
'$stream_mode_name'(M, M).

'$stream_alias'(S, A) :- '$stdinput'(S, S), A = user_input.
'$stream_alias'(S, A) :- '$stdoutput'(S, S), A = user_output.
'$stream_alias'(S, A) :- '$stderror'(S, S), A = user_error.
'$stream_alias'(S, A) :-
    '$stream_code'(S, Code),
    '$info_find'(Code, I),
    '$info_slot'(I, 3, A0),
    A0 \== [],
    A = A0.

'$end_of_stream'(S, past) :- '$eof'(S), !.
'$end_of_stream'(_, not).

'$eof_action'(S, A) :- '$stdinput'(S, S), !, A = reset.
'$eof_action'(S, A) :-
    '$stream_bits'(S, Bits),
    EB is Bits /\ 6,
    '$eof_action_bits'(A0, EB),
    A = A0.

'$bits_reposition'(Bits, R) :- Bits /\ 8 =:= 8, !, R = true.
'$bits_reposition'(_, false).

set_stream_position(S, _) :- var(S), !,
    throw(error(instantiation_error, context(set_stream_position/2, 1))).
set_stream_position(_, P) :- var(P), !,
    throw(error(instantiation_error, context(set_stream_position/2, 2))).
set_stream_position(S, P) :-
    '$stream_arg'(S, set_stream_position/2, 1, Stream),
    '$stream_position_arg'(P),
    '$reposition'(Stream, S, P).

'$stream_position_arg'('$stream_position'(C, L, P, O)) :-
    integer(C), integer(L), integer(P), integer(O), !.
'$stream_position_arg'(P) :-
    throw(error(domain_error(stream_position, P), context(set_stream_position/2, 2))).

'$reposition'(Stream, _, '$stream_position'(C, L, P, O)) :-
    '$stream_bits'(Stream, Bits),
    Bits /\ 8 =:= 8,
    '$set_stream_position'(Stream, C, L, P, O),
    !.
'$reposition'(_, S, _) :-
    throw(error(permission_error(reposition, stream, S), context(set_stream_position/2, 1))).

% --- see/tell --------------------------------------------------------------
%
% see/1 and tell/1 take a stream, an alias or a file name; a file that
% see/1 (or tell/1, append/1) opened is used again while it stays open.

see(F) :- '$edinburgh_stream'(F, read, see/1, S), '$input'(_, S).
seeing(F) :- '$input'(S, S), '$edinburgh_name'(S, F0), F = F0.
seen :- '$input'(S, S), '$close_stream'(S, seen/0).

tell(F) :- '$edinburgh_stream'(F, write, tell/1, S), '$output'(_, S).
append(F) :- '$edinburgh_stream'(F, append, append/1, S), '$output'(_, S).
telling(F) :- '$output'(S, S), '$edinburgh_name'(S, F0), F = F0.
told :- '$output'(S, S), '$close_stream'(S, told/0).

'$edinburgh_stream'(F, _, Pred, _) :- var(F), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$edinburgh_stream'('$stream'(A), _, Pred, S) :- !, '$stream_arg'('$stream'(A), Pred, 1, S).
'$edinburgh_stream'(F, Mode, Pred, S) :- '$standard_alias'(F, _), !,
    '$edinburgh_alias'(Mode, F, F1),
    '$stream_arg'(F1, Pred, 1, S).
'$edinburgh_stream'(F, _, _, S) :- atom(F), '$alias_stream'(F, S0), !, S = S0.
'$edinburgh_stream'(F, Mode, _, S) :- current_stream(F, M, S0), '$edinburgh_mode'(Mode, M), !, S = S0.
'$edinburgh_stream'(F, Mode, Pred, S) :- '$open'(F, Mode, S, [], Pred).

'$edinburgh_alias'(read, F, F) :- !.
'$edinburgh_alias'(_, F, F1) :- '$output_name'(F, F1).

'$edinburgh_mode'(read, read).
'$edinburgh_mode'(write, write).
'$edinburgh_mode'(write, append).
'$edinburgh_mode'(append, write).
'$edinburgh_mode'(append, append).

'$edinburgh_name'(S, user) :- '$stdinput'(S, S), !.
'$edinburgh_name'(S, user) :- '$stdoutput'(S, S), !.
'$edinburgh_name'(S, F) :- current_stream(F, _, S), F \== '', !.
'$edinburgh_name'(S, S).
