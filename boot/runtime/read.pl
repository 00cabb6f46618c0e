% The term reader: read/1,2 and read_term/2,3 over the tokenizer
% '$read_token'/5.
%
% A read takes the tokens of one clause, up to and including its end
% token, into a list first, and parses that list afterwards. So a syntax
% error found by the parser has already consumed the rest of the clause,
% and the next read goes on after it; and the parser has all the lookahead
% it needs.
%
% Tokens as the tokenizer gives them: atom(A), number(N) (number(Atom) for
% a text that is no number), string(Codes), var(Hash, NameCodes, V),
% syntax_error(Message) for text that is no token (an undefined escape, a
% character code past 255, a NUL in a quoted atom or outside quotes), and
% the punctuation atoms '(' (directly after a name), ' (' (any other
% opening parenthesis), '[', '{', ',', '|', ')', ']', '}'. The list adds
% one kind: neg(N) for a "-" directly followed by a number, which is a
% negative numeral where a term starts and the infix minus before N
% elsewhere.
%
% A read ends after the end token; the character after it is consumed
% when it is layout and put back otherwise ("%" starting a comment, or the
% end of the file, which the next read then sees at once instead of
% reading past it).
%
% The native parser ('$read_clause_term'/7, builtins/clause_parser.cpp)
% reads the tokens of nearly every clause into its term at once; it gives
% up on a clause it cannot finish (a syntax error, deep nesting), whose
% tokens then come as a list to the Prolog parser below, the reference for
% both: it gives the term or the exact syntax error.
%
% The Prolog parser is an operator-precedence parser: '$parse'(Tokens0, Max,
% Ctx, Term, Tokens) reads a term of priority at most Max. Ctx is
% ctx(Vars, DoubleQuotes): Vars the list of the clause's named variables
% in the order they first occur, v(Hash, NameCodes, Var, Seen) with Seen
% bound to m when the name occurs more than once, and DoubleQuotes the
% flag's value, looked up at the first string. The variable tokens of one
% name are made one variable before the parse ('$token_vars'/2), so that
% a clause of many variables takes no search of those seen so far. A syntax error is thrown inside the parser as
% '$syntax'(Message, Tokens), Tokens the rest of the clause from the
% offending token, and turned into the error term by the read.

read(T) :- '$input'(S, S), '$read_plain'(S, T, read/1).
read(S, T) :- '$read_plain'(S, T, read/2).
read_term(T, Opts) :- '$read_current'(T, Opts, read_term/2).
read_term(S, T, Opts) :- '$read_from'(S, T, Opts, read_term/3).

% --- The double_quotes flag ------------------------------------------------------

% '$double_quotes'(-Value): the flag's value, codes, chars or atom.
% '$set_double_quotes'(+Value): set it; fails for any other value.
% Every read asks: once the module is made, one look-up answers.
'$double_quotes'(V) :- '$reader_slot'(double_quotes, V).

'$reader_slot'(K, V) :-
    '$get_module_data'('$reader', K, V0),
    !,
    V = V0.
'$reader_slot'(K, V) :-
    '$reader_ready',
    '$get_module_data'('$reader', K, V0),
    V = V0.

'$set_double_quotes'(V) :-
    atom(V),
    '$double_quotes_value'(V),
    !,
    '$reader_ready',
    '$set_module_data'('$reader', double_quotes, V),
    '$get_module_data'('$reader', read_mode, M0),
    (   M0 = checks(_) -> M = checks(V) ; M = V ),
    '$set_module_data'('$reader', read_mode, M).

'$double_quotes_value'(codes).
'$double_quotes_value'(chars).
'$double_quotes_value'(atom).

% The data, not the module: a module made in a space that had no room
% left for its data gets its data on the next read.
'$reader_ready' :- '$get_module_data'('$reader', double_quotes, _), !.
'$reader_ready' :-
    '$make_lightweight_module'('$reader', _, 4),
    '$init_module_data'('$reader', _, [double_quotes(codes), read_mode(codes)]).

% The slot read_mode holds what read/1,2 need to know, in one look-up:
% the double_quotes flag's value while reads can skip the checks for
% binary streams and for the flag char_conversion; checks(Value) once a
% binary stream was opened or the flag set on (from then on).
'$reader_checks' :-
    '$double_quotes'(DQ),
    '$set_module_data'('$reader', read_mode, checks(DQ)).

