% The debugger: trace/0, debug/0, notrace/0, nodebug/0, spy/1, nospy/1,
% nospyall/0, leash/1, debugging/0, and the predicates the engine calls
% while the debugger is on (debug_goal/2, interpret_compiled_goal/3,
% slow_apply/3).
%
% Mode. The engine's debugger mode ('$debugger_local'/2) is off, trace
% (stop at every port), debug (stop at spied predicates only) or the
% invocation number of a box being skipped (nothing is shown until that
% box reaches a port). While it is not off, the engine sends calls of
% spied and dynamic predicates, call_module/2 and ':'/2 here, and so the
% leaves of call/1, which metacall/4 runs through call_module/2. The
% user's choice is kept in '$debugger_global'/2 as well.
%
% Boxes. Each call the debugger sees runs in a box that shows its ports
% (call, exit, redo, fail, exception). A box is a choicepoint of
% '$debug_box'/6 whose registers are: X0 the invocation number, X1 what a
% retry or a forced failure hands to its alternative (the atom retry or
% fail), X2 what the box runs (compiled, or clauses(Definition) for a
% predicate whose clauses the debugger interprets) paired with the
% choicepoint level before the box, X3 a bound mark
% (every debugger choicepoint here has one), X4 the ancestor list
% ['$frame'(Inv, Depth, Goal, Module)|Parent], X5 '$$retry_hook'. The
% engine's '$retry_cut'/2 finds a box by its invocation number, makes it
% the current choicepoint and writes X1; failing then runs the box's
% alternative, which runs the goal again (retry) or shows its fail port.
%
% A box whose goal exits leaving no choicepoints is cut away. One that
% leaves some pushes a second debugger choicepoint, '$debug_exited'/6,
% whose X4 is the parent's ancestor list. So the newest debugger
% choicepoint tells a new call its parent ('$debugger_ancestors'/1), even
% from inside compiled code. Backtracking into '$debug_exited'/6 shows the
% redo port, and passes a retry or forced failure that the parent asks
% for on towards the parent's box. Invocation numbers come from a counter
% that starts again at 1 when no debugger choicepoint is left.
%
% Only the port code writes and reads, with the debugger mode off, so
% nothing it calls is traced. The box code between ports calls no
% meta-predicate. Built-ins and compiled predicates run as one step
% ('$nodebug_call'/2), with the mode left on, so that spied and dynamic
% predicates they call come back to the debugger.

% --- Switching the debugger -----------------------------------------------------

trace :- '$debug_set_mode'(trace).

debug :- '$debug_set_mode'(debug).

notrace :- '$debug_set_mode'(off).

nodebug :- '$debug_set_mode'(off).

'$debug_set_mode'(Mode) :-
    '$debugger_global'(_, Mode),
    '$debugger_local'(_, Mode),
    '$debug_mode_message'(Mode).

'$debug_mode_message'(Mode) :-
    '$debug_mode_text'(Mode, Text),
    '$display'(user_error, '{'),
    '$display'(user_error, Text),
    '$display'(user_error, '}'),
    nl(user_error).

'$debug_mode_text'(off, 'The debugger is switched off').
'$debug_mode_text'(trace, 'The debugger will creep: every port is shown (trace)').
'$debug_mode_text'(debug, 'The debugger will leap: only spypoints are shown (debug)').

debugging :-
    '$debugger_global'(Mode, Mode),
    '$debug_mode_message'(Mode),
    '$debug_spypoints'(Spies),
    (   Spies == []
    ->  '$display'(user_error, 'There are no spypoints'), nl(user_error)
    ;   '$display'(user_error, 'Spypoints:'), nl(user_error),
        '$debug_show_specs'(Spies)
    ),
    '$leash_mode'(Bits, Bits),
    '$debug_leashed_ports'(Bits, Ports),
    '$display'(user_error, 'Leashed ports: '),
    (   Ports == [] -> '$display'(user_error, none) ; '$debug_show_words'(Ports) ),
    nl(user_error).

'$debug_show_specs'([]).
'$debug_show_specs'([S|Ss]) :-
    '$display'(user_error, '    '), '$debug_write_spec'(S), nl(user_error),
    '$debug_show_specs'(Ss).

'$debug_show_words'([W]) :- !, '$display'(user_error, W).
'$debug_show_words'([W|Ws]) :- '$display'(user_error, W), '$display'(user_error, ', '), '$debug_show_words'(Ws).

