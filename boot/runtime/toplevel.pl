% The interactive top level: the loop that reads a query from user_input,
% runs it and shows its answers; break levels, abort/0 and the menu that
% Ctrl-C brings up while a query runs.
%
% The loop is driven by failure, so that each query's bindings and heap are
% gone when the next prompt shows. It ends only through halt/1 (at the end
% of the input too): abort/0 and a fatal error restart the engine inside
% whatever run was going on, even the nested one of a read that Ctrl-C
% interrupted, so there is no caller to return to.
%
% Prompts. The engine writes the prompt atom at the start of every line
% that it reads from an interactive user_input, and never elsewhere: the
% prompt shows at a terminal and not through a pipe. The top level makes
% it "?- " ("[N] ?- " in break level N) until the first character of a
% query has come, then "|    " for the lines that continue the query, and
% the empty atom while it reads an answer to its own questions (which it
% writes itself).
%
% Answers. Each answer shows the bindings of the query's variables, one
% line per binding:
%   X = f(Y),
%   Z = Y.
% Variables whose values are identical are shown once, in one line
% (X = Y, Y = f(a)), and a variable that is still unbound and shared with
% no other is not shown at all; in the values, an unbound variable is
% named after the last query variable it is the value of, a variable that
% the query does not name is _ when it occurs once and _A, _B, ... when it
% occurs more often. Names that begin with an underscore are not shown.
% Values are written quoted, with operators, through portray/1 when the
% program defines it, bracketed where they would not read back as the
% right operand of =. When more answers may follow, the top level asks:
% ";", "n" or a space (each followed by Return) for the next one, Return
% alone to stop.

'$toplevel' :-
    '$bb_put'(prolog, '$toplevel_running', true),
    '$typein_module'(_, user),
    '$enable_abort',
    '$toplevel_init_file',
    '$toplevel_banner',
    '$toplevel_loop'(0).

% Once, at the start, for a user at a terminal: the system's name and
% version, and how to leave.
'$toplevel_banner' :-
    '$user_terminal',
    !,
    '$version_flag'(Version),
    write(user_error, Version),
    nl(user_error),
    write(user_error, 'Type halt. or the end of the input (Ctrl-D) to leave.'),
    nl(user_error),
    nl(user_error).
'$toplevel_banner'.

% Whether boot/0 started the top level (the flag outlives engine resets).
'$toplevel_running' :- '$bb_get'(prolog, '$toplevel_running', true).

% After abort/0 or a fatal error: the engine was reset (break level 0,
% standard streams current again); the top level starts afresh.
'$toplevel_restart'(abort) :- !,
    '$toplevel_note'('{Execution aborted}'),
    '$toplevel_again'.
'$toplevel_restart'(_) :-
    (   '$cerror_data'(-1, 'Memory allocation failed')
    ->  '$print_uncaught'(error(resource_error(memory), _))
    ;   true
    ),
    '$toplevel_again'.

'$toplevel_again' :-
    '$enable_abort',
    '$toplevel_loop'(0).

abort :- '$reboot'(abort).

% --- The init file -------------------------------------------------------------------

% ~/.tolvanerc is consulted when it exists, unless -f was given. Its errors
% are reported and the top level starts anyway.
'$toplevel_init_file' :-
    '$read_init',
    catch('$find_file'('~/.tolvanerc', '', true, File, _), _, fail),
    !,
    catch('$toplevel_consult'(File), Ball, '$print_uncaught'(Ball)).
'$toplevel_init_file'.

% consult/1 when the library has it.
'$toplevel_consult'(Files) :-
    '$predicate_property'(consult(_), _, _, prolog, _),
    !,
    prolog:consult(Files).
'$toplevel_consult'(_) :-
    print_message(error, format('consulting files is not available', [])),
    fail.

% --- The loop --------------------------------------------------------------------------

'$toplevel_loop'(Level) :-
    repeat,
    '$toplevel_cycle'(Level, Done),
    Done == true,
    !.