% --- Streams and options ---------------------------------------------------------

'$read_from'(S, T, Opts, Pred) :-
    '$reading_stream'(S, Pred, Stream),
    '$read_on'(Stream, T, Opts, Pred).

% Stream: the stream term of the input stream that S names.
'$reading_stream'(S, Pred, _) :- var(S), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$reading_stream'(S, _, Stream) :- '$input'(Old, S), !, '$input'(Stream, Old).
'$reading_stream'(S, Pred, _) :- \+ '$stream_or_alias'(S), !,
    throw(error(domain_error(stream_or_alias, S), context(Pred, 1))).
'$reading_stream'(S, Pred, _) :-
    '$cerror'(Pred, 1, S).

'$stream_or_alias'(S) :- atom(S).
'$stream_or_alias'('$stream'(_)).

'$read_current'(T, Opts, Pred) :-
    '$input'(S, S),
    '$read_on'(S, T, Opts, Pred).

% read/1,2: nearly every read is one call of the native reader, which
% takes S as it comes. It gives retry, having read nothing, for anything
% but an input stream that is not at its end; those reads take the
% general path, with its errors and the stream's eof_action. S is
% resolved to its stream term again only for a clause the native parser
% could not read (a syntax error names the stream).
'$read_plain'(S, T, Pred) :-
    '$reader_slot'(read_mode, Mode),
    '$read_plain_in'(Mode, S, T, Pred).

'$read_plain_in'(checks(_), S, T, Pred) :- !, '$read_checked'(S, T, Pred).
'$read_plain_in'(DQ, S, T, Pred) :-
    '$read_clause_term'(S, -3, none, DQ, Tokens, End, Lines),
    '$read_plain_end'(End, S, Tokens, Lines, Pred, T).

'$read_checked'(S, T, Pred) :-
    '$read_text_stream'(S, Pred),
    \+ '$flag_slot'(char_conversion, on),
    !,
    '$double_quotes'(DQ),
    '$read_plain_in'(DQ, S, T, Pred).
'$read_checked'(S, T, Pred) :- '$read_from'(S, T, [], Pred).

'$read_plain_end'(term(T0, _), _, _, _, _, T) :- !, T = T0.
'$read_plain_end'(retry, S, _, _, Pred, T) :- !, '$read_from'(S, T, [], Pred).
'$read_plain_end'(End, S, Tokens, Lines, Pred, T) :-
    '$reading_stream'(S, Pred, Stream),
    '$syntax'(SE, SE),
    '$clause_term'(End, Tokens, Stream, Lines, SE-Pred, T0, _),
    T = T0.

% No options (read/1,2): nothing to check before the read or answer after.
'$read_on'(S, T, Opts, Pred) :- Opts == [], !,
    '$read_text_stream'(S, Pred),
    '$syntax'(SE, SE),
    '$read_clause'(S, SE, none, Pred, T0, _, _),
    T = T0.
'$read_on'(S, T, Opts, Pred) :-
    '$read_options'(Opts, Pred, Wanted, SyntaxErrors),
    '$read_text_stream'(S, Pred),
    '$read_clause'(S, SyntaxErrors, none, Pred, T0, Vars, _),
    '$read_answers'(Wanted, T0, Vars),
    T = T0.

% Terms are read from text streams only. Most reads are from streams
% opened with the default settings (no entry in the stream table), where
% the answer needs no look at the stream; a name that is no input stream
% is left to the read, which raises its error.
'$read_text_stream'(_, _) :- '$info_count'(0), !.
'$read_text_stream'(S, Pred) :-
    '$input'(Old, S),
    !,
    '$input'(Stream, Old),
    (   '$stream_type'(Stream, binary)
    ->  throw(error(permission_error(input, binary_stream, S), context(Pred, 1)))
    ;   true
    ).
'$read_text_stream'(_, _).

% Wanted: the options to answer, checked before anything is read.
'$read_options'(Opts, Pred, Wanted, SyntaxErrors) :-
    '$read_option_list'(Opts, Opts, Pred, Wanted, SE),
    '$syntax_errors_default'(SE, SyntaxErrors).

'$syntax_errors_default'(SE, SE) :- nonvar(SE), !.
'$syntax_errors_default'(_, SE) :- '$syntax'(SE, SE).

