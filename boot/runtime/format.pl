% format/1,2,3: formatted output to a stream or the current output.
%
% The format text is first read into a list of items: text(Codes),
% dir(Letter, Numeric) for a directive with its numeric argument
% (default, an integer, or star for ~*), fill(Code) for ~t and
% stop(Kind, Numeric) for the column stops ~| (Kind column) and ~+ (Kind
% relative). The items then run in order, taking their arguments from the
% list. Errors follow the conventions of other systems where the standard
% has none: error(format(Message), _) for a wrong number of arguments,
% existence_error(format_character, C) for an unknown directive and
% format_argument_type(Letter, Culprit) for an argument of the wrong kind.
%
% Columns. The items between two column stops make a segment. A segment
% without a fill point is written and then padded with blanks up to its
% stop. One with fill points is first run on the null stream to measure
% it, then run again with the padding shared among its fill points, the
% last ones taking the remainder; a segment that already reaches past its
% stop gets no padding.
%
% The number helpers '$format_print_float'/3 and '$format_print_integer'/3
% write to the current output, which is switched to the target stream just
% for them.
%
% A text without column stops runs natively ('$format_step'/8), which
% hands back the directives it leaves to this side (~w ~p ~q, ~*, and any
% whose argument is missing or of the wrong kind) one at a time; a text it
% refuses, among them every one with an error in it, takes the way above.

format(F) :- format(F, []).

format(F, Args) :-
    '$output'(S, S),
    '$format'(S, F, Args, format/2).

% A text sink (atom(A), codes(Cs), chars(Cs)) takes the output as text,
% written to a stream in memory that is also the current output while the
% directives run; a text that needs nothing of this side runs wholly
% natively ('$format_sink'/3). The native step takes only an output
% stream: when it runs, the stream needs no other check.
format(Sink, F, Args) :- '$format_sink'(Sink, F, Args), !.
format(Sink, F, Args) :- nonvar(Sink), '$sink'(Sink), !,
    '$memory_output_open'(S),
    '$sink_run'(S, '$format'(S, F, Args, format/3), Sink).
format(S, F, Args0) :-
    '$format_args'(Args0, Args),
    '$format_step'(S, F, F, Args, L, N, Pos, Args1),
    !,
    '$format_steps'(L, N, S, F, Pos, Args1, format/3).
format(S, F, Args) :-
    '$format_stream'(S, format(S, F, Args)),
    '$format'(S, F, Args, format/3).

'$format_stream'(S, _) :- var(S), !,
    throw(error(instantiation_error, context(format/3, 1))).
'$format_stream'(S, _) :- '$output'(Old, S), !, '$output'(_, Old).
'$format_stream'(S, Goal) :- '$cerror'(Goal, 1, S).

'$format'(S, F, Args0, PI) :-
    '$format_args'(Args0, Args),
    '$format_step'(S, F, F, Args, L, N, Pos, Args1),
    !,
    '$format_steps'(L, N, S, F, Pos, Args1, PI).
'$format'(S, F, Args0, PI) :-
    '$format_codes'(F, PI, Codes),
    '$format_args'(Args0, Args),
    '$format_items'(Codes, PI, Items),
    '$format_run'(Items, S, Args, Rest, PI),
    '$format_done'(Rest, PI).

'$format_done'([], _) :- !.
'$format_done'(_, PI) :- throw(error(format('too many arguments'), context(PI, _))).

'$format_steps'(0, _, _, _, _, Args, PI) :- !, '$format_done'(Args, PI).
'$format_steps'(-1, C, S, F, Pos, Args, PI) :- !,
    put(S, C),
    '$format_step_on'(S, F, Pos, Args, PI).
'$format_steps'(L, N, S, F, Pos, Args0, PI) :-
    '$format_item'(L, N, PI, Item),
    '$format_do'(Item, S, Args0, Args, PI),
    '$format_step_on'(S, F, Pos, Args, PI).

'$format_step_on'(S, F, Pos, Args0, PI) :-
    '$format_step'(S, F, Pos, Args0, L, N, Pos1, Args),
    '$format_steps'(L, N, S, F, Pos1, Args, PI).

% A single argument need not be in a list.
'$format_args'(Args, Args) :- nonvar(Args), Args = [_|_], !.
'$format_args'([], []) :- !.
'$format_args'(Arg, [Arg]).

'$format_codes'(F, PI, _) :- var(F), !, throw(error(instantiation_error, context(PI, 1))).
'$format_codes'([], _, []) :- !.  % "" as codes: no text, not the atom '[]'
'$format_codes'(F, _, Codes) :- atom(F), !, '$atom_chars'(F, Codes).
'$format_codes'(F, _, Codes) :- '$format_text_codes'(F, Codes), !.
'$format_codes'(F, PI, _) :- throw(error(type_error(text, F), context(PI, 1))).