% One query: read, run, answer. Done is true at the end of the input (and
% past it: a pipe that ended while the top level asked for more answers).
% Between queries at level 0 no program code runs, so the code that
% re-consulting or abolishing replaced can be freed; a break level may
% still have an interrupted query's code below it.
'$toplevel_cycle'(Level, Done) :-
    (   Level =:= 0 -> '$empty_gcdef_bin' ; true ),
    catch('$toplevel_read'(Level, Query, Names), Ball, true),
    (   Ball == '$toplevel_error_shown'
    ->  Done = false
    ;   nonvar(Ball), Ball \= error(permission_error(input, past_end_of_stream, _), _)
    ->  '$print_uncaught'(Ball),
        Done = false
    ;   ( nonvar(Ball) ; Query == end_of_file )
    ->  '$toplevel_end_of_input'(Level),
        Done = true
    ;   '$toplevel_run'(Query, Names),
        Done = false
    ).

'$toplevel_end_of_input'(0) :- !,
    '$toplevel_fresh_line',
    halt(0).
'$toplevel_end_of_input'(_) :- '$toplevel_fresh_line'.

% A newline unless the output stands at the start of a line: after what a
% query wrote, and after the prompt that an end of input leaves behind at a
% terminal.
'$toplevel_fresh_line' :-
    '$stream_count'(user_output, _, _, Column),
    (   Column > 0 -> nl(user_output) ; true ),
    flush_output(user_output).

'$toplevel_read'(Level, Query, Names) :-
    '$toplevel_prompt'(Level, Prompt),
    '$prompt'(Old, Prompt),
    catch('$toplevel_read_query'(Query, Names), Ball, true),
    '$prompt'(_, Old),
    (   var(Ball) -> true ; throw(Ball) ).

% While the debugger is on the prompt says so: the next query is traced.
'$toplevel_prompt'(Level, Prompt) :-
    '$toplevel_level_prompt'(Level, Prompt0),
    '$debugger_global'(Mode, Mode),
    (   Mode == off -> Prompt = Prompt0
    ;   atom_concat('[', Mode, M1),
        atom_concat(M1, '] ', M2),
        atom_concat(M2, Prompt0, Prompt)
    ).

'$toplevel_level_prompt'(0, '?- ') :- !.
'$toplevel_level_prompt'(Level, Prompt) :-
    number_codes(Level, Ds),
    atom_codes(N, Ds),
    atom_concat('[', N, P1),
    atom_concat(P1, '] ?- ', Prompt).

% Blank lines keep the first prompt; the query's first character changes
% it. The query's text is read first and parsed afterwards, so that a
% syntax error can show the line and the place where it was found.
'$toplevel_read_query'(Query, Names) :-
    '$toplevel_skip_layout'(C),
    (   C == end_of_file
    ->  Query = end_of_file, Names = []
    ;   '$prompt'(_, '|    '),
        '$flag_value'(char_conversion, CC),
        (   CC == on -> Convert = true ; Convert = false ),
        '$read_clause_text'(user_input, Convert, Codes, _),
        '$toplevel_parse'(Codes, Query, Names)
    ).

% The text is read from its characters, each a one-character atom, which
% always exists: a query makes no atom of its text, so that it can be read
% and run while the atom table is full.
% A NUL left outside quotes has no character atom; it is the reader's
% illegal character, shown where it stands.
'$toplevel_parse'(Codes, _, _) :-
    '$toplevel_nul_place'(Codes, 1, 1, Line, Column),
    !,
    '$toplevel_syntax_shown'(Codes, 'illegal character', Line, Column).
'$toplevel_parse'(Codes, Query, Names) :-
    '$toplevel_chars'(Codes, Text),
    '$memory_input_open'(Text, S),
    catch('$toplevel_parse_tokens'(S, Query, Names), Ball, true),
    close(S),
    (   var(Ball) -> true
    ;   Ball = '$toplevel_syntax'(Msg, K)
    ->  '$toplevel_syntax_error'(Codes, Text, Msg, K)
    ;   throw(Ball)
    ).