% --- Leashing -----------------------------------------------------------------------

% The leash mode is a bit set of the ports at which the debugger asks.
'$debug_port_bit'(call, 1).
'$debug_port_bit'(exit, 2).
'$debug_port_bit'(redo, 4).
'$debug_port_bit'(fail, 8).
'$debug_port_bit'(exception, 16).

leash(Spec) :-
    '$debug_leash_ports'(Spec, Ports),
    !,
    '$debug_ports_bits'(Ports, 0, Bits),
    '$leash_mode'(_, Bits),
    '$debug_leashed_ports'(Bits, Shown),
    '$display'(user_error, '{Leashed ports: '),
    (   Shown == [] -> '$display'(user_error, none) ; '$debug_show_words'(Shown) ),
    '$display'(user_error, '}'),
    nl(user_error).
leash(Spec) :- var(Spec), !,
    throw(error(instantiation_error, context(leash/1, 1))).
leash(Spec) :-
    throw(error(domain_error(leash_specifier, Spec), context(leash/1, 1))).

'$debug_leash_ports'(Spec, _) :- var(Spec), !, fail.
'$debug_leash_ports'(full, [call, exit, redo, fail, exception]).
'$debug_leash_ports'(tight, [call, redo, fail, exception]).
'$debug_leash_ports'(half, [call, redo]).
'$debug_leash_ports'(loose, [call]).
'$debug_leash_ports'(off, []).
'$debug_leash_ports'(Port, [Port]) :- '$debug_port_bit'(Port, _).
'$debug_leash_ports'(Ports, Ports) :- '$debug_port_list'(Ports).

'$debug_port_list'([]).
'$debug_port_list'([P|Ps]) :- atom(P), '$debug_port_bit'(P, _), '$debug_port_list'(Ps).

'$debug_ports_bits'([], Bits, Bits).
'$debug_ports_bits'([P|Ps], Bits0, Bits) :-
    '$debug_port_bit'(P, B),
    Bits1 is Bits0 \/ B,
    '$debug_ports_bits'(Ps, Bits1, Bits).

'$debug_leashed_ports'(Bits, Ports) :-
    '$debug_leashed_ports'([call, exit, redo, fail, exception], Bits, Ports).

'$debug_leashed_ports'([], _, []).
'$debug_leashed_ports'([P|Ps], Bits, Ports) :-
    '$debug_port_bit'(P, B),
    (   Bits /\ B =:= 0 -> Ports = Ports1 ; Ports = [P|Ports1] ),
    '$debug_leashed_ports'(Ps, Bits, Ports1).

% --- Spy points -----------------------------------------------------------------------

% The spypoints placed, as M:Name/Arity, kept so that debugging/0 and
% nospyall/0 can find them; the predicate records hold the switch itself.
'$debug_spypoints'(Spies) :-
    (   '$bb_get'(prolog, '$debug_spypoints', L) -> true ; L = [] ),
    '$debug_live_spies'(L, Spies).

'$debug_live_spies'([], []).
'$debug_live_spies'([M:N/A|L], Spies) :-
    functor(H, N, A),
    (   '$spypoint'(H, M, on, on) -> Spies = [M:N/A|Spies1] ; Spies = Spies1 ),
    '$debug_live_spies'(L, Spies1).

spy(Spec) :-
    '$typein_module'(M, M),
    '$debug_spy_specs'(Spec, M, on, spy/1),
    '$debugger_global'(Mode, Mode),
    (   Mode == off -> debug ; true ).

nospy(Spec) :-
    '$typein_module'(M, M),
    '$debug_spy_specs'(Spec, M, off, nospy/1).

nospyall :-
    '$debug_spypoints'(Spies),
    '$debug_spy_each'(Spies, off),
    '$bb_put'(prolog, '$debug_spypoints', []).

'$debug_spy_specs'(S, _, _, PI) :- var(S), !,
    throw(error(instantiation_error, context(PI, 1))).
'$debug_spy_specs'([], _, _, _) :- !.
'$debug_spy_specs'([S|Ss], M, Switch, PI) :- !,
    '$debug_spy_specs'(S, M, Switch, PI),
    '$debug_spy_specs'(Ss, M, Switch, PI).
'$debug_spy_specs'(M:S, _, Switch, PI) :- atom(M), !,
    '$debug_spy_specs'(S, M, Switch, PI).