% A code list or a character list.
'$format_text_codes'([], []).
'$format_text_codes'([C|Cs], [C|Ds]) :- integer(C), !, '$format_code_list'(Cs, Ds).
'$format_text_codes'([C|Cs], [D|Ds]) :- atom(C), '$format_char_code'(C, D), '$format_char_list'(Cs, Ds).

'$format_code_list'(L, _) :- var(L), !, fail.
'$format_code_list'([], []).
'$format_code_list'([C|Cs], [C|Ds]) :- integer(C), C >= 0, C =< 255, '$format_code_list'(Cs, Ds).

'$format_char_list'(L, _) :- var(L), !, fail.
'$format_char_list'([], []).
'$format_char_list'([C|Cs], [D|Ds]) :- atom(C), '$format_char_code'(C, D), '$format_char_list'(Cs, Ds).

'$format_char_code'(C, D) :- '$atom_chars'(C, [D]).

% --- Reading the format text ---------------------------------------------------------

'$format_items'([], _, []).
'$format_items'([0'~|Cs], PI, Items) :- !, '$format_directive'(Cs, PI, Items).
'$format_items'([C|Cs], PI, [text([C|Ts])|Items]) :-
    '$format_text'(Cs, Ts, Rest),
    '$format_items'(Rest, PI, Items).

'$format_text'([C|Cs], [C|Ts], Rest) :- C =\= 0'~, !, '$format_text'(Cs, Ts, Rest).
'$format_text'(Rest, [], Rest).

'$format_directive'(Cs0, PI, [Item|Items]) :-
    '$format_numeric'(Cs0, Numeric, Cs1),
    '$format_letter'(Cs1, PI, Letter, Cs),
    '$format_item'(Letter, Numeric, PI, Item),
    '$format_items'(Cs, PI, Items).

'$format_numeric'([0'*|Cs], star, Cs) :- !.
'$format_numeric'([0'`, C|Cs], C, Cs) :- !.
'$format_numeric'([D|Cs0], N, Cs) :- D >= 0'0, D =< 0'9, !,
    '$format_digits'(Cs0, D, Ds, Cs),
    '$number_chars'(N, [D|Ds]).
'$format_numeric'(Cs, default, Cs).

'$format_digits'([D|Cs0], _, [D|Ds], Cs) :- D >= 0'0, D =< 0'9, !,
    '$format_digits'(Cs0, D, Ds, Cs).
'$format_digits'(Cs, _, [], Cs).

'$format_letter'([], PI, _, _) :- !,
    throw(error(format('truncated format specification'), context(PI, _))).
'$format_letter'([L|Cs], _, L, Cs).

'$format_item'(0't, N, _, fill(C)) :- !, '$fill_char'(N, C).
'$format_item'(0'|, N, _, stop(column, N)) :- !.
'$format_item'(0'+, N, _, stop(relative, N)) :- !.
'$format_item'(L, star, _, star(L)) :- '$format_letter_known'(L), !.
'$format_item'(L, N, _, Item) :- '$format_letter_item'(L, N, Item), !.
'$format_item'(L, _, PI, _) :-
    '$atom_chars'(C, [L]),
    throw(error(existence_error(format_character, C), context(PI, _))).

% The item of a directive with its numeric argument.
'$format_letter_item'(0'~, _, tilde) :- !.
'$format_letter_item'(0'n, N, newline(K)) :- !, '$format_count'(N, 1, K).
'$format_letter_item'(0'i, _, skip) :- !.
'$format_letter_item'(L, N, value(L, N)) :- '$format_letter_known'(L).

'$fill_char'(default, 0' ) :- !.
'$fill_char'(C, C).

'$format_letter_known'(0'w).
'$format_letter_known'(0'p).
'$format_letter_known'(0'q).
'$format_letter_known'(0'a).
'$format_letter_known'(0'd).
'$format_letter_known'(0'D).
'$format_letter_known'(0'f).
'$format_letter_known'(0'e).
'$format_letter_known'(0'g).
'$format_letter_known'(0's).
'$format_letter_known'(0'c).
'$format_letter_known'(0'r).
'$format_letter_known'(0'R).
'$format_letter_known'(0'i).
'$format_letter_known'(0'n).

% --- Running the items ---------------------------------------------------------------

% '$format_run'(+Items, +Stream, +Args0, -Args, +PI)
'$format_run'(Items, S, Args0, Args, PI) :-
    '$format_has_stop'(Items), !,
    '$stream_count'(S, _, _, Col),
    '$format_segments'(Items, Col, S, Args0, Args, PI).
'$format_run'(Items, S, Args0, Args, PI) :- '$format_plain'(Items, S, Args0, Args, PI).

'$format_has_stop'([stop(_, _)|_]) :- !.
'$format_has_stop'([_|Items]) :- '$format_has_stop'(Items).

% Items without columns; fill points do nothing.
'$format_plain'([], _, Args, Args, _).
'$format_plain'([Item|Items], S, Args0, Args, PI) :-
    '$format_do'(Item, S, Args0, Args1, PI),
    '$format_plain'(Items, S, Args1, Args, PI).

'$format_segments'([], _, _, Args, Args, _) :- !.
'$format_segments'(Items, Start, S, Args0, Args, PI) :-
    '$format_segment'(Items, Seg, Stop, Rest),
    '$format_target'(Stop, Start, S, Target),
    '$format_fills'(Seg, 0, Fills),
    '$format_segment_out'(Fills, Seg, Start, Target, S, Args0, Args1, PI),
    '$format_next_start'(Stop, Target, S, Start1),
    '$format_segments'(Rest, Start1, S, Args1, Args, PI).

% The items up to the next column stop, the stop (none at the end) and
% the items after it.
'$format_segment'([], [], none, []).
'$format_segment'([stop(K, N)|Rest], [], stop(K, N), Rest) :- !.
'$format_segment'([Item|Items], [Item|Seg], Stop, Rest) :-
    '$format_segment'(Items, Seg, Stop, Rest).

% The column a stop asks for; none for the text after the last stop.
'$format_target'(none, _, _, none).
'$format_target'(stop(column, default), _, _, here) :- !.
'$format_target'(stop(column, N), _, _, N) :- !.
'$format_target'(stop(relative, default), Start, _, T) :- !, T is Start + 8.
'$format_target'(stop(relative, N), Start, _, T) :- T is Start + N.

'$format_next_start'(_, T, _, T) :- integer(T), !.
'$format_next_start'(_, _, S, Col) :- '$stream_count'(S, _, _, Col).

'$format_fills'([], N, N).
'$format_fills'([fill(_)|Items], N0, N) :- !, N1 is N0 + 1, '$format_fills'(Items, N1, N).
'$format_fills'([_|Items], N0, N) :- '$format_fills'(Items, N0, N).

'$format_segment_out'(_, Seg, _, Target, S, Args0, Args, PI) :- \+ integer(Target), !,
    '$format_plain'(Seg, S, Args0, Args, PI).
'$format_segment_out'(0, Seg, _, Target, S, Args0, Args, PI) :- !,
    '$format_plain'(Seg, S, Args0, Args, PI),
    '$stream_count'(S, _, _, Col),
    Pad is Target - Col,
    '$format_pad'(Pad, 0' , S).
'$format_segment_out'(Fills, Seg, Start, Target, S, Args0, Args, PI) :-
    '$persistent_null_stream'(Null),
    '$format_plain'(Seg, Null, Args0, _, PI),
    '$stream_count'(Null, Length, _, _),
    Pad is Target - Start - Length,
    '$format_padded'(Seg, Pad, Fills, S, Args0, Args, PI).

% The segment with Pad blanks shared among its Fills fill points.
'$format_padded'([], _, _, _, Args, Args, _).
'$format_padded'([fill(C)|Items], Pad, Fills, S, Args0, Args, PI) :- !,
    '$format_share'(Pad, Fills, Here),
    '$format_pad'(Here, C, S),
    Pad1 is Pad - Here,
    Fills1 is Fills - 1,
    '$format_padded'(Items, Pad1, Fills1, S, Args0, Args, PI).
'$format_padded'([Item|Items], Pad, Fills, S, Args0, Args, PI) :-
    '$format_do'(Item, S, Args0, Args1, PI),
    '$format_padded'(Items, Pad, Fills, S, Args1, Args, PI).

'$format_share'(Pad, _, 0) :- Pad =< 0, !.
'$format_share'(Pad, Fills, Here) :- Here is Pad // Fills.

'$format_pad'(N, C, S) :- N > 0, !, put(S, C), N1 is N - 1, '$format_pad'(N1, C, S).
'$format_pad'(_, _, _).

% --- One item ------------------------------------------------------------------------

'$format_do'(text(Cs), S, Args, Args, _) :- '$format_put_codes'(Cs, S).
'$format_do'(value(L, N), S, Args0, Args, PI) :-
    '$format_arg'(Args0, A, Args, PI),
    '$format_value'(L, N, A, S, PI).
'$format_do'(newline(K), S, Args, Args, _) :- '$format_newlines'(K, S).
'$format_do'(tilde, S, Args, Args, _) :- put(S, 0'~).
'$format_do'(fill(_), _, Args, Args, _).
'$format_do'(skip, _, Args0, Args, PI) :- '$format_arg'(Args0, _, Args, PI).
'$format_do'(star(L), S, Args0, Args, PI) :-
    '$format_arg'(Args0, N, Args1, PI),
    '$format_star'(N, PI),
    '$format_letter_item'(L, N, Item),
    '$format_do'(Item, S, Args1, Args, PI).

'$format_star'(N, _) :- integer(N), N >= 0, !.
'$format_star'(_, PI) :-
    throw(error(format('no or negative integer for `*\' argument'), context(PI, _))).

'$format_arg'([A|Args], A, Args, _) :- !.
'$format_arg'(_, _, _, PI) :- throw(error(format('not enough arguments'), context(PI, _))).

'$format_put_codes'([], _).
'$format_put_codes'([C|Cs], S) :- put(S, C), '$format_put_codes'(Cs, S).

'$format_count'(default, D, D) :- !.
'$format_count'(N, _, N).

'$format_newlines'(K, S) :- K > 0, !, nl(S), K1 is K - 1, '$format_newlines'(K1, S).
'$format_newlines'(_, _).

% '$format_value'(+Letter, +Numeric, +Argument, +Stream, +PI); the stream
% is already checked.
'$format_value'(0'w, _, A, S, _) :- '$write_out'(A, S, wo(plain, false, false, true, 0)).
'$format_value'(0'p, _, A, S, _) :- '$write_out'(A, S, wo(portray, true, false, true, 0)).
'$format_value'(0'q, _, A, S, _) :- '$write_out'(A, S, wo(plain, true, false, true, 0)).
'$format_value'(0'a, _, A, S, PI) :- '$format_atomic'(A, PI), '$display'(S, A).
'$format_value'(0'd, N, A, S, PI) :- '$format_integer'(0'd, N, A, S, PI).
'$format_value'(0'D, N, A, S, PI) :- '$format_integer'(0'D, N, A, S, PI).
'$format_value'(0'r, N, A, S, PI) :- '$format_integer'(0'r, N, A, S, PI).
'$format_value'(0'R, N, A, S, PI) :- '$format_integer'(0'R, N, A, S, PI).
'$format_value'(0'f, N, A, S, PI) :- '$format_float'(0'f, N, A, S, PI).
'$format_value'(0'e, N, A, S, PI) :- '$format_float'(0'e, N, A, S, PI).
'$format_value'(0'g, N, A, S, PI) :- '$format_float'(0'g, N, A, S, PI).
'$format_value'(0's, _, A, S, PI) :-
    '$format_string'(A, Cs, PI),
    '$format_put_codes'(Cs, S).
'$format_value'(0'c, N, A, S, PI) :-
    '$format_code'(A, PI),
    '$format_count'(N, 1, K),
    '$format_pad'(K, A, S).

'$format_atomic'(A, _) :- atomic(A), !.
'$format_atomic'(A, PI) :- '$format_type_error'(0'a, A, PI).

'$format_string'(A, Cs, _) :- '$format_text_codes'(A, Cs), !.
'$format_string'(A, _, PI) :- '$format_type_error'(0's, A, PI).

'$format_code'(A, _) :- integer(A), A >= 0, A =< 255, !.
'$format_code'(A, PI) :- '$format_type_error'(0'c, A, PI).

'$format_int'(A, _, _) :- integer(A), !.
'$format_int'(A, L, PI) :- '$format_type_error'(L, A, PI).

'$format_number'(A, _, _) :- number(A), !.
'$format_number'(A, L, PI) :- '$format_type_error'(L, A, PI).

'$format_type_error'(L, A, PI) :-
    '$atom_chars'(C, [L]),
    throw(error(format_argument_type(C, A), context(PI, _))).

'$format_integer'(L, N, A, S, PI) :-
    '$format_int'(A, L, PI),
    '$format_count'(N, 0, K),
    '$format_radix'(L, K, Arg),
    '$format_helper'(S, '$format_print_integer'(L, A, Arg)).

% ~r and ~R without a radix print octal, like the helper does.
'$format_radix'(0'r, 0, 8) :- !.
'$format_radix'(0'R, 0, 8) :- !.
'$format_radix'(_, K, K).

'$format_float'(L, N, A, S, PI) :-
    '$format_number'(A, L, PI),
    '$format_count'(N, 6, K),
    '$format_helper'(S, '$format_print_float'(L, A, K)).

% The helpers fail only on requests they refuse to print (a precision
% beyond their limit), which then print nothing. One that raises an error
% (no room for the number's text) leaves the current output as it found it.
'$format_helper'(S, Goal) :-
    '$output'(Old, S),
    catch('$format_helper_call'(Goal), E, ('$output'(_, Old), throw(E))),
    '$output'(_, Old).

'$format_helper_call'('$format_print_integer'(L, A, Arg)) :- '$format_print_integer'(L, A, Arg), !.
'$format_helper_call'('$format_print_float'(L, A, K)) :- '$format_print_float'(L, A, K), !.
'$format_helper_call'(_).