'$toplevel_nul_place'([0|_], Line, Column, Line, Column) :- !.
'$toplevel_nul_place'([0'\n|Cs], L0, _, Line, Column) :- !,
    L1 is L0 + 1,
    '$toplevel_nul_place'(Cs, L1, 1, Line, Column).
'$toplevel_nul_place'([_|Cs], L, C0, Line, Column) :-
    C1 is C0 + 1,
    '$toplevel_nul_place'(Cs, L, C1, Line, Column).

'$toplevel_chars'([], []).
'$toplevel_chars'([C|Cs], [A|As]) :- char_code(A, C), '$toplevel_chars'(Cs, As).

'$toplevel_parse_tokens'(S, Query, Names) :-
    '$double_quotes'(DQ),
    '$read_clause_term'(S, -2, none, DQ, Tokens, End, _),
    '$toplevel_parse_end'(End, Tokens, Query, Vars),
    '$variable_names'(Vars, Names).

'$toplevel_parse_end'(term(T, Vars0), _, T, Vars0).
'$toplevel_parse_end'(end, Tokens, T, Vars) :-
    catch('$parse_clause'(Tokens, ctx(Vars, _), T), '$syntax'(Msg, Rest),
          ( length(Tokens, N0), length(Rest, N1),
            K is N0 - N1,
            throw('$toplevel_syntax'(Msg, K)) )),
    '$close_vars'(Vars).
'$toplevel_parse_end'(eof(_), [], end_of_file, []) :- !.
'$toplevel_parse_end'(eof(Status), Tokens, _, _) :-
    '$eof_message'(Status, Msg),
    length(Tokens, K),
    throw('$toplevel_syntax'(Msg, K)).

% The message, then the query's line with a mark under the offending token.
'$toplevel_syntax_error'(Codes, Text, Msg, K) :-
    '$memory_input_open'(Text, S),
    catch('$token_place'(S, K, Line, Column), _, ( Line = 1, Column = 1 )),
    close(S),
    '$toplevel_syntax_shown'(Codes, Msg, Line, Column).

'$toplevel_syntax_shown'(Codes, Msg, Line, Column) :-
    '$print_uncaught'(error(syntax_error(Msg), _)),
    '$toplevel_text_line'(Codes, Line, LineCodes),
    '$toplevel_put_codes'(LineCodes),
    nl(user_error),
    Blanks is Column - 1,
    '$toplevel_blanks'(LineCodes, Blanks),
    write(user_error, ^),
    nl(user_error),
    throw('$toplevel_error_shown').

'$toplevel_put_codes'([]).
'$toplevel_put_codes'([C|Cs]) :- put_code(user_error, C), '$toplevel_put_codes'(Cs).

% Line N of a text (from 1), without its newline.
'$toplevel_text_line'(Codes, N, Line) :- N =< 1, !, '$toplevel_line_codes'(Codes, Line).
'$toplevel_text_line'(Codes, N, Line) :-
    '$toplevel_after_newline'(Codes, Rest),
    N1 is N - 1,
    '$toplevel_text_line'(Rest, N1, Line).

'$toplevel_after_newline'([], []).
'$toplevel_after_newline'([0'\n|Cs], Cs) :- !.
'$toplevel_after_newline'([_|Cs], Rest) :- '$toplevel_after_newline'(Cs, Rest).

'$toplevel_line_codes'([], []).
'$toplevel_line_codes'([0'\n|_], []) :- !.
'$toplevel_line_codes'([C|Cs], [C|Ls]) :- '$toplevel_line_codes'(Cs, Ls).

% The marker's indent: a tab stays a tab, so that the mark stands under
% the token at any tab width.
'$toplevel_blanks'(_, 0) :- !.
'$toplevel_blanks'([0'\t|Cs], N) :- !, put_char(user_error, '\t'), N1 is N - 1, '$toplevel_blanks'(Cs, N1).
'$toplevel_blanks'([_|Cs], N) :- !, put_char(user_error, ' '), N1 is N - 1, '$toplevel_blanks'(Cs, N1).
'$toplevel_blanks'([], N) :- put_char(user_error, ' '), N1 is N - 1, '$toplevel_blanks'([], N1).

% An end of file is taken, not left behind as the next character: the
% terminal can still be read after Ctrl-D has ended a break level.
'$toplevel_skip_layout'(C) :-
    peek_char(user_input, C0),
    (   C0 == end_of_file
    ->  get_char(user_input, _),
        C = C0
    ;   char_code(C0, Code), Code =< 32     % layout: the space and the controls
    ->  get_char(user_input, _),
        '$toplevel_skip_layout'(C)
    ;   C = C0
    ).

% --- Consulting the terminal -----------------------------------------------------------

% [user] and consult(user): clauses typed at user_input, each line after
% the prompt "|: ", until the end of the input (Ctrl-D at a terminal).
'$consult_user' :-
    '$prompt'(Old, '|: '),
    retractall('$listing_typed'(_, _, _)),
    '$consult_enter'(user, Saved),
    catch('$consult_source'(user_input, user), Ball, true),
    '$prompt'(_, Old),
    '$consult_finish'(user, Saved),
    (   var(Ball) -> true ; throw(Ball) ).

% --- Running a query -----------------------------------------------------------------

'$toplevel_run'((:- Directive), _) :- !,
    '$toplevel_directive'(Directive).
% [File, ...] consults outside the debugger, and answers like a query.
'$toplevel_run'([File|Files], _) :- !,
    (   catch('$toplevel_consult'([File|Files]), Ball, ('$print_uncaught'(Ball), Answer = none))
    ->  ( var(Answer) -> Answer = 'true.' ; true )
    ;   Answer = 'false.'
    ),
    (   Answer == none
    ->  true
    ;   '$toplevel_fresh_line',
        write(user_output, Answer),
        nl(user_output),
        nl(user_output)
    ).
'$toplevel_run'(Query, Names) :-
    (   catch('$toplevel_answers'(Query, Names), Ball, '$print_uncaught'(Ball)) -> true ; true ).

'$toplevel_directive'(Goal) :-
    catch(Goal, Ball, ('$print_uncaught'(Ball), fail)),
    !.
'$toplevel_directive'(Goal) :-
    print_message(warning, format('Goal (directive) failed: ~q', [Goal])).

% Each answer in turn until the user stops or none is left. The
% choicepoint level before and after the call tells whether more may follow.
'$toplevel_answers'(Query, Names) :-
    '$metachoice'(Before),
    '$debug_query'(Query),
    '$metachoice'(After),
    (   After == Before -> Last = true ; Last = false ),
    '$toplevel_answer'(Names, Last, Action),
    Action == stop,
    !.
'$toplevel_answers'(_, _) :-
    '$toplevel_fresh_line',
    write(user_output, 'false.'),
    nl(user_output),
    nl(user_output).

'$toplevel_answer'(Names, Last, Action) :-
    '$toplevel_fresh_line',
    '$stream_count'(user_input, Read, _, _),
    (   Last == true
    ->  \+ \+ '$toplevel_show_answer'(Names, '.'),
        nl(user_output),
        nl(user_output),
        Action = stop
    ;   \+ \+ '$toplevel_show_answer'(Names, ' '),
        '$toplevel_echoes'(Read, Echo),
        '$toplevel_ask_more'(Echo, Action)
    ).

% Through a pipe nothing echoes the answer typed after an answer, so the
% top level writes it. At a terminal, the standard streams share their
% counts (the terminal is one device): writing the answer moved the count
% of user_input too, and the terminal echoes what is typed.
'$toplevel_echoes'(Read, Echo) :-
    '$stream_count'(user_input, Now, _, _),
    (   Now =:= Read -> Echo = true ; Echo = false ).

% At a terminal a key answers at once, and nothing echoes it; elsewhere
% the answer is a line.
'$toplevel_ask_more'(Echo0, Action) :-
    flush_output(user_output),
    flush_output(user_error),
    (   '$terminal_key'(Key)
    ->  '$toplevel_key_reply'(Key, Reply),
        Echo = true,
        Keyed = true,
        Help = 'Next answer: ";", "n", "r" or space; stop: Return, "." or "c"'
    ;   '$toplevel_reply'(Reply),
        Echo = Echo0,
        Keyed = false,
        Help = 'Next answer: ";", "n" or space, then Return; stop: Return'
    ),
    '$toplevel_reply_action'(Reply, Action0),
    (   Action0 == help
    ->  (   Keyed == true -> '$toplevel_fresh_line' ; true ),
        '$toplevel_note'(Help),
        '$toplevel_ask_more'(Echo0, Action)
    ;   Action = Action0,
        '$toplevel_echo'(Echo, Action)
    ).

% Return, the end of the input (Ctrl-D, or Ctrl-Z) and Ctrl-C stop.
'$toplevel_key_reply'(13, none) :- !.
'$toplevel_key_reply'(10, none) :- !.
'$toplevel_key_reply'(4, end_of_file) :- !.
'$toplevel_key_reply'(26, end_of_file) :- !.
'$toplevel_key_reply'(3, end_of_file) :- !.
'$toplevel_key_reply'(K, Reply) :- K >= 32, K < 256, !, char_code(Reply, K).
'$toplevel_key_reply'(_, help).

'$toplevel_echo'(false, more).
'$toplevel_echo'(false, stop) :- nl(user_output).
'$toplevel_echo'(true, more) :- write(user_output, ';'), nl(user_output).
'$toplevel_echo'(true, stop) :- write(user_output, '.'), nl(user_output), nl(user_output).

% A line typed by the user: its first character other than a blank (a
% space when it has only blanks, none for an empty line), or end_of_file.
'$toplevel_reply'(Reply) :-
    '$prompt'(Old, ''),
    catch('$toplevel_reply_line'(none, Reply), Ball, true),
    '$prompt'(_, Old),
    (   var(Ball) -> true ; throw(Ball) ).

'$toplevel_reply_line'(First, Reply) :-
    get_char(user_input, C),
    (   C == end_of_file -> Reply = end_of_file
    ;   C == '\n' -> Reply = First
    ;   '$toplevel_blank'(C)
    ->  (   First == none -> '$toplevel_reply_line'(' ', Reply)
        ;   '$toplevel_reply_line'(First, Reply)
        )
    ;   First == none -> '$toplevel_reply_line'(C, Reply)
    ;   First == ' ' -> '$toplevel_reply_line'(C, Reply)
    ;   '$toplevel_reply_line'(First, Reply)
    ).

'$toplevel_blank'(' ').
'$toplevel_blank'('\t').
'$toplevel_blank'('\r').

'$toplevel_reply_action'(;, more) :- !.
'$toplevel_reply_action'(n, more) :- !.
'$toplevel_reply_action'(r, more) :- !.
'$toplevel_reply_action'(' ', more) :- !.
'$toplevel_reply_action'(none, stop) :- !.
'$toplevel_reply_action'(end_of_file, stop) :- !.
'$toplevel_reply_action'(c, stop) :- !.
'$toplevel_reply_action'('.', stop) :- !.
'$toplevel_reply_action'(_, help).

% --- Showing bindings ----------------------------------------------------------------

% Naming the variables binds them, which would wake the goals suspended
% on them and run their attributes' hooks: an answer with attributed
% variables is shown from a copy without attributes, followed by the
% goals that describe what constrains its variables.
'$toplevel_show_answer'(Names, Mark) :-
    (   '$has_attributed_variables'(Names)
    ->  copy_term(Names, Names1, Goals0),
        '$toplevel_unqualified'(Goals0, Goals)
    ;   Names1 = Names,
        Goals = []
    ),
    '$toplevel_show_bindings'(Names1, Goals, Mark).

% A goal of the type-in module is shown without its module, as typed.
'$toplevel_unqualified'([], []).
'$toplevel_unqualified'([G0|Gs0], [G|Gs]) :-
    '$toplevel_unqualified_goal'(G0, G),
    '$toplevel_unqualified'(Gs0, Gs).

'$toplevel_unqualified_goal'(G0, G) :-
    '$typein_module'(M, M),
    (   G0 = freeze(V, M1:G1), M1 == M -> G = freeze(V, G1)
    ;   G0 = M1:G1, M1 == M -> G = G1
    ;   G = G0
    ).

% Binds the variables to their names (see the opening comment) and writes
% the bindings and then the goals, or true when there is none to show,
% and then Mark; a space keeps a full stop from gluing to a symbol
% character (X = ++ .).
'$toplevel_show_bindings'(Names, Goals, Mark) :-
    '$toplevel_groups'(Names, [], Groups1),
    '$toplevel_name_shared'(Groups1),
    '$toplevel_name_hidden'(Names),
    '$toplevel_shown_groups'(Groups1, Groups2),
    '$toplevel_cut_cycles'(Groups2, Groups),
    '$toplevel_name_fresh'(Groups-Goals, Names),
    '$toplevel_goal_items'(Goals, GoalItems),
    append(Groups, GoalItems, Items),
    (   Items == []
    ->  write(user_output, true),
        Last = a
    ;   '$toplevel_write_items'(Items, Last)
    ),
    (   Last == s, Mark == '.' -> write(user_output, ' .') ; write(user_output, Mark) ).

% The shown names grouped by identical values, in the order of their
% first names: g(Names, Value) with Names in query order.
'$toplevel_groups'([], Gs, Gs).
'$toplevel_groups'([N=V|Bs], Gs0, Gs) :-
    (   '$toplevel_hidden_name'(N)
    ->  Gs1 = Gs0
    ;   '$toplevel_add_to_group'(Gs0, N, V, Gs1)
    ),
    '$toplevel_groups'(Bs, Gs1, Gs).

'$toplevel_add_to_group'([], N, V, [g([N], V)]).
'$toplevel_add_to_group'([g(Ns, W)|Gs], N, V, Out) :-
    (   W == V
    ->  append(Ns, [N], Ns1),
        Out = [g(Ns1, W)|Gs]
    ;   Out = [g(Ns, W)|Gs1],
        '$toplevel_add_to_group'(Gs, N, V, Gs1)
    ).

'$toplevel_hidden_name'(N) :- sub_atom(N, 0, 1, _, '_').

% An unbound value is named after the last name of its group.
'$toplevel_name_shared'([]).
'$toplevel_name_shared'([g(Ns, V)|Gs]) :-
    (   var(V) -> '$toplevel_last'(Ns, N), V = '$VAR'(N) ; true ),
    '$toplevel_name_shared'(Gs).

'$toplevel_last'([N], N) :- !.
'$toplevel_last'([_|Ns], N) :- '$toplevel_last'(Ns, N).

'$toplevel_name_hidden'([]).
'$toplevel_name_hidden'([N=V|Bs]) :-
    (   var(V) -> V = '$VAR'(N) ; true ),
    '$toplevel_name_hidden'(Bs).

% A group is shown when it binds something: a value, or a second name.
'$toplevel_shown_groups'([], []).
'$toplevel_shown_groups'([g(Ns, V)|Gs], Shown) :-
    (   Ns = [N], V == '$VAR'(N)
    ->  Shown = Shown1
    ;   Shown = [g(Ns, V)|Shown1]
    ),
    '$toplevel_shown_groups'(Gs, Shown1).

% A cyclic value is shown finitely: where it comes back to the value of a
% shown name it shows that name (X = f(X)), and where it comes back to a
% term of its own, that term gets a name _S1, _S2, ... and a binding of
% its own (Y = g(_S1), _S1 = [a|_S1]). Acyclic values are left alone.
'$toplevel_cut_cycles'(Groups0, Groups) :-
    '$toplevel_cyclic_roots'(Groups0, Roots),
    (   Roots == []
    ->  Groups = Groups0
    ;   '$toplevel_cut_groups'(Groups0, Roots, Groups1, Extra, []),
        '$toplevel_name_extra'(Extra, 1, ExtraGroups),
        append(Groups1, ExtraGroups, Groups)
    ).

'$toplevel_cyclic_roots'([], []).
'$toplevel_cyclic_roots'([g(Ns, V)|Gs], Roots) :-
    (   acyclic_term(V)
    ->  Roots = Roots1
    ;   '$toplevel_last'(Ns, N),
        Roots = [V-N|Roots1]
    ),
    '$toplevel_cyclic_roots'(Gs, Roots1).

'$toplevel_cut_groups'([], _, [], E, E).
'$toplevel_cut_groups'([g(Ns, V)|Gs], Roots, [g(Ns, V1)|Gs1], E0, E) :-
    (   acyclic_term(V)
    ->  V1 = V, E1 = E0
    ;   '$toplevel_cut_term'(V, Roots, top, V1, E0, E1)
    ),
    '$toplevel_cut_groups'(Gs, Roots, Gs1, E1, E).

% Ancestors: T-Ref for the compound terms above, or top at a value's root.
% Ref stands for its term where a cycle comes back to it; a term whose
% Ref was used becomes Ref=Term in the extra bindings.
'$toplevel_cut_term'(T, _, _, T, E, E) :- \+ compound(T), !.
'$toplevel_cut_term'(T, Roots, Anc, Out, E, E) :-
    Anc \== top,
    '$toplevel_lookup_eq'(Roots, T, N), !,
    Out = '$VAR'(N).
'$toplevel_cut_term'(T, _, Anc, Ref, E, E) :-
    '$toplevel_lookup_eq'(Anc, T, Ref), !.
'$toplevel_cut_term'(T, Roots, Anc, Out, E0, E) :-
    T =.. [F|Args],
    (   Anc == top -> Anc1 = [T-Ref] ; Anc1 = [T-Ref|Anc] ),
    '$toplevel_cut_args'(Args, Roots, Anc1, Outs, E0, E1),
    Built =.. [F|Outs],
    term_variables(Outs, Vs),
    (   '$toplevel_var_member'(Vs, Ref)
    ->  Out = Ref, E1 = [Ref-Built|E]
    ;   Out = Built, E1 = E
    ).

'$toplevel_cut_args'([], _, _, [], E, E).
'$toplevel_cut_args'([A|As], Roots, Anc, [O|Os], E0, E) :-
    '$toplevel_cut_term'(A, Roots, Anc, O, E0, E1),
    '$toplevel_cut_args'(As, Roots, Anc, Os, E1, E).

% The value of the first pair K-V in Pairs whose K is T itself (==);
% fails when there is none, or when Pairs is top.
'$toplevel_lookup_eq'([K-V|Ps], T, Value) :-
    (   K == T -> Value = V ; '$toplevel_lookup_eq'(Ps, T, Value) ).

'$toplevel_var_member'([V|Vs], X) :- ( V == X -> true ; '$toplevel_var_member'(Vs, X) ).

'$toplevel_name_extra'([], _, []).
'$toplevel_name_extra'([Ref-T|Es], I, [g([Name], T)|Gs]) :-
    number_codes(I, Ds),
    atom_codes(Name, [0'_, 0'S|Ds]),
    Ref = '$VAR'(Name),
    I1 is I + 1,
    '$toplevel_name_extra'(Es, I1, Gs).

% The variables left in the shown values: _ for one that occurs once, _A,
% _B, ... (past the names the query uses) for the others, in the order of
% their first occurrences.
'$toplevel_name_fresh'(Groups-Goals, Names) :-
    '$toplevel_group_values'(Groups, Values0),
    Values = Values0-Goals,
    term_variables(Values, All),
    (   All == []
    ->  true    % a ground answer needs no walk over its occurrences
    ;   '$variable_occurrences'(Values, Occ, []),
        msort(Occ, Sorted),
        '$toplevel_name_once'(Sorted),
        term_variables(Values, Many),
        '$toplevel_name_each'(Many, 0, Names)
    ).

'$toplevel_group_values'([], []).
'$toplevel_group_values'([g(_, V)|Gs], [V|Vs]) :- '$toplevel_group_values'(Gs, Vs).

% In the sorted occurrences a variable's are side by side: one alone is _.
'$toplevel_name_once'([]).
'$toplevel_name_once'([V]) :- !, V = '$VAR'('_').
'$toplevel_name_once'([V, W|Vs]) :-
    (   V == W
    ->  '$toplevel_skip_same'(Vs, V, Rest),
        '$toplevel_name_once'(Rest)
    ;   V = '$VAR'('_'),
        '$toplevel_name_once'([W|Vs])
    ).

'$toplevel_skip_same'([W|Ws], V, Rest) :- W == V, !, '$toplevel_skip_same'(Ws, V, Rest).
'$toplevel_skip_same'(Ws, _, Ws).

'$toplevel_name_each'([], _, _).
'$toplevel_name_each'([V|Vs], I, Names) :-
    '$toplevel_fresh_name'(I, Names, Name, I1),
    V = '$VAR'(Name),
    '$toplevel_name_each'(Vs, I1, Names).

'$toplevel_fresh_name'(I, Names, Name, I1) :-
    Letter is 0'A + I mod 26,
    (   I >= 26 -> K is I // 26, number_codes(K, Ds) ; Ds = [] ),
    atom_codes(Name0, [0'_, Letter|Ds]),
    I2 is I + 1,
    (   '$toplevel_name_taken'(Names, Name0)
    ->  '$toplevel_fresh_name'(I2, Names, Name, I1)
    ;   Name = Name0, I1 = I2
    ).

'$toplevel_name_taken'([N=_|_], N) :- !.
'$toplevel_name_taken'([_|Bs], N) :- '$toplevel_name_taken'(Bs, N).

% The bindings g(Names, Value) and the goals goal(G), a line each.
'$toplevel_goal_items'([], []).
'$toplevel_goal_items'([G|Gs], [goal(G)|Is]) :- '$toplevel_goal_items'(Gs, Is).

'$toplevel_write_items'([I], Last) :- !, '$toplevel_write_item'(I, Last).
'$toplevel_write_items'([I|Is], Last) :-
    '$toplevel_write_item'(I, _),
    write(user_output, ','),
    nl(user_output),
    '$toplevel_write_items'(Is, Last).

'$toplevel_write_item'(goal(G), Last) :- !, '$toplevel_write_goal'(G, Last).
'$toplevel_write_item'(G, Last) :- '$toplevel_write_group'(G, Last).

'$toplevel_write_group'(g([N], V), Last) :- !,
    '$toplevel_write_binding'(N, V, Last).
'$toplevel_write_group'(g([N, M|Ns], V), Last) :-
    '$toplevel_write_binding'(N, '$VAR'(M), Last0),
    (   Ns == [], V == '$VAR'(M)
    ->  Last = Last0
    ;   write(user_output, ', '),
        '$toplevel_write_group'(g([M|Ns], V), Last)
    ).

'$toplevel_write_goal'(G, Last) :-
    '$stdoutput'(S, S),
    '$woperand'(G, 999, 1, wo(portray, true, false, names, 0), S, p, Last).

% The value as the right operand of =: an operator atom in brackets.
'$toplevel_write_binding'(N, V, Last) :-
    write(user_output, N),
    write(user_output, ' = '),
    '$stdoutput'(S, S),
    (   '$toplevel_closed_value'(V),
        '$write_plain'(S, V, wo(plain, true, false, names, 0))
    ->  Last = p
    ;   '$woperand'(V, 699, 1, wo(portray, true, false, names, 0), S, p, Last)
    ).

% A value that the native writer shows as the Prolog writer would here:
% no portray/1 to ask, and one that needs no brackets as an operand and
% does not end in a symbol character (a number, a list, or a compound in
% functional notation), so that a long answer is written fast.
'$toplevel_closed_value'(V) :-
    \+ '$wportray_defined'(_),
    (   number(V) -> true
    ;   V = [_|_] -> true
    ;   compound(V),
        functor(V, F, A),
        \+ '$toplevel_operator_functor'(A, F)
    ).

'$toplevel_operator_functor'(1, F) :- ( '$prefix_op'(F, _, _) -> true ; '$postfix_op'(F, _, _) ).
'$toplevel_operator_functor'(2, F) :- '$infix_op'(F, _, _).

% --- Break levels --------------------------------------------------------------------

% A top level inside the running query; the end of its input returns.
break :-
    '$breaklevel'(L0, 1),
    Level is L0 + 1,
    '$toplevel_break_note'('{Break level ', Level),
    '$input'(In, user_input),
    '$output'(Out, user_output),
    '$toplevel_loop'(Level),
    '$input'(_, In),
    '$output'(_, Out),
    '$breaklevel'(_, -1),
    '$toplevel_break_note'('{End of break level ', Level).

'$toplevel_break_note'(Text, Level) :-
    write(user_error, Text),
    write(user_error, Level),
    write(user_error, '}'),
    nl(user_error).

'$toplevel_note'(Text) :-
    write(user_error, Text),
    nl(user_error).

% --- Ctrl-C while a query runs -------------------------------------------------------

% The menu of the interrupt handler; it stays until one of its actions
% is chosen.
'$toplevel_interrupt' :-
    '$reset_ctrlc_pending',
    nl(user_error),
    write(user_error, 'Action (a abort, b break, c continue, e exit, h help)? '),
    flush_output(user_error),
    '$toplevel_reply'(Reply),
    '$toplevel_interrupt_action'(Reply).

'$toplevel_interrupt_action'(a) :- !, abort.
'$toplevel_interrupt_action'(b) :- !, break.
'$toplevel_interrupt_action'(c) :- !.
'$toplevel_interrupt_action'(none) :- !.
'$toplevel_interrupt_action'(e) :- !, halt(0).
'$toplevel_interrupt_action'(end_of_file) :- !, halt(0).
'$toplevel_interrupt_action'(_) :-
    '$toplevel_note'('a: abort the query and return to the top level'),
    '$toplevel_note'('b: a break level: a top level inside the query'),
    '$toplevel_note'('c or Return: go on with the query'),
    '$toplevel_note'('e: leave the system'),
    '$toplevel_interrupt'.