'$debug_spy_specs'(S, M, Switch, PI) :-
    '$debug_spec_preds'(S, M, PI, Preds),
    (   Preds == []
    ->  '$display'(user_error, '{Warning: no predicate matches '),
        writeq(user_error, S),
        '$display'(user_error, '}'),
        nl(user_error)
    ;   '$debug_spy_each'(Preds, Switch)
    ).

% The predicates that Name or Name/Arity names in module M, as M:N/A.
'$debug_spec_preds'(N/A, M, _, Preds) :- atom(N), integer(A), A >= 0, !,
    functor(H, N, A),
    (   '$debug_spy_home'(H, M, Home) -> Preds = [Home:N/A] ; Preds = [] ).
'$debug_spec_preds'(N, M, _, Preds) :- atom(N), !,
    '$debug_quietly'(findall(Home:N/A,
                             ( '$predicate_property'(H, _, _, M, _), functor(H, N, A),
                               '$debug_spy_home'(H, M, Home) ),
                             Preds)).

'$debug_spec_preds'(S, _, PI, _) :-
    throw(error(type_error(predicate_indicator, S), context(PI, 1))).

% Goal once, with the debugger off meanwhile, so that what it meta-calls
% is not traced.
'$debug_quietly'(Goal) :-
    '$debugger_local'(Mode, off),
    (   catch(Goal, Ball, true) -> Ok = true ; Ok = false ),
    '$debugger_local'(_, Mode),
    Ok == true,
    (   var(Ball) -> true ; throw(Ball) ).

% A predicate M can call, by the module that defines it; M's own first,
% then the library's.
'$debug_spy_home'(H, M, Home) :-
    '$predicate_property'(H, _, _, M, Home0), !,
    ( Home0 == [] -> Home = M ; Home = Home0 ).
'$debug_spy_home'(H, _, prolog) :-
    '$predicate_property'(H, _, _, prolog, _).

% The library's hidden predicates run the debugger itself: a spypoint on
% one would call the debugger from inside it.
'$debug_spy_each'([], _).
'$debug_spy_each'([M:N/A|Ps], Switch) :-
    functor(H, N, A),
    (   Switch == on, '$debug_hidden'(H, M)
    ->  '$debug_spy_message'('{Warning: no spypoint can be placed on ', M:N/A)
    ;   '$spypoint'(H, M, Old, Switch)
    ->  '$debug_spy_note'(Switch, Old, M:N/A)
    ;   true
    ),
    '$debug_spy_each'(Ps, Switch).

'$debug_spy_note'(on, Old, P) :-
    (   '$bb_get'(prolog, '$debug_spypoints', L0) -> true ; L0 = [] ),
    (   memberchk(P, L0) -> L = L0 ; append(L0, [P], L) ),
    '$bb_put'(prolog, '$debug_spypoints', L),
    (   Old == on -> Text = '{There is already a spypoint on ' ; Text = '{Spypoint placed on ' ),
    '$debug_spy_message'(Text, P).
'$debug_spy_note'(off, Old, P) :-
    (   '$bb_get'(prolog, '$debug_spypoints', L0) -> true ; L0 = [] ),
    '$debug_list_without'(L0, P, L),
    '$bb_put'(prolog, '$debug_spypoints', L),
    (   Old == on -> Text = '{Spypoint removed from ' ; Text = '{There is no spypoint on ' ),
    '$debug_spy_message'(Text, P).

'$debug_spy_message'(Text, P) :-
    '$display'(user_error, Text),
    '$debug_write_spec'(P),
    '$display'(user_error, '}'),
    nl(user_error).

'$debug_write_spec'(M:N/A) :-
    writeq(user_error, M), '$display'(user_error, ':'),
    writeq(user_error, N), '$display'(user_error, '/'), '$display'(user_error, A).

'$debug_list_without'([], _, []).
'$debug_list_without'([X|Xs], P, L) :-
    (   X == P -> L = L1 ; L = [X|L1] ),
    '$debug_list_without'(Xs, P, L1).

% --- The engine's entries -----------------------------------------------------------

debug_goal(Goal, Module) :-
    '$metachoice'(L),
    '$debug_parent'(Anc),
    '$debug_body'(Goal, Module, Anc, L).

interpret_compiled_goal(Goal, Module, Definition) :-
    '$debug_parent'(Anc),
    '$debug_enter'(Goal, Module, clauses(Definition), Anc).