'$read_option_list'(L, _, Pred, _, _) :- var(L), !,
    '$read_options_error'(instantiation_error, Pred).
'$read_option_list'([], _, _, [], _) :- !.
'$read_option_list'([O|Os], All, Pred, Wanted, SE) :- !,
    '$read_option'(O, Pred, Wanted, Wanted1, SE),
    '$read_option_list'(Os, All, Pred, Wanted1, SE).
'$read_option_list'(_, All, Pred, _, _) :-
    '$read_options_error'(type_error(list, All), Pred).

'$read_option'(O, Pred, _, _, _) :- var(O), !,
    '$read_options_error'(instantiation_error, Pred).
'$read_option'(variables(V), _, [variables(V)|W], W, _) :- !.
'$read_option'(variable_names(V), _, [variable_names(V)|W], W, _) :- !.
'$read_option'(singletons(V), _, [singletons(V)|W], W, _) :- !.
'$read_option'(syntax_errors(E), _, W, W, SE) :-
    atom(E),
    '$syntax_errors_value'(E),
    !,
    '$first_setting'(SE, E).
'$read_option'(O, Pred, _, _, _) :-
    '$read_options_error'(domain_error(read_option, O), Pred).

% The options are the last argument of read_term/2,3.
'$read_options_error'(Formal, Pred) :-
    Pred = _/Arg,
    throw(error(Formal, context(Pred, Arg))).

'$syntax_errors_value'(error).
'$syntax_errors_value'(fail).
'$syntax_errors_value'(quiet).
'$syntax_errors_value'(dec10).

% The first syntax_errors option counts.
'$first_setting'(SE, E) :- var(SE), !, SE = E.
'$first_setting'(_, _).

'$read_answers'([], _, _).
'$read_answers'([A|As], T, Vars) :-
    '$read_answer'(A, T, Vars),
    '$read_answers'(As, T, Vars).

'$read_answer'(variables(V), T, _) :- '$term_variables'(T, V).
'$read_answer'(variable_names(V), _, Vars) :- '$variable_names'(Vars, V).
'$read_answer'(singletons(V), _, Vars) :- '$singletons'(Vars, V).

'$variable_names'([], []).
'$variable_names'([v(_, Cs, V, _)|Vs], [N=V|Ns]) :-
    '$atom_chars'(N, Cs),
    '$variable_names'(Vs, Ns).

'$singletons'([], []).
'$singletons'([v(_, _, _, Seen)|Vs], Ns) :- nonvar(Seen), !,
    '$singletons'(Vs, Ns).
'$singletons'([v(_, Cs, V, _)|Vs], [N=V|Ns]) :-
    '$atom_chars'(N, Cs),
    '$singletons'(Vs, Ns).

% --- One clause --------------------------------------------------------------------

% Vars is the closed list of the clause's named variables; Line the line
% of the clause's first token.
'$read_clause'(S, SyntaxErrors, T, Vars, Line) :-
    '$read_clause'(S, SyntaxErrors, none, read_term/3, T, Vars, Line).

% Limit: none, or the most characters the clause may have; a longer one is
% skipped to its end and refused with
% error(resource_error(clause_size), clause(Line, Size)) before it is
% parsed, so that its tokens never fill the stacks.
% The native parser reads nearly every clause; the tokens of any other
% (a syntax error among them) come to the Prolog parser below. Pred is
% the read built-in that errors name.
'$read_clause'(S, SyntaxErrors, Limit, Pred, T, Vars, Line) :-
    '$flag_slot'(char_conversion, on),
    \+ '$eof'(S),
    !,
    '$read_converted'(S, SyntaxErrors, Limit, Pred, T, Vars, Line).
'$read_clause'(S, SyntaxErrors, Limit, Pred, T, Vars, Line) :-
    '$read_as_written'(S, SyntaxErrors, Limit, Pred, T, Vars, Line).

'$read_as_written'(S, SyntaxErrors, Limit, Pred, T, Vars, Line) :-
    '$read_first_code'(S, Pred, C),
    '$double_quotes'(DQ),
    '$read_clause_term'(S, C, Limit, DQ, Tokens, End, Lines),
    Lines = [_-Line|_],
    '$clause_term'(End, Tokens, S, Lines, SyntaxErrors-Pred, T, Vars).

