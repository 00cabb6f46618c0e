% The operator table: op/3, current_op/3, and the lookups that the reader
% and the writer make for one name at a time.
%
% The table lives in the data slots of its own module '$operators' (made
% on first use), one entry per name: Name(PrefixPri, PrefixType, InfixPri,
% InfixType, PostfixPri, PostfixType, Next), all atomic, a priority of 0
% meaning no operator of that class; Next is the name of the next entry
% ([] after the last), and the entry '$op_names'(First) starts the chain,
% so that the names are walked without collecting solutions. A lookup is one hash probe in the module's
% names table ('$get_module_data'/5). Data slots are laid out when the
% module's data are set up, so a name that is not yet in the table is added
% by setting the data up again with every entry; a name whose operators are
% all removed keeps its entry with priorities 0.

'$op_module'('$operators').

% The table a program starts with: the standard's operators, and the
% declarations that programs write as prefix operators; m:p/2 is m:(p/2).
'$standard_op'(1200, xfx, (:-)).
'$standard_op'(1200, xfx, (-->)).
'$standard_op'(1200, fx, (:-)).
'$standard_op'(1200, fx, (?-)).
'$standard_op'(1150, fx, dynamic).
'$standard_op'(1150, fx, discontiguous).
'$standard_op'(1150, fx, initialization).
'$standard_op'(1150, fx, meta_predicate).
'$standard_op'(1150, fx, multifile).
'$standard_op'(1150, fx, block).
'$standard_op'(1100, xfy, (;)).
'$standard_op'(1050, xfy, (->)).
'$standard_op'(1000, xfy, (',')).
'$standard_op'(900, fy, (\+)).
'$standard_op'(700, xfx, (=)).
'$standard_op'(700, xfx, (\=)).
'$standard_op'(700, xfx, (==)).
'$standard_op'(700, xfx, (\==)).
'$standard_op'(700, xfx, (@<)).
'$standard_op'(700, xfx, (@>)).
'$standard_op'(700, xfx, (@=<)).
'$standard_op'(700, xfx, (@>=)).
'$standard_op'(700, xfx, (=..)).
'$standard_op'(700, xfx, is).
'$standard_op'(700, xfx, (=:=)).
'$standard_op'(700, xfx, (=\=)).
'$standard_op'(700, xfx, (<)).
'$standard_op'(700, xfx, (>)).
'$standard_op'(700, xfx, (=<)).
'$standard_op'(700, xfx, (>=)).
'$standard_op'(600, xfy, (:)).
'$standard_op'(500, yfx, (+)).
'$standard_op'(500, yfx, (-)).
'$standard_op'(500, yfx, (/\)).
'$standard_op'(500, yfx, (\/)).
'$standard_op'(400, yfx, (*)).
'$standard_op'(400, yfx, (/)).
'$standard_op'(400, yfx, (//)).
'$standard_op'(400, yfx, rem).
'$standard_op'(400, yfx, mod).
'$standard_op'(400, yfx, div).
'$standard_op'(400, yfx, (<<)).
'$standard_op'(400, yfx, (>>)).
'$standard_op'(200, xfx, (**)).
'$standard_op'(200, xfy, (^)).
'$standard_op'(200, fy, (-)).
'$standard_op'(200, fy, (+)).
'$standard_op'(200, fy, (\)).

% Specifier, class, and the slot of the class's priority in an entry.
'$op_specifier'(xfx, infix).
'$op_specifier'(xfy, infix).
'$op_specifier'(yfx, infix).
'$op_specifier'(fy, prefix).
'$op_specifier'(fx, prefix).
'$op_specifier'(xf, postfix).
'$op_specifier'(yf, postfix).

'$op_class_slot'(prefix, 0).
'$op_class_slot'(infix, 2).
'$op_class_slot'(postfix, 4).

% --- Lookups -----------------------------------------------------------------

% '$prefix_op'(+Name, -Priority, -Type) and the infix and postfix forms:
% the operator of that class named Name; fail when there is none.
'$prefix_op'(Name, P, T) :- '$op_lookup'(Name, 0, P, T).
'$infix_op'(Name, P, T) :- '$op_lookup'(Name, 2, P, T).
'$postfix_op'(Name, P, T) :- '$op_lookup'(Name, 4, P, T).

'$op_lookup'(Name, Slot, P, T) :-
    '$ops_ready',
    '$op_class'(Name, Slot, P, T).

% '$op_class'(+Name, +Slot, -Priority, -Type): the lookup itself, for a
% caller that has made sure of the table ('$ops_ready'/0) already; Slot is
% 0 for prefix, 2 for infix and 4 for postfix operators.
'$op_class'(Name, Slot, P, T) :-
    '$get_module_data'('$operators', Name, 7, Slot, P0),
    P0 > 0,
    TSlot is Slot + 1,
    '$get_module_data'('$operators', Name, 7, TSlot, T0),
    P = P0,
    T = T0.

% '$is_op'(+Name): Name is an operator of some class.
'$is_op'(Name) :-
    '$ops_ready',
    '$op_entry'(Name, P1, _, P2, _, P3, _),
    P1 + P2 + P3 > 0.

'$op_entry'(Name, P1, T1, P2, T2, P3, T3) :-
    '$get_module_data'('$operators', Name, 7, 0, P1),
    '$get_module_data'('$operators', Name, 7, 1, T1),
    '$get_module_data'('$operators', Name, 7, 2, P2),
    '$get_module_data'('$operators', Name, 7, 3, T2),
    '$get_module_data'('$operators', Name, 7, 4, P3),
    '$get_module_data'('$operators', Name, 7, 5, T3).

'$ops_ready' :- current_module('$operators'), !.
'$ops_ready' :-
    '$make_lightweight_module'('$operators', _, 128),
    '$standard_names'(Names),
    '$standard_entries'(Names, [], Entries),
    '$init_module_data'('$operators', _, Entries).

'$standard_names'(Names) :- '$standard_names'([], Names).

'$standard_names'(Seen, Names) :-
    '$standard_op'(_, _, Name),
    \+ memberchk(Name, Seen),
    !,
    '$standard_names'([Name|Seen], Names).
'$standard_names'(Names, Names).

% The entries of Names, each linked to the next; Es0 follows them.
'$standard_entries'([], Es, ['$op_names'(First)|Es]) :- '$first_name'(Es, First).
'$standard_entries'([Name|Names], Es0, Es) :-
    '$standard_slot'(Name, prefix, P1, T1),
    '$standard_slot'(Name, infix, P2, T2),
    '$standard_slot'(Name, postfix, P3, T3),
    '$first_name'(Es0, Next),
    E =.. [Name, P1, T1, P2, T2, P3, T3, Next],
    '$standard_entries'(Names, [E|Es0], Es).

'$first_name'([], []).
'$first_name'([E|_], N) :- functor(E, N, _).

'$standard_slot'(Name, Class, P, T) :-
    '$standard_op'(P, T, Name),
    '$op_specifier'(T, Class),
    !.
'$standard_slot'(_, _, 0, 0).

% '$infix_arg_priorities'(+Type, +P, -Left, -Right): the highest
% priorities of the arguments of an infix operator of priority P;
% '$postfix_arg_priority'(+Type, +P, -Arg) the same for a postfix one.
'$infix_arg_priorities'(xfx, P, L, L) :- L is P - 1.
'$infix_arg_priorities'(xfy, P, L, P) :- L is P - 1.
'$infix_arg_priorities'(yfx, P, P, R) :- R is P - 1.

'$postfix_arg_priority'(xf, P, L) :- L is P - 1.
'$postfix_arg_priority'(yf, P, P).

% --- op/3 ----------------------------------------------------------------------

op(P, T, Names) :-
    '$check_op_priority'(P),
    '$check_op_specifier'(T),
    '$op_names'(Names, List),
    '$check_op_names'(List, P, T),
    '$ops_ready',
    '$op_define_all'(List, P, T).

'$check_op_priority'(P) :- var(P), !,
    throw(error(instantiation_error, context(op/3, 1))).
'$check_op_priority'(P) :- \+ integer(P), !,
    throw(error(type_error(integer, P), context(op/3, 1))).
'$check_op_priority'(P) :- ( P < 0 ; P > 1200 ), !,
    throw(error(domain_error(operator_priority, P), context(op/3, 1))).
'$check_op_priority'(_).

'$check_op_specifier'(T) :- var(T), !,
    throw(error(instantiation_error, context(op/3, 2))).
'$check_op_specifier'(T) :- \+ atom(T), !,
    throw(error(type_error(atom, T), context(op/3, 2))).
'$check_op_specifier'(T) :- \+ '$op_specifier'(T, _), !,
    throw(error(domain_error(operator_specifier, T), context(op/3, 2))).
'$check_op_specifier'(_).

% The names as a list: one atom, or a proper list of atoms.
'$op_names'(N, _) :- var(N), !,
    throw(error(instantiation_error, context(op/3, 3))).
'$op_names'([], []) :- !.
'$op_names'(N, [N]) :- atom(N), !.
'$op_names'(L, L) :- '$op_name_list'(L), !.
'$op_names'(L, _) :-
    throw(error(type_error(list, L), context(op/3, 3))).

'$op_name_list'(L) :- var(L), !,
    throw(error(instantiation_error, context(op/3, 3))).
'$op_name_list'([]).
'$op_name_list'([N|Ns]) :-
    '$check_op_name'(N),
    '$op_name_list'(Ns).

'$check_op_name'(N) :- var(N), !,
    throw(error(instantiation_error, context(op/3, 3))).
'$check_op_name'(N) :- atom(N), !.
'$check_op_name'(N) :-
    throw(error(type_error(atom, N), context(op/3, 3))).

% Every name is checked before any is changed.
'$check_op_names'([], _, _).
'$check_op_names'([N|Ns], P, T) :-
    '$check_op_permission'(N, P, T),
    '$check_op_names'(Ns, P, T).

'$check_op_permission'(',', _, _) :- !,
    throw(error(permission_error(modify, operator, ','), context(op/3, 3))).
'$check_op_permission'('|', P, T) :- !, '$check_bar_op'(P, T).
'$check_op_permission'([], _, _) :- !,
    throw(error(permission_error(create, operator, []), context(op/3, 3))).
'$check_op_permission'('{}', _, _) :- !,
    throw(error(permission_error(create, operator, '{}'), context(op/3, 3))).
'$check_op_permission'(N, P, T) :-
    P > 0,
    '$op_specifier'(T, Class),
    '$op_clash'(Class, Other),
    '$ops_ready',
    '$op_lookup'(N, Other, _, _),
    !,
    throw(error(permission_error(create, operator, N), context(op/3, 3))).
'$check_op_permission'(_, _, _).

% The bar may only be an infix operator of priority 1001 or more (or be
% removed).
'$check_bar_op'(0, _) :- !.
'$check_bar_op'(P, T) :- '$op_specifier'(T, infix), P >= 1001, !.
'$check_bar_op'(_, _) :-
    throw(error(permission_error(create, operator, '|'), context(op/3, 3))).

% An infix and a postfix operator may not share a name.
'$op_clash'(infix, 4).
'$op_clash'(postfix, 2).

'$op_define_all'([], _, _).
'$op_define_all'([N|Ns], P, T) :-
    '$op_define'(N, P, T),
    '$op_define_all'(Ns, P, T).

'$op_define'(N, P, T) :-
    '$op_specifier'(T, Class),
    '$op_class_slot'(Class, Slot),
    '$op_value'(P, T, T1),
    '$op_store'(N, Slot, P, T1).

'$op_value'(0, _, 0) :- !.
'$op_value'(_, T, T).

'$op_store'(N, Slot, P, T) :-
    functor(Template, N, 7),
    '$current_module_data'('$operators', Template),
    !,
    TSlot is Slot + 1,
    '$set_module_data'('$operators', N, 7, Slot, P),
    '$set_module_data'('$operators', N, 7, TSlot, T).
'$op_store'(_, _, 0, _) :- !.
'$op_store'(N, Slot, P, T) :-
    '$get_module_data'('$operators', '$op_names', First),
    '$entries_from'(First, Entries),
    '$new_entry'(Slot, P, T, Args),
    append(Args, [First], Args1),
    E =.. [N|Args1],
    '$init_module_data'('$operators', _, ['$op_names'(N), E|Entries]).

'$new_entry'(0, P, T, [P, T, 0, 0, 0, 0]).
'$new_entry'(2, P, T, [0, 0, P, T, 0, 0]).
'$new_entry'(4, P, T, [0, 0, 0, 0, P, T]).

% The entries of the chain of names from N on, as they are now.
'$entries_from'([], []) :- !.
'$entries_from'(N, [E|Es]) :-
    '$op_entry'(N, P1, T1, P2, T2, P3, T3),
    '$get_module_data'('$operators', N, 7, 6, Next),
    E =.. [N, P1, T1, P2, T2, P3, T3, Next],
    '$entries_from'(Next, Es).

% --- current_op/3 ----------------------------------------------------------------

current_op(P, T, N) :-
    '$check_current_op'(P, T, N),
    '$ops_ready',
    '$current_op_name'(N),
    '$op_entry'(N, P1, T1, P2, T2, P3, T3),
    '$op_of_entry'(P1, T1, P2, T2, P3, T3, P, T).

'$current_op_name'(N) :- atom(N), !.
'$current_op_name'(N) :-
    '$get_module_data'('$operators', '$op_names', First),
    '$op_name_from'(First, N).

'$op_name_from'(N, N).
'$op_name_from'(N, M) :-
    '$get_module_data'('$operators', N, 7, 6, Next),
    Next \== [],
    '$op_name_from'(Next, M).

'$op_of_entry'(P, T, _, _, _, _, P, T) :- P > 0.
'$op_of_entry'(_, _, P, T, _, _, P, T) :- P > 0.
'$op_of_entry'(_, _, _, _, P, T, P, T) :- P > 0.

'$check_current_op'(P, T, N) :-
    '$check_current_priority'(P),
    '$check_current_specifier'(T),
    '$check_current_name'(N).

'$check_current_priority'(P) :- var(P), !.
'$check_current_priority'(P) :- integer(P), P >= 0, P =< 1200, !.
'$check_current_priority'(P) :-
    throw(error(domain_error(operator_priority, P), context(current_op/3, 1))).

'$check_current_specifier'(T) :- var(T), !.
'$check_current_specifier'(T) :- atom(T), '$op_specifier'(T, _), !.
'$check_current_specifier'(T) :-
    throw(error(domain_error(operator_specifier, T), context(current_op/3, 2))).

'$check_current_name'(N) :- var(N), !.
'$check_current_name'(N) :- atom(N), !.
'$check_current_name'(N) :-
    throw(error(type_error(atom, N), context(current_op/3, 3))).
