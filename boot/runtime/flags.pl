% Prolog flags: current_prolog_flag/2, set_prolog_flag/2 and prolog_flag/2,3.
%
% A flag is read-only ('$flag_fixed'/2), kept in an engine flag cell
% through its swap built-in ('$flag_swap'/3, '$flag_map'/3 where the
% engine's value differs from the flag's), or kept in a data slot of module
% '$prolog_flags' ('$flag_slot'/2), made on first use; the reader keeps
% double_quotes. '$flag_values'/2 lists the values that set_prolog_flag/2
% accepts.

current_prolog_flag(Flag, Value) :-
    var(Flag), !,
    '$flag_name'(Flag),
    '$flag_value'(Flag, Value).
current_prolog_flag(Flag, Value) :-
    atom(Flag), !,
    '$known_flag'(Flag, current_prolog_flag/2),
    '$flag_value'(Flag, Value).
current_prolog_flag(Flag, _) :-
    throw(error(type_error(atom, Flag), context(current_prolog_flag/2, 1))).

% prolog_flag(Flag, Value) reads as current_prolog_flag/2 does;
% prolog_flag(Flag, Old, New) reads the old value and sets the new one.
prolog_flag(Flag, Value) :- current_prolog_flag(Flag, Value).

prolog_flag(Flag, Old, New) :-
    '$flag_name_given'(Flag),
    current_prolog_flag(Flag, Old),
    set_prolog_flag(Flag, New).

'$flag_name_given'(Flag) :- var(Flag), !,
    throw(error(instantiation_error, context(prolog_flag/3, 1))).
'$flag_name_given'(_).

set_prolog_flag(Flag, _) :- var(Flag), !,
    throw(error(instantiation_error, context(set_prolog_flag/2, 1))).
set_prolog_flag(_, Value) :- var(Value), !,
    throw(error(instantiation_error, context(set_prolog_flag/2, 2))).
set_prolog_flag(Flag, _) :- \+ atom(Flag), !,
    throw(error(type_error(atom, Flag), context(set_prolog_flag/2, 1))).
set_prolog_flag(Flag, Value) :-
    '$known_flag'(Flag, set_prolog_flag/2),
    '$settable_flag'(Flag),
    '$flag_accepts'(Flag, Value),
    '$set_flag_value'(Flag, Value).

'$known_flag'(Flag, _) :- '$flag_name'(Flag), !.
'$known_flag'(Flag, Pred) :-
    throw(error(domain_error(prolog_flag, Flag), context(Pred, 1))).

'$settable_flag'(Flag) :- '$flag_fixed'(Flag, _), !,
    throw(error(permission_error(modify, flag, Flag), context(set_prolog_flag/2, 1))).
'$settable_flag'(_).

'$flag_accepts'(Flag, Value) :- '$flag_values'(Flag, Values), '$flag_member'(Value, Values), !.
'$flag_accepts'(Flag, Value) :-
    throw(error(domain_error(flag_value, Flag+Value), context(set_prolog_flag/2, 2))).

'$flag_member'(V, [V|_]) :- !.
'$flag_member'(V, [integer|_]) :- integer(V), V >= 0, !.
'$flag_member'(V, [_|Vs]) :- '$flag_member'(V, Vs).

'$flag_name'(F) :- '$flag_values'(F, _).
'$flag_name'(F) :- '$flag_fixed'(F, _).

'$flag_value'(F, V) :- '$flag_fixed'(F, V0), !, V = V0.
'$flag_value'(double_quotes, V) :- !, '$double_quotes'(V).
'$flag_value'(debug, V) :- !, '$debugger_global'(M, M), '$flag_debug'(M, V).
'$flag_value'(F, V) :- '$flag_swap'(F, E, E), !, '$flag_map'(F, V, E).
'$flag_value'(F, V) :- '$flag_slot'(F, V).

'$set_flag_value'(double_quotes, V) :- !, '$set_double_quotes'(V).
'$set_flag_value'(debug, V) :- !, '$set_flag_debug'(V).
'$set_flag_value'(char_conversion, on) :- !, '$reader_checks', '$flag_slot_set'(char_conversion, on).
'$set_flag_value'(F, V) :- '$flag_map'(F, V, E), '$flag_swap'(F, _, E), !.
'$set_flag_value'(F, V) :- '$flag_slot_set'(F, V).