% With the flag char_conversion on, the clause's text is taken first and
% its characters outside quotes converted (char_conversion/2); the
% converted text is read, its lines counted on from where S stood.
'$read_converted'(S, SyntaxErrors, Limit, Pred, T, Vars, Line) :-
    '$stream_count'(S, _, L0, _),
    '$read_clause_text'(S, true, Codes, _),
    atom_codes(Text, Codes),
    '$memory_input_open'([Text], M),
    catch('$read_as_written'(M, SyntaxErrors, Limit, Pred, T0, Vars0, Line0), Ball, true),
    close(M),
    (   var(Ball) -> true
    ;   '$read_converted_error'(Ball, S, L0, Ball1), throw(Ball1)
    ),
    T = T0, Vars = Vars0,
    Line is Line0 + L0.

'$read_converted_error'(error(syntax_error(Msg), stream(_, L, Near)), S, L0,
                        error(syntax_error(Msg), stream(S, L1, Near))) :- !,
    L1 is L + L0.
'$read_converted_error'(error(syntax_error(Msg), token(_, L, Near, _)), S, L0,
                        error(syntax_error(Msg), stream(S, L1, Near))) :- !,
    L1 is L + L0.
'$read_converted_error'(Ball, _, _, Ball).

% At the end of the stream the first character is read here, where the
% stream's eof_action applies; anywhere else the native reads it (-2).
'$read_first_code'(S, Pred, C) :- '$eof'(S), !, '$read_code'(S, S, Pred, C).
'$read_first_code'(_, _, -2).

% '$read_clause_line'(+S, +Limit, -T, -Vars, -Line): a clause from stream S
% for the loader, which reports syntax errors and clauses beyond Limit
% characters itself: they are thrown. A syntax error among the tokens
% comes as error(syntax_error(Msg), token(S, Line, Near, Column)), the
% line and column where the offending token starts, as the read found
% them.
'$read_clause_line'(S, Limit, T, Vars, Line) :-
    '$read_clause'(S, located, Limit, read_term/3, T, Vars, Line).

'$clause_term'(term(T0, Vars0), _, _, _, _, T, Vars) :-
    T = T0,
    Vars = Vars0.
'$clause_term'(end, Tokens, S, Lines, SE, T, Vars) :-
    Ctx = ctx(Vars, _),
    catch('$parse_clause'(Tokens, Ctx, T0), '$syntax'(Msg, Rest),
          ( '$error_token_line'(Tokens, Rest, Lines, ELine),
            '$syntax_error_located'(SE, Tokens, Rest, Lines, S, ELine, Msg),
            '$syntax_error'(SE, S, ELine, Msg, Rest, T0, Vars) )),
    '$close_vars'(Vars),
    T = T0.
'$clause_term'(eof(Status), Tokens, S, [_-Line|_], SE, T, Vars) :-
    '$clause_at_eof'(Tokens, Status, S, Line, SE, T, Vars).
'$clause_term'(too_large(Size), _, _, [_-Line|_], _, _, _) :-
    throw(error(resource_error(clause_size), clause(Line, Size))).

% Nothing but layout and comments before the end of the file.
'$clause_at_eof'([], 255, S, _, _, end_of_file, []) :- !, '$stream_end_met'(S).
'$clause_at_eof'([], 254, S, _, _, end_of_file, []) :- !, '$stream_end_met'(S).
'$clause_at_eof'(_, Status, S, Line, SE, T, Vars) :-
    '$eof_message'(Status, Msg),
    '$syntax_error'(SE, S, Line, Msg, [], T, Vars).

'$eof_message'(255, 'end of file in clause').
'$eof_message'(254, 'end of file in clause').
'$eof_message'(253, 'end of file in block comment').
'$eof_message'(252, 'end of file in quoted atom').
'$eof_message'(251, 'end of file in string').
'$eof_message'(250, 'end of file after 0''').

'$close_vars'([]) :- !.
'$close_vars'([_|Vs]) :- '$close_vars'(Vs).

% --- Syntax errors ------------------------------------------------------------------

% The line of the offending token, the first of Rest (or the end token):
% the last of the Index-Line pairs at or before its place.
'$error_token_line'(Tokens, Rest, [I0-L0|Lines], ELine) :-
    length(Tokens, N0), length(Rest, N1),
    K is N0 - N1,
    '$token_line'(Lines, K, I0-L0, ELine).

