% The operator table: op/3, current_op/3, and the lookups that the reader
% and the writer make for one name at a time.
%
% The table itself is native ('$op_get'/4, '$op_put'/4 and
% '$op_table_names'/1, over builtins/operator_table.cpp), so that the
% reader and the writer look operators up without calling Prolog. It is
% filled with the standard operators on first use; a name whose operators
% are all removed keeps its entry with priorities 0.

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
'$op_class_slot'(infix, 1).
'$op_class_slot'(postfix, 2).

% --- Lookups -----------------------------------------------------------------

% '$prefix_op'(+Name, -Priority, -Type) and the infix and postfix forms:
% the operator of that class named Name; fail when there is none.
'$prefix_op'(Name, P, T) :- '$op_lookup'(Name, 0, P, T).
'$infix_op'(Name, P, T) :- '$op_lookup'(Name, 1, P, T).
'$postfix_op'(Name, P, T) :- '$op_lookup'(Name, 2, P, T).

'$op_lookup'(Name, Class, P, T) :-
    '$ops_ready',
    '$op_get'(Name, Class, P, T).

% '$op_class'(+Name, +Class, -Priority, -Type): the lookup itself, for a
% caller that has made sure of the table ('$ops_ready'/0) already; Class is
% 0 for prefix, 1 for infix and 2 for postfix operators.
'$op_class'(Name, Class, P, T) :- '$op_get'(Name, Class, P, T).

% '$is_op'(+Name): Name is an operator of some class.
'$is_op'(Name) :-
    '$ops_ready',
    '$op_class_slot'(_, Class),
    '$op_get'(Name, Class, _, _),
    !.

% The comma is always an operator once the table is filled: op/3 may not
% change it.
'$ops_ready' :- '$op_get'(',', 1, _, _), !.
'$ops_ready' :-
    '$standard_names'(Names),
    '$standard_ops_put'(Names).

'$standard_names'(Names) :- '$standard_names'([], Names).

'$standard_names'(Seen, Names) :-
    '$standard_op'(_, _, Name),
    \+ memberchk(Name, Seen),
    !,
    '$standard_names'([Name|Seen], Names).
'$standard_names'(Names, Names).

% Names come latest first, so that current_op/3 gives the standard
% operators in the order of the table above.
'$standard_ops_put'([]).
'$standard_ops_put'([Name|Names]) :-
    (   '$standard_op'(P, T, Name),
        '$op_define'(Name, P, T),
        fail
    ;   true
    ),
    '$standard_ops_put'(Names).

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
'$op_clash'(infix, 2).
'$op_clash'(postfix, 1).

'$op_define_all'([], _, _).
'$op_define_all'([N|Ns], P, T) :-
    '$op_define'(N, P, T),
    '$op_define_all'(Ns, P, T).

'$op_define'(N, P, T) :-
    '$op_specifier'(T, Class),
    '$op_class_slot'(Class, Slot),
    '$op_put'(N, Slot, P, T).

% --- current_op/3 ----------------------------------------------------------------

current_op(P, T, N) :-
    '$check_current_op'(P, T, N),
    '$ops_ready',
    '$current_op_name'(N),
    '$op_class_slot'(_, Class),
    '$op_get'(N, Class, P, T).

'$current_op_name'(N) :- atom(N), !.
'$current_op_name'(N) :-
    '$op_table_names'(Names),
    '$op_name_member'(Names, N).

'$op_name_member'([N|_], N).
'$op_name_member'([_|Ns], N) :- '$op_name_member'(Ns, N).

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