% A goal woken by binding a variable is traced as a goal of the box in
% which the binding happened: the goal of a freeze/2, the check of a
% dif/2 (one step, shown as the dif/2 goal), a call that waited for its
% block declaration. A woken goal that would only wait again (a frozen
% variable bound to another variable, a call still blocked) runs
% untraced. Goals wake at the next call, so a box that ran compiled code
% makes one ('$debug_wake_point'/0) before its exit port switches the
% debugger off.
slow_apply(Goal, Definition, _) :-
    '$debug_parent'(Anc),
    '$debug_woken'(Goal, Definition, Anc).

'$debug_woken'('$freeze'(V, G), _, Anc) :- nonvar(V), !,
    '$typein_module'(M, M),
    '$debug_woken_goal'(M:G, Anc).
'$debug_woken'('$dif'(X, Y), _, Anc) :- !,
    '$debug_woken_goal'(prolog:dif(X, Y), Anc).
'$debug_woken'(Goal, _, Anc) :-
    '$debug_blocked_call'(Goal, M),
    \+ '$blocked_goal'(Goal, M),
    !,
    '$debug_woken_goal'(M:Goal, Anc).
'$debug_woken'(Goal, Definition, _) :-
    '$debug_switch_off'(Mode),
    '$apply'(Goal, Definition, _),
    '$debug_switch_back'(Mode).

'$debug_woken_goal'(G, Anc) :-
    '$typein_module'(M, M),
    '$debug_program_parent'(Anc, M, Parent),
    '$metachoice'(L),
    '$debug_body'(G, M, Parent, L).

% The module of a call that waited for its block declaration: the
% program's, else the library's.
'$debug_blocked_call'(Goal, M) :-
    callable(Goal),
    '$typein_module'(M0, M0),
    '$goal_module'(Goal, M0, M),
    '$predicate_property'(Goal, _, _, M, _).

'$debug_wake_point'.

% The goal is the program's, even where a library predicate's box bound
% its variable: the library predicates it calls are shown.
'$debug_program_parent'(['$frame'(I, D, G, _)|A], M, ['$frame'(I, D, G, M)|A]).
'$debug_program_parent'([], _, []).

'$debug_switch_off'(Mode) :- '$debugger_local'(Mode, off).
'$debug_switch_off'(Mode) :- '$debugger_local'(_, Mode), fail.

'$debug_switch_back'(Mode) :- '$debugger_local'(_, Mode).
'$debug_switch_back'(_) :- '$debugger_local'(_, off), fail.

% A query of the top level: the debugger sees the query only, in the mode
% the user chose, and not the top level's own work around it (reading,
% consulting, showing answers). The mode is the user's again whenever
% the query runs, also when it is backtracked into, and off once it has
% left; the undo goals leave no choicepoint, so a query's answer is as
% determinate as the query. A query that only switches the debugger off
% runs outside it: it would otherwise stop at its own call port.
'$debug_query'(Goal) :-
    '$debug_switch_off_goal'(Goal),
    !,
    call(Goal).
'$debug_query'(Goal) :-
    '$debugger_global'(Mode, Mode),
    '$debugger_local'(_, Mode),
    '$undo'('$debugger_local'(_, off)),
    call(Goal),
    '$debugger_local'(_, off),
    '$undo'('$debugger_local'(_, Mode)).

'$debug_switch_off_goal'(G) :- var(G), !, fail.
'$debug_switch_off_goal'(_:G) :- !, '$debug_switch_off_goal'(G).
'$debug_switch_off_goal'(notrace).
'$debug_switch_off_goal'(nodebug).
'$debug_switch_off_goal'(set_prolog_flag(debug, off)).

% The ancestors of a call: those of the box that runs it, if any.
'$debug_parent'(Anc) :- '$debugger_ancestors'(A), !, Anc = A.
'$debug_parent'([]).

% --- Interpreting a body ---------------------------------------------------------------

% '$debug_body'(Goal, Module, Ancestors, CutLevel): control constructs are
% taken apart here; every other goal gets a box. A call that its block
% declaration makes wait is left to the engine, which suspends it; it is
% traced when it wakes.
'$debug_body'(G, _, _, _) :- var(G), !,
    throw(error(instantiation_error, context(call/1, 1))).