'$token_line'([I-L|Lines], K, _, ELine) :- I =< K, !,
    '$token_line'(Lines, K, I-L, ELine).
'$token_line'(_, _, _-L, L).

% Lines ends with places(Ps), the Line-Column of each token and of the
% end.
'$syntax_error_located'(located-_, Tokens, Rest, Lines, S, Line0, Msg) :- !,
    length(Tokens, N0), length(Rest, N1),
    K is N0 - N1,
    '$error_token'(Rest, Near),
    (   '$token_places'(Lines, Ps), '$token_place_at'(K, Ps, Line-Column) -> true
    ;   Line = Line0, Column = 1
    ),
    throw(error(syntax_error(Msg), token(S, Line, Near, Column))).
'$syntax_error_located'(_, _, _, _, _, _, _).

'$token_places'([places(Ps)|_], Ps) :- !.
'$token_places'([_|Ls], Ps) :- '$token_places'(Ls, Ps).

'$token_place_at'(0, [P|_], P) :- !.
'$token_place_at'(K, [_|Ps], P) :- K1 is K - 1, '$token_place_at'(K1, Ps, P).

% How: SyntaxErrors-Pred, the syntax_errors setting and the read built-in;
% located stands for error where the tokens' places are not known.
'$syntax_error'(located-P, S, Line, Msg, Rest, T, Vars) :- !,
    '$syntax_error'(error-P, S, Line, Msg, Rest, T, Vars).
'$syntax_error'(error-_, S, Line, Msg, Rest, _, _) :-
    '$error_token'(Rest, Near),
    throw(error(syntax_error(Msg), stream(S, Line, Near))).
'$syntax_error'(fail-_, _, _, _, _, _, _) :- fail.
'$syntax_error'(quiet-_, _, _, _, _, _, _) :- fail.
'$syntax_error'(dec10-Pred, S, Line, Msg, Rest, T, Vars) :-
    '$error_token'(Rest, Near),
    '$report_syntax_error'(S, Line, Msg, Near),
    '$read_clause'(S, dec10, none, Pred, T, Vars, _).

'$report_syntax_error'(S, Line, Msg, Near) :-
    '$display'(user_error, '! Syntax error: '),
    '$display'(user_error, Msg),
    '$display'(user_error, ', line '),
    '$display'(user_error, Line),
    '$display'(user_error, ' of '),
    writeq(user_error, S),
    '$display'(user_error, ', near '),
    writeq(user_error, Near),
    nl(user_error).

% The offending token as the text showed it.
'$error_token'([], end_of_clause).
% A bad token is named by its message already: the text near it is the
% token after it.
'$error_token'([syntax_error(_)|Rest], Near) :- !, '$error_token'(Rest, Near).
'$error_token'([T|_], Near) :- '$token_text'(T, Near).

'$token_text'(atom(A), A) :- !.
'$token_text'(number(N), N) :- !.
'$token_text'(neg(N), M) :- !, '$negate'(N, M).
'$token_text'(string(Cs), S) :- !, '$atom_chars'(S, Cs).
'$token_text'(var(_, Cs, _), N) :- !, '$atom_chars'(N, Cs).
'$token_text'(' (', '(') :- !.
'$token_text'(P, P).

'$negate'(N, M) :- number(N), !, M is -N.
'$negate'(N, M) :- atom(N), !, atom_concat(-, N, M).
'$negate'(N, N).

% --- The parser -----------------------------------------------------------------------

'$parse_clause'(Tokens, Ctx, T) :-
    '$ops_ready',
    '$bad_tokens'(Tokens),
    Ctx = ctx(Vars, _),
    '$token_vars'(Tokens, Vars),
    '$parse'(Tokens, 1200, Ctx, T, Rest),
    '$parse_done'(Rest).

% The tokens var(Hash, Name, V) of each name but "_" sorted together by
% the name (keysort keeps their order), their Vs unified, and the names in
% the order of their first tokens.
'$token_vars'(Tokens, Vars) :-
    '$token_var_keys'(Tokens, 0, Keyed0),
    keysort(Keyed0, Keyed),
    '$token_var_groups'(Keyed, Firsts0),
    keysort(Firsts0, Firsts),
    '$token_var_list'(Firsts, Vars).

