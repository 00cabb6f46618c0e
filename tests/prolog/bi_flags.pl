% current_prolog_flag/2, set_prolog_flag/2, prolog_flag/2,3, the reader's
% '$double_quotes'/1 and the flag cells underneath.

main :- cases.

t(c(current_prolog_flag(bounded, V), V, [false])).
t(c(current_prolog_flag(max_integer, V), V, [33554431])).
t(c(current_prolog_flag(min_integer, V), V, [-33554432])).
t(c(current_prolog_flag(integer_rounding_function, V), V, [toward_zero])).
t(c(current_prolog_flag(max_arity, V), V, [255])).
t(c(current_prolog_flag(double_quotes, V), V, [codes])).
t(c(current_prolog_flag(unknown, V), V, [error])).
t(c(current_prolog_flag(character_escapes, V), V, [true])).
t(c(current_prolog_flag(gc_margin, V), V, [500])).
t(c(current_prolog_flag(bounded, true), fail)).
t(c((current_prolog_flag(F, _), F == double_quotes), true)).
t(c(current_prolog_flag(no_such_flag, _), error(domain_error(prolog_flag, no_such_flag)))).
t(c(current_prolog_flag(1, _), error(type_error(atom, 1)))).
t(c((set_prolog_flag(double_quotes, chars), '$double_quotes'(V)), V, [chars])).
t(c((set_prolog_flag(double_quotes, atom), current_prolog_flag(double_quotes, V)), V, [atom])).
t(c((set_prolog_flag(double_quotes, codes), '$double_quotes'(V)), V, [codes])).
t(c((set_prolog_flag(unknown, warning), current_prolog_flag(unknown, V)), V, [warning])).
t(c((set_prolog_flag(unknown, error), '$unknown_flag'(V)), V, [error])).
t(c((set_prolog_flag(character_escapes, false), '$escape_flag'(V, V)), V, [off])).
t(c((set_prolog_flag(character_escapes, true), current_prolog_flag(character_escapes, V)), V, [true])).
t(c((set_prolog_flag(gc_margin, 600), current_prolog_flag(gc_margin, V), set_prolog_flag(gc_margin, 500)), V, [600])).
t(c(set_prolog_flag(_, codes), error(instantiation_error))).
t(c(set_prolog_flag(double_quotes, _), error(instantiation_error))).
t(c(set_prolog_flag(5, codes), error(type_error(atom, 5)))).
t(c(set_prolog_flag(no_such_flag, a), error(domain_error(prolog_flag, no_such_flag)))).
t(c(set_prolog_flag(double_quotes, string), error(domain_error(flag_value, double_quotes+string)))).
t(c(set_prolog_flag(gc_margin, -1), error(domain_error(flag_value, gc_margin+(-1))))).
t(c(set_prolog_flag(bounded, false), error(permission_error(modify, flag, bounded)))).
t(c(set_prolog_flag(max_integer, 7), error(permission_error(modify, flag, max_integer)))).

% The flag cells hold constants: a New that is unbound, compound or a
% number box is refused and the cell keeps its value.
t(c(('$syntax'(_, f(_)) -> V = changed ; '$syntax'(V, V)), V, [error])).
t(c(('$syntax'(_, _) -> V = changed ; '$syntax'(V, V)), V, [error])).
t(c(('$leash_mode'(_, 1.5) -> V = changed ; '$leash_mode'(V, V)), V, [31])).
t(c(('$gc_margin'(_, [1]) -> V = changed ; '$gc_margin'(V, V)), V, [500])).
t(c('$breaklevel'(_, a), fail)).
t(c('$breaklevel'(_, _), fail)).
t(c(('$breaklevel'(A, 1), '$breaklevel'(B, -1), '$breaklevel'(C, 0)), A-B-C, [0-1-0])).
t(c(('$unknown'(_, warning) -> V = changed ; '$unknown'(V, V)), V, [error])).
t(c('$compiling'(_, fastcode), fail)).
t(c(('$compiling'(X, profiledcode), '$compiling'(Y, X)), X-Y, [compactcode-profiledcode])).
t(c('$gc_margin'(X, X), X, [500])).
t(c(('$debugger_local_cond'(_, off), '$cond_debugger_local'(X, trace),
     '$debugger_local'(Y, Y), '$debugger_local_cond'(_, on)), X-Y, [off-off])).
t(c(('$cond_debugger_local'(X, f(_)), '$debugger_local'(Y, Y)), X-Y, [off-off])).
t(c('$system_type_flag'(X), X, [development])).
t(c('$system_type_flag'(other), fail)).
t(c(prolog_flag(bounded, V), V, [false])).
t(c((prolog_flag(F, _), F == gc_margin), true)).
t(c((prolog_flag(gc_margin, Old, 700), prolog_flag(gc_margin, New, Old)), Old-New, [500-700])).
t(c(prolog_flag(bounded, _, true), error(permission_error(modify, flag, bounded)))).
t(c(current_prolog_flag(debug, V), V, [off])).
t(c((set_prolog_flag(debug, on), current_prolog_flag(debug, V), '$debugger_global'(M, M), set_prolog_flag(debug, off)), V-M, [on-debug])).
t(c((set_prolog_flag(debug, off), current_prolog_flag(debug, V)), V, [off])).
t(c(set_prolog_flag(debug, maybe), error(domain_error(flag_value, debug+maybe)))).
t(c(current_prolog_flag(char_conversion, V), V, [off])).
t(c(set_prolog_flag(char_conversion, true), error(domain_error(flag_value, char_conversion+true)))).
t(c(converted(on, 'f(a&b)', T), T, [f(a, b)])).
t(c(converted(on, 'f(\'a&b\', "&", 0\'&)', T), T, [f('a&b', [0'&], 0'&)])).
t(c(converted(on, 'f(a&b) /* & */', T), T, [f(a, b)])).
t(c(converted(off, 'f(a&b)', T), T, [syntax_error])).

% Reads Text with & converted to a comma and the flag char_conversion at
% Flag; both are off again afterwards.
converted(Flag, Text, T) :-
    char_conversion('&', ','),
    set_prolog_flag(char_conversion, Flag),
    catch(read_term_from_atom(Text, T0, []), error(syntax_error(_), _), T0 = syntax_error),
    set_prolog_flag(char_conversion, off),
    char_conversion('&', '&'),
    T = T0.