'$debug_body'(M:G, _, Anc, L) :- !, '$debug_body'(G, M, Anc, L).
'$debug_body'((A, B), M, Anc, L) :- !,
    '$debug_body'(A, M, Anc, L),
    '$debug_body'(B, M, Anc, L).
'$debug_body'((C -> T ; E), M, Anc, L) :- !,
    (   '$metachoice'(CL), '$debug_body'(C, M, Anc, CL)
    ->  '$debug_body'(T, M, Anc, L)
    ;   '$debug_body'(E, M, Anc, L)
    ).
'$debug_body'((A ; B), M, Anc, L) :- !,
    (   '$debug_body'(A, M, Anc, L)
    ;   '$debug_body'(B, M, Anc, L)
    ).
'$debug_body'((C -> T), M, Anc, L) :- !,
    (   '$metachoice'(CL), '$debug_body'(C, M, Anc, CL)
    ->  '$debug_body'(T, M, Anc, L)
    ).
'$debug_body'(\+ G, M, Anc, _) :- !,
    \+ ( '$metachoice'(CL), '$debug_body'(G, M, Anc, CL) ).
'$debug_body'(!, _, _, L) :- !, '$metacut'(L).
'$debug_body'(true, _, _, _) :- !.
'$debug_body'(G, M, Anc, _) :- callable(G), !,
    '$goal_module'(G, M, M1),
    (   ( '$debug_hidden'(G, M1) ; '$debug_inside_library'(M1, Anc) ; '$blocked_goal'(G, M1) )
    ->  '$nodebug_call'(G, M1)
    ;   '$current_clauses'(G, Def, M1)
    ->  '$debug_enter'(G, M1, clauses(Def), Anc)
    ;   '$debug_enter'(G, M1, compiled, Anc)
    ).
'$debug_body'(G, _, _, _) :-
    throw(error(type_error(callable, G), context(call/1, 1))).