'$token_var_keys'([], _, []).
'$token_var_keys'([T|Ts], I, Ks) :-
    (   T = var(H, Cs, V), Cs \== [0'_] -> Ks = [k(H, Cs)-(I-V)|Ks1] ; Ks = Ks1 ),
    I1 is I + 1,
    '$token_var_keys'(Ts, I1, Ks1).

'$token_var_groups'([], []).
'$token_var_groups'([K-(I-V)|Ks], [I-v(H, Cs, V, Seen)|Fs]) :-
    K = k(H, Cs),
    '$token_var_same'(Ks, K, V, Seen, Rest),
    '$token_var_groups'(Rest, Fs).

'$token_var_same'([K0-(_-V0)|Ks], K, V, Seen, Rest) :- K0 == K, !,
    V0 = V,
    Seen = m,
    '$token_var_same'(Ks, K, V, Seen, Rest).
'$token_var_same'(Ks, _, _, _, Ks).

'$token_var_list'([], []).
'$token_var_list'([_-Var|Fs], [Var|Vars]) :- '$token_var_list'(Fs, Vars).

% Text that is no token is the clause's syntax error, wherever it stands.
'$bad_tokens'([]).
'$bad_tokens'([syntax_error(Msg)|S]) :- !, throw('$syntax'(Msg, [syntax_error(Msg)|S])).
'$bad_tokens'([_|S]) :- '$bad_tokens'(S).

'$parse_done'([]) :- !.
'$parse_done'(Rest) :- throw('$syntax'('operator expected', Rest)).

'$parse'([Tok|S0], Max, Ctx, T, S) :-
    '$primary'(Tok, S0, Max, Ctx, T0, P0, S1),
    '$infix'(S1, Max, Ctx, T0, P0, T, S).
'$parse'([], _, _, _, _) :-
    throw('$syntax'('unexpected end of clause', [])).

'$primary'(atom(A), S0, Max, Ctx, T, P, S) :- !,
    '$primary_atom'(S0, A, Max, Ctx, T, P, S).
'$primary'(number(N), S0, _, _, N, 0, S0) :- number(N), !.
'$primary'(number(N), S0, _, _, _, _, _) :-
    throw('$syntax'('illegal number', [number(N)|S0])).
'$primary'(neg(N), S0, _, _, T, 0, S0) :- number(N), !, T is -N.
'$primary'(neg(N), S0, _, _, _, _, _) :-
    throw('$syntax'('illegal number', [neg(N)|S0])).
% The tokens of a named variable hold the same variable ('$token_vars'/2).
'$primary'(var(_, _, V), S0, _, _, V, 0, S0) :- !.
'$primary'(string(Cs), S0, _, Ctx, T, 0, S0) :- !,
    '$string'(Ctx, Cs, T).
'$primary'(' (', S0, _, Ctx, T, 0, S) :- !,
    '$parse'(S0, 1200, Ctx, T, S1),
    '$expect'(S1, ')', S).
'$primary'('(', S0, _, Ctx, T, 0, S) :- !,
    '$parse'(S0, 1200, Ctx, T, S1),
    '$expect'(S1, ')', S).
'$primary'('[', [']'|S0], Max, Ctx, T, P, S) :- !,
    '$primary_atom'(S0, [], Max, Ctx, T, P, S).
'$primary'('[', S0, _, Ctx, [H|L], 0, S) :- !,
    '$list_element'(S0, Ctx, H, S1),
    '$list_rest'(S1, Ctx, L, S).
'$primary'('{', ['}'|S0], Max, Ctx, T, P, S) :- !,
    '$primary_atom'(S0, '{}', Max, Ctx, T, P, S).
'$primary'('{', S0, _, Ctx, '{}'(T), 0, S) :- !,
    '$parse'(S0, 1200, Ctx, T, S1),
    '$expect'(S1, '}', S).
'$primary'(Tok, S0, _, _, _, _, _) :-
    throw('$syntax'('expression expected', [Tok|S0])).

'$expect'([Tok|S], Tok, S) :- !.
'$expect'(S, Tok, _) :-
    '$expected_message'(Tok, Msg),
    throw('$syntax'(Msg, S)).

'$expected_message'(')', ') expected').
'$expected_message'('}', '} expected').

'$list_rest'([','|S0], Ctx, [H|L], S) :- !,
    '$list_element'(S0, Ctx, H, S1),
    '$list_rest'(S1, Ctx, L, S).
'$list_rest'(['|'|S0], Ctx, L, S) :- !,
    '$parse'(S0, 999, Ctx, L, S1),
    '$list_end'(S1, S).
'$list_rest'(S0, _, [], S) :-
    '$list_end'(S0, S).

'$list_element'([Tok|S0], Ctx, H, S) :- '$operand'(Tok, S0, list, Ctx, H, S).
'$list_element'([], _, _, _) :-
    throw('$syntax'('unexpected end of clause', [])).

'$list_end'([']'|S], S) :- !.
'$list_end'(S, _) :- throw('$syntax'(', | or ] expected', S)).

'$args'([Tok|S0], Ctx, [A|As], S) :-
    '$operand'(Tok, S0, args, Ctx, A, S1),
    '$args_rest'(S1, Ctx, As, S).
'$args'([], _, _, _) :-
    throw('$syntax'('unexpected end of clause', [])).

% An argument (Where args) or a list element (Where list) of priority
% 999: a number, variable, atom or string right before the token that
% ends it is taken at once, without the operator parser.
'$operand'(number(N), [Sep|S], W, _, N, [Sep|S]) :- number(N), '$operand_end'(Sep, W), !.
'$operand'(var(_, _, V), [Sep|S], W, _, V, [Sep|S]) :- '$operand_end'(Sep, W), !.
'$operand'(atom(A), [Sep|S], W, _, A, [Sep|S]) :- '$operand_end'(Sep, W), !.
'$operand'(neg(N), [Sep|S], W, _, T, [Sep|S]) :- number(N), '$operand_end'(Sep, W), !, T is -N.
'$operand'(string(Cs), [Sep|S], W, Ctx, T, [Sep|S]) :- '$operand_end'(Sep, W), !,
    '$string'(Ctx, Cs, T).
'$operand'(Tok, S0, _, Ctx, T, S) :- '$parse'([Tok|S0], 999, Ctx, T, S).

'$operand_end'(',', _).
'$operand_end'(')', args).
'$operand_end'('|', list).
'$operand_end'(']', list).

'$args_rest'([','|S0], Ctx, As, S) :- !,
    '$args'(S0, Ctx, As, S).
'$args_rest'([')'|S], _, [], S) :- !.
'$args_rest'(S, _, _, _) :- throw('$syntax'(', or ) expected', S)).

% An atom where a term starts: a compound term in functional notation, a
% prefix operator and its operand, or the atom alone.
% The token after the atom decides: the common closing tokens and
% separators need no look at the operator table.
'$primary_atom'([], A, _, _, A, 0, []).
'$primary_atom'([Tok|S0], A, Max, Ctx, T, P, S) :-
    '$atom_then'(Tok, S0, A, Max, Ctx, T, P, S).

'$atom_then'('(', S0, A, _, Ctx, T, 0, S) :- !,
    '$args'(S0, Ctx, Args, S),
    T =.. [A|Args].
'$atom_then'(',', S0, A, _, _, A, 0, [','|S0]) :- !.
'$atom_then'(')', S0, A, _, _, A, 0, [')'|S0]) :- !.
'$atom_then'(']', S0, A, _, _, A, 0, [']'|S0]) :- !.
'$atom_then'('}', S0, A, _, _, A, 0, ['}'|S0]) :- !.
'$atom_then'('|', S0, A, _, _, A, 0, ['|'|S0]) :- !.
'$atom_then'(Tok, S0, A, Max, Ctx, T, P, S) :-
    '$op_class'(A, 0, OP, Type),
    \+ '$operand_absent'(Tok, S0),
    '$prefix_operand'(Type, OP, Max, ArgMax, P),
    !,
    '$parse'([Tok|S0], ArgMax, Ctx, Arg, S),
    T =.. [A, Arg].
'$atom_then'(Tok, S0, A, _, _, A, 0, [Tok|S0]).

% A prefix operator is an atom when no operand can follow it: before a
% closing bracket, a separator, the end (all taken by '$atom_then'/8), or
% an infix or postfix operator that is not also a prefix operator.
'$operand_absent'(atom(B), S) :-
    \+ S = ['('|_],
    '$infix_or_postfix'(B),
    \+ '$op_class'(B, 0, _, _).

'$infix_or_postfix'(B) :- '$op_class'(B, 1, _, _), !.
'$infix_or_postfix'(B) :- '$op_class'(B, 2, _, _).

% The operand's priority, and the term's. A prefix operator above the
% priority its place allows is an atom there (and an operand after it a
% syntax error): X = \+ a does not read.
'$prefix_operand'(fy, OP, Max, ArgMax, P) :- OP =< Max, !, ArgMax = OP, P = OP.
'$prefix_operand'(fx, OP, Max, ArgMax, P) :- OP =< Max, !, ArgMax is OP - 1, P = OP.

% After a term of priority P0: infix and postfix operators while they
% fit. The closing tokens, and a comma where the priority leaves no room
% for it, end the term at once.
'$infix'([], _, _, T, _, T, []).
'$infix'([Tok|S0], Max, Ctx, Left, P0, T, S) :-
    '$infix_token'(Tok, S0, Max, Ctx, Left, P0, T, S).

'$infix_token'(')', S0, _, _, T, _, T, [')'|S0]) :- !.
'$infix_token'(']', S0, _, _, T, _, T, [']'|S0]) :- !.
'$infix_token'('}', S0, _, _, T, _, T, ['}'|S0]) :- !.
'$infix_token'(',', S0, Max, _, T, _, T, [','|S0]) :- Max < 1000, !.
'$infix_token'(Tok, S0, Max, Ctx, Left, P0, T, S) :-
    '$infix_step'(Tok, S0, Max, Ctx, Left, P0, T1, P1, S1),
    !,
    '$infix'(S1, Max, Ctx, T1, P1, T, S).
'$infix_token'(Tok, S0, _, _, T, _, T, [Tok|S0]).

'$infix_step'(atom(A), S0, Max, Ctx, Left, P0, T, OP, S) :-
    '$op_class'(A, 1, OP, Type),
    !,
    OP =< Max,
    '$infix_arg_priorities'(Type, OP, LeftMax, RightMax),
    P0 =< LeftMax,
    '$parse'(S0, RightMax, Ctx, Right, S),
    T =.. [A, Left, Right].
'$infix_step'(atom(A), S0, Max, _, Left, P0, T, OP, S0) :-
    '$op_class'(A, 2, OP, Type),
    OP =< Max,
    '$postfix_arg_priority'(Type, OP, LeftMax),
    P0 =< LeftMax,
    T =.. [A, Left].
'$infix_step'(neg(N), S0, Max, Ctx, Left, P0, T, P, S) :-
    '$infix_step'(atom(-), [number(N)|S0], Max, Ctx, Left, P0, T, P, S).
'$infix_step'(',', S0, Max, Ctx, Left, P0, (Left, Right), 1000, S) :-
    Max >= 1000,
    P0 =< 999,
    '$parse'(S0, 1000, Ctx, Right, S).
'$infix_step'('|', S0, Max, Ctx, Left, P0, T, P, S) :-
    '$bar_op'(P, Type, Name),
    P =< Max,
    '$infix_arg_priorities'(Type, P, LeftMax, RightMax),
    P0 =< LeftMax,
    '$parse'(S0, RightMax, Ctx, Right, S),
    T =.. [Name, Left, Right].

% A bar between terms is the infix operator '|' when one is defined, and
% a disjunction otherwise.
'$bar_op'(P, Type, '|') :- '$op_class'('|', 1, P, Type), !.
'$bar_op'(1100, xfy, ;).


% --- Strings -------------------------------------------------------------------------

'$string'(ctx(_, DQ), Cs, T) :-
    '$quotes_flag'(DQ),
    '$string_as'(DQ, Cs, T).

'$quotes_flag'(DQ) :- nonvar(DQ), !.
'$quotes_flag'(DQ) :- '$double_quotes'(DQ).

'$string_as'(codes, Cs, Cs).
'$string_as'(chars, Cs, Chars) :- '$code_chars'(Cs, Chars).
'$string_as'(atom, Cs, A) :- '$atom_chars'(A, Cs).

'$code_chars'([], []).
'$code_chars'([C|Cs], [Ch|Chs]) :-
    '$atom_chars'(Ch, [C]),
    '$code_chars'(Cs, Chs).