% Flags that never change.
'$flag_fixed'(bounded, false).
'$flag_fixed'(max_integer, 33554431).
'$flag_fixed'(min_integer, -33554432).
'$flag_fixed'(integer_rounding_function, toward_zero).
'$flag_fixed'(max_arity, 255).
'$flag_fixed'(version, V) :- '$version_flag'(V).
'$flag_fixed'(system_type, V) :- '$system_type_flag'(V).
'$flag_fixed'(argv, V) :- '$unix_argv'(V).

% Values that set_prolog_flag/2 accepts; integer stands for any
% non-negative integer.
'$flag_values'(double_quotes, [codes, chars, atom]).
'$flag_values'(unknown, [error, fail, warning]).
'$flag_values'(character_escapes, [true, false]).
'$flag_values'(syntax_errors, [error, fail, quiet, dec10]).
'$flag_values'(fileerrors, [on, off]).
'$flag_values'(single_var_warnings, [on, off]).
'$flag_values'(redefine_warnings, [on, off]).
'$flag_values'(gc, [on, off]).
'$flag_values'(gc_margin, [integer]).
'$flag_values'(gc_trace, [off, terse, verbose]).
'$flag_values'(compiling, [compactcode, profiledcode, debugcode]).
'$flag_values'(debug, [on, off]).
'$flag_values'(char_conversion, [on, off]).

% '$flag_swap'(Flag, Old, New): the engine cell behind Flag; Old and New
% are engine values. '$flag_swap'(F, E, E) reads the cell.
'$flag_swap'(character_escapes, Old, New) :- '$escape_flag'(Old, New).
'$flag_swap'(syntax_errors, Old, New) :- '$syntax'(Old, New).
'$flag_swap'(fileerrors, Old, New) :- '$ferror_flag'(Old, New).
'$flag_swap'(single_var_warnings, Old, New) :- '$single_var_flag'(Old, New).
'$flag_swap'(redefine_warnings, Old, New) :- '$multiple_flag'(Old, New).
'$flag_swap'(gc, Old, New) :- '$gc_mode'(Old, New).
'$flag_swap'(gc_margin, Old, New) :- '$gc_margin'(Old, New).
'$flag_swap'(gc_trace, Old, New) :- '$gc_trace'(Old, New).
'$flag_swap'(compiling, Old, New) :- '$compiling'(Old, New).

% '$flag_map'(Flag, FlagValue, EngineValue): the engine's escape cell
% holds on for true and anything else for false; the other cells hold the
% flag's own value.
'$flag_map'(character_escapes, V, E) :- !, '$flag_escapes'(V, E).
'$flag_map'(_, V, V).

'$flag_escapes'(true, on) :- !.
'$flag_escapes'(false, E) :- nonvar(E), E \== on, !.
'$flag_escapes'(false, off).

% The debug flag is on while the debugger is (trace/0 or debug/0); setting
% it on switches the debugger on as debug/0 does, unless it already is.
'$flag_debug'(off, off) :- !.
'$flag_debug'(_, on).

'$set_flag_debug'(off) :- '$debugger_global'(_, off), '$debugger_local'(_, off).
'$set_flag_debug'(on) :-
    '$debugger_global'(M, M),
    (   M == off
    ->  '$debugger_global'(_, debug), '$debugger_local'(_, debug)
    ;   true
    ).

% The flags kept in data slots, with their values at start: unknown,
% because the engine cell does not take warning; char_conversion, which
% the reader asks when it reads a clause. The reader keeps double_quotes
% ('$double_quotes'/1, '$set_double_quotes'/1).
'$flag_slot_defaults'([unknown(error), char_conversion(off)]).

'$flag_slot'(F, V) :- '$get_module_data'('$prolog_flags', F, V0), !, V = V0.
'$flag_slot'(F, V) :-
    '$flag_slots_init',
    '$get_module_data'('$prolog_flags', F, V).

'$flag_slot_set'(F, V) :- '$set_module_data'('$prolog_flags', F, V), !.
'$flag_slot_set'(F, V) :-
    '$flag_slots_init',
    '$set_module_data'('$prolog_flags', F, V).

'$flag_slots_init' :-
    '$make_lightweight_module'('$prolog_flags', _, 4),
    '$flag_slot_defaults'(Slots),
    '$init_module_data'('$prolog_flags', _, Slots).

% The value of the unknown flag: error, fail or warning.
'$unknown_flag'(V) :- '$flag_slot'(unknown, V).