% The library's own '$' predicates are not shown; the goals they meta-call
% are.
'$debug_hidden'(G, prolog) :-
    functor(G, N, _),
    atom_codes(N, [0'$|_]).

% A library predicate that a library predicate's box calls is a part of
% that box's one step (consult/1 opening its file, findall/3 collecting);
% the program's own predicates that it calls are shown.
'$debug_inside_library'(prolog, ['$frame'(_, _, _, prolog)|_]).

% --- Boxes -------------------------------------------------------------------------------

'$debug_enter'(Goal, M, Run, Anc) :-
    '$debug_next_invocation'(Inv),
    (   Anc = ['$frame'(_, D0, _, _)|_] -> Depth is D0 + 1 ; Depth = 1 ),
    '$metachoice'(Before),
    '$debug_box'(Inv, call, Run-Before, box, ['$frame'(Inv, Depth, Goal, M)|Anc], '$$retry_hook').

% Invocation numbers count up from 1 while any box is alive; a retry
% numbers again from the box retried.
'$debug_next_invocation'(Inv) :-
    (   '$debugger_invocation'(_), '$bb_get'(prolog, '$debug_invocation', I)
    ->  Inv is I + 1
    ;   Inv = 1
    ),
    '$bb_put'(prolog, '$debug_invocation', Inv).

'$debug_box'(Inv, _, Run, _, Anc, '$$retry_hook') :-
    Anc = [Frame|_],
    '$debug_port'(call, Frame, Action),
    '$debug_called'(Action, Inv, Run, Anc).
'$debug_box'(Inv, Request, Run, Mark, Anc, Hook) :-
    '$debug_box_again'(Request, Inv, Run, Mark, Anc, Hook).

'$debug_box_again'(retry, Inv, Run, Mark, Anc, Hook) :- !,
    '$bb_put'(prolog, '$debug_invocation', Inv),
    '$debug_box'(Inv, call, Run, Mark, Anc, Hook).
'$debug_box_again'(_, Inv, Run, Mark, Anc, Hook) :-
    '$debug_failed'(Inv, call, Run, Mark, Anc, Hook).

% The fail port keeps a debugger choicepoint of its own, so that a retry
% asked for there finds the box.
'$debug_failed'(Inv, _, _, _, [Frame|_], '$$retry_hook') :-
    '$debug_port'(fail, Frame, Action),
    '$debug_leave'(Action, Inv),
    !,
    fail.
'$debug_failed'(Inv, retry, Run, Mark, Anc, Hook) :-
    '$bb_put'(prolog, '$debug_invocation', Inv),
    '$debug_box'(Inv, call, Run, Mark, Anc, Hook).

'$debug_called'(Action, Inv, Run, Anc) :-
    '$debug_leave'(Action, Inv),
    '$debug_guarded'(Inv, Run, Anc).

% Actions that leave the box: fail, retry and abort; the others go on.
'$debug_leave'(fail, Inv) :- !, '$retry_cut'(Inv, fail), fail.
'$debug_leave'(retry, Inv) :- !, '$retry_cut'(Inv, retry), fail.
'$debug_leave'(abort, _) :- !, '$debug_abort'.
'$debug_leave'(_, _).

% Under the top level abort/0 restarts it; a program's run ends with an
% exception that it may catch.
'$debug_abort' :- '$toplevel_running', !, abort.
'$debug_abort' :- throw('$aborted').

'$debug_guarded'(Inv, Run-Before, Anc) :-
    '$debug_protect'(Run, Anc, Det, '$$catch_hook'),
    '$debug_exit'(Inv, Det, Before, Anc).

% The goal runs under a catcher, as catch/3 runs it: the fourth register
% holds '$$catch_hook' until an exception replaces it with the ball.
'$debug_protect'(Run, Anc, Det, '$$catch_hook') :-
    '$metachoice'(B0),
    '$debug_run'(Run, Anc),
    '$metachoice'(B1),
    (   B1 == B0 -> Det = det ; Det = nondet ).
'$debug_protect'(_, [Frame|_], _, Thrown) :-
    Thrown \== '$$catch_hook',
    '$ball_term'(Thrown, Ball),
    '$debug_exception'(Ball, Frame).

'$debug_exception'('$aborted', _) :- !, throw('$aborted').
'$debug_exception'(Ball, Frame) :-
    '$debug_port'(exception(Ball), Frame, Action),
    Frame = '$frame'(Inv, _, _, _),
    '$debug_leave'(Action, Inv),
    throw(Ball).

'$debug_run'(compiled, ['$frame'(_, _, G, M)|_]) :-
    '$nodebug_call'(G, M),
    '$debug_wake_point'.
'$debug_run'(clauses(Def), Anc) :-
    Anc = ['$frame'(_, _, G, M)|_],
    '$metachoice'(L),
    '$current_instance'(G, Body, Def, _),
    '$debug_body'(Body, M, Anc, L).

% A goal that left no choicepoints leaves no trace of its box either, so
% that its parent's exit is as determinate as the goals it ran.
'$debug_exit'(Inv, Det, Before, [Frame|Parent]) :-
    '$debug_port'(exit(Det), Frame, Action),
    '$debug_leave'(Action, Inv),
    (   Det == det
    ->  '$metacut'(Before)
    ;   '$debug_exited'(Inv, none, Frame, box, Parent, '$$retry_hook')
    ).

% Above the goal's own choicepoints: the redo port of a goal that left
% some. A retry or failure that the parent box asks for finds this
% choicepoint first (its ancestors begin with the parent's frame), and
% passes the request on towards the parent's box.
'$debug_exited'(_, _, _, _, _, '$$retry_hook').
'$debug_exited'(_, Request, Frame, _, Parent, _) :-
    '$debug_reentered'(Request, Parent, Frame).

'$debug_reentered'(Request, ['$frame'(P, _, _, _)|_], _) :-
    ( Request == retry ; Request == fail ), !,
    '$retry_cut'(P, Request),
    fail.
'$debug_reentered'(_, _, Frame) :-
    '$debug_port'(redo, Frame, Action),
    Frame = '$frame'(Inv, _, _, _),
    '$debug_leave'(Action, Inv),
    fail.

% --- Ports ---------------------------------------------------------------------------------

% '$debug_port'(Port, Frame, Action): show the port when the mode says so,
% ask at a leashed one, and set the mode the answer chooses. Port is call,
% exit(Det), redo, fail or exception(Ball).
'$debug_port'(Port, Frame, Action) :-
    '$debugger_local'(Mode, off),
    '$debug_port_mode'(Mode, Port, Frame, Action, Mode1),
    '$debugger_local'(_, Mode1).

'$debug_port_mode'(off, _, _, creep, off) :- !.
'$debug_port_mode'(Skip, _, '$frame'(Inv, _, _, _), creep, Skip) :-
    integer(Skip), Inv > Skip, !.
'$debug_port_mode'(Mode, Port, Frame, Action, Mode1) :-
    Frame = '$frame'(_, _, G, M),
    (   '$spypoint'(G, M, on, on) -> Spied = yes ; Spied = no ),
    (   Mode == debug, Spied == no
    ->  Action = creep, Mode1 = debug
    ;   '$debug_show_port'(Port, Frame, Spied),
        '$debug_ask'(Port, Frame, Spied, Action),
        '$debug_next_mode'(Action, Port, Frame, Mode, Mode1)
    ).

'$debug_next_mode'(creep, _, _, _, trace).
'$debug_next_mode'(leap, _, _, _, debug).
'$debug_next_mode'(skip, Port, '$frame'(Inv, _, _, _), _, Mode) :-
    (   ( Port == call ; Port == redo ) -> Mode = Inv ; Mode = trace ).
'$debug_next_mode'(nodebug, _, _, _, off) :- '$debugger_global'(_, off).
'$debug_next_mode'(retry, _, _, _, trace).
'$debug_next_mode'(fail, _, _, _, trace).
'$debug_next_mode'(abort, _, _, Mode, Mode1) :- ( integer(Mode) -> Mode1 = trace ; Mode1 = Mode ).

% The port line: a '+' for a spied predicate, a '?' for an exit that left
% choicepoints, the invocation number, the depth, the port and the goal.
'$debug_show_port'(Port, '$frame'(Inv, Depth, G, _), Spied) :-
    (   Port = exception(Ball) -> '$debug_show_ball'(Ball) ; true ),
    (   Spied == yes -> '$display'(user_error, '+') ; '$display'(user_error, ' ') ),
    (   Port == exit(nondet) -> '$display'(user_error, '?') ; '$display'(user_error, ' ') ),
    '$display'(user_error, ' ('),
    '$display'(user_error, Inv),
    '$display'(user_error, ') '),
    '$display'(user_error, Depth),
    '$display'(user_error, ' '),
    '$debug_port_name'(Port, Name),
    '$display'(user_error, Name),
    '$display'(user_error, ': '),
    '$debug_write_goal'(G).

'$debug_port_name'(call, 'Call').
'$debug_port_name'(exit(_), 'Exit').
'$debug_port_name'(redo, 'Redo').
'$debug_port_name'(fail, 'Fail').
'$debug_port_name'(exception(_), 'Exception').

'$debug_write_goal'(G) :-
    write_term(user_error, G, [quoted(true), portray(true), max_depth(10)]).

'$debug_show_ball'(error(F, C)) :- !, print_message(error, error(F, C)).
'$debug_show_ball'(Ball) :-
    '$display'(user_error, '{Exception: '),
    '$debug_write_goal'(Ball),
    '$display'(user_error, '}'),
    nl(user_error).

'$debug_port_key'(call, call).
'$debug_port_key'(exit(_), exit).
'$debug_port_key'(redo, redo).
'$debug_port_key'(fail, fail).
'$debug_port_key'(exception(_), exception).

% Ask at a leashed port; at any other, go on creeping.
'$debug_ask'(Port, Frame, Spied, Action) :-
    '$debug_port_key'(Port, Key),
    '$debug_port_bit'(Key, Bit),
    '$leash_mode'(Bits, Bits),
    (   integer(Bits), Bits /\ Bit =\= 0
    ->  '$debug_answer'(Port, Frame, Spied, Action)
    ;   nl(user_error),
        Action = creep
    ).

% Answers are read as a line from user_input; its first letter decides.
% The end of the input creeps.
'$debug_answer'(Port, Frame, _, Action) :-
    '$display'(user_error, ' ? '),
    flush_output(user_error),
    '$prompt'(Old, ''),
    '$debug_read_line'(Codes),
    '$prompt'(_, Old),
    (   Codes == end_of_file
    ->  nl(user_error), Action = creep
    ;   '$debug_first_letter'(Codes, Letter),
        (   '$debug_option'(Letter, Option)
        ->  '$debug_option_action'(Option, Port, Frame, Action)
        ;   '$display'(user_error, '{Unknown answer; h for help}'), nl(user_error),
            Action = again
        )
    ),
    Action \== again,
    !.
'$debug_answer'(Port, Frame, Spied, Action) :-
    '$debug_show_port'(Port, Frame, Spied),
    '$debug_answer'(Port, Frame, Spied, Action).

% Reading past the end of the input is an error: that, too, is the end.
'$debug_read_line'(Codes) :-
    '$debug_get'(C),
    (   C =:= -1 -> Codes = end_of_file
    ;   '$debug_rest_of_line'(C, Codes)
    ).

'$debug_rest_of_line'(10, []) :- !.
'$debug_rest_of_line'(-1, []) :- !.
'$debug_rest_of_line'(C, [C|Cs]) :- '$debug_get'(C1), '$debug_rest_of_line'(C1, Cs).

'$debug_get'(C) :- catch(get0(user_input, C), _, C = -1).

'$debug_first_letter'([], 0'c).
'$debug_first_letter'([C|Cs], L) :- ( C =< 0'  -> '$debug_first_letter'(Cs, L) ; L = C ).

'$debug_option'(0'c, creep).
'$debug_option'(13, creep).
'$debug_option'(0'l, leap).
'$debug_option'(0's, skip).
'$debug_option'(0'r, retry).
'$debug_option'(0'f, fail).
'$debug_option'(0'a, abort).
'$debug_option'(0'n, nodebug).
'$debug_option'(0'g, ancestors).
'$debug_option'(0'w, write).
'$debug_option'(0'd, display).
'$debug_option'(0'+, spy).
'$debug_option'(0'-, nospy).
'$debug_option'(0'=, debugging).
'$debug_option'(0'h, help).
'$debug_option'(0'?, help).

% Options that only show something ask again.
'$debug_option_action'(ancestors, _, _, again) :- !, '$debug_show_ancestors'.
'$debug_option_action'(write, _, '$frame'(_, _, G, _), again) :- !,
    '$display'(user_error, '    '), writeq(user_error, G), nl(user_error).
'$debug_option_action'(display, _, '$frame'(_, _, G, _), again) :- !,
    '$display'(user_error, '    '), '$display'(user_error, G), nl(user_error).
'$debug_option_action'(spy, _, '$frame'(_, _, G, M), again) :- !,
    functor(G, N, A), '$debug_spy_each'([M:N/A], on).
'$debug_option_action'(nospy, _, '$frame'(_, _, G, M), again) :- !,
    functor(G, N, A), '$debug_spy_each'([M:N/A], off).
'$debug_option_action'(debugging, _, _, again) :- !, debugging.
'$debug_option_action'(help, _, _, again) :- !, '$debug_help'.
'$debug_option_action'(skip, Port, _, creep) :- Port \== call, Port \== redo, !.
'$debug_option_action'(retry, exception(_), _, retry) :- !.
'$debug_option_action'(Action, _, _, Action).

% The boxes the current one runs in, innermost first, as the port lines
% show them. The newest box with ancestors is the current one's.
'$debug_show_ancestors' :-
    (   '$debugger_ancestors'([_|Anc]) -> true ; Anc = [] ),
    '$display'(user_error, 'Ancestors:'), nl(user_error),
    '$debug_show_frames'(Anc).

'$debug_show_frames'([]).
'$debug_show_frames'(['$frame'(Inv, Depth, G, _)|Fs]) :-
    '$display'(user_error, '    ('), '$display'(user_error, Inv),
    '$display'(user_error, ') '), '$display'(user_error, Depth),
    '$display'(user_error, ' '), '$debug_write_goal'(G), nl(user_error),
    '$debug_show_frames'(Fs).

'$debug_help' :-
    '$debug_help_line'(Line),
    '$display'(user_error, Line), nl(user_error),
    fail.
'$debug_help'.

'$debug_help_line'('Answers at a port, each followed by Return:').
'$debug_help_line'('    c, Return  creep: go on to the next port').
'$debug_help_line'('    l          leap: go on to the next spypoint').
'$debug_help_line'('    s          skip: run this goal to its end unseen').
'$debug_help_line'('    r          retry: run this goal again from its call').
'$debug_help_line'('    f          fail: make this goal fail now').
'$debug_help_line'('    a          abort the run').
'$debug_help_line'('    n          nodebug: switch the debugger off').
'$debug_help_line'('    g          show the ancestors of this goal').
'$debug_help_line'('    w, d       write the goal quoted, or as display/1 does').
'$debug_help_line'('    +, -       place or remove a spypoint on this predicate').
'$debug_help_line'('    =          show the debugger''s state').
'$debug_help_line'('    h, ?       this help').
