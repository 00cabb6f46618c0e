% The predicates the engine calls at start-up, after a fatal error and on
% an interrupt.
%
% boot/0 runs the directives of a program compiled ahead of time, loads
% the -l file, then runs the program's main goal and ends: the goal of an
% initialization(Goal, main) directive, else main/0 (a main/0 that the -l
% file defines too); without either it runs the interactive top level
% (toplevel.pl). The main goal runs with the program's module as the
% type-in module, where the goals it calls through call/N, findall/3 and
% the like resolve: a program that the -l file brought runs as it would
% compiled ahead of time. An exception that nothing catches in the main
% goal is shown on
% user_error and then ends the run as uncaught. The
% recovery goals name their module: the program may have changed the
% type-in module. reboot/1 runs after a fatal error (with 3), on abort/0
% and on '$reboot'/1: under the top level it starts the top level again;
% otherwise it calls the program's restart/1 when there is one and fails
% when not, so that a run that died ends as a failure. Ctrl-C brings up
% the top level's menu, or is only reported while main/0 runs.

boot :-
    '$boot_program_ops',
    '$boot_program_directives',
    '$load_flag_file',
    '$boot_program_module'(M),
    (   '$bb_get'(prolog, '$program_main', Main)
    ->  '$bb_delete'(prolog, '$program_main', _),
        '$typein_module'(_, M),
        catch(Main, Ball, prolog:'$uncaught'(Ball)),
        halt
    ;   '$predicate_property'(main, _, _, M, _)
    ->  '$typein_module'(_, M),
        catch(M:main, Ball, prolog:'$uncaught'(Ball))
    ;   '$toplevel'
    ).

reboot(Reason) :-
    '$toplevel_running', !,
    '$toplevel_restart'(Reason).
reboot(Reason) :-
    '$boot_program_module'(M),
    '$predicate_property'(restart(_), _, _, M, _),
    catch(M:restart(Reason), Ball, prolog:'$uncaught'(Ball)).

'$uncaught'(Ball) :-
    '$print_uncaught'(Ball),
    throw(Ball).

control_c_handler :-
    '$toplevel_running', !,
    '$toplevel_interrupt'.
control_c_handler :-
    '$display'(user_error, '{Interrupt: continuing}'),
    nl(user_error),
    '$reset_ctrlc_pending'.

% The file named by -l is consulted before anything else runs.
'$load_flag_file' :-
    catch('$flag_file'(File), _, fail),
    !,
    catch(consult(File), Ball, '$print_uncaught'(Ball)).
'$load_flag_file'.

% The module of the program's main/0 and restart/1: the type-in module,
% which a program compiled ahead of time makes user; a program that the -l
% file brought is in user too, though consulting it gave the type-in
% module back as it was, so user becomes the type-in module again: the
% goals that the program meta-calls run there.
'$boot_program_module'(M) :-
    '$typein_module'(T, T),
    (   T == prolog -> M = user, '$typein_module'(_, user) ; M = T ).

% The op/3 directives of a program compiled ahead of time, which the boot
% loop (it runs only native built-ins) skips: the compile driver hands
% them over in a list on the blackboard, and they take effect before the
% program runs.
'$boot_program_ops' :-
    '$bb_get'(prolog, '$program_ops', Ops),
    !,
    '$bb_delete'(prolog, '$program_ops', _),
    '$boot_run_ops'(Ops).
'$boot_program_ops'.

'$boot_run_ops'([]).
'$boot_run_ops'([Op|Ops]) :-
    catch(Op, Ball, '$print_uncaught'(Ball)),
    '$boot_run_ops'(Ops).

% The other directives of a program compiled ahead of time, in the order
% of its files, which the compile driver hands over in a list as it does
% the operators: they run as the loader runs a file's directives, the
% initialization goals after them. Each names the file and line it was
% compiled from, which its messages give.
'$boot_program_directives' :-
    '$bb_get'(prolog, '$program_directives', Ds),
    !,
    '$bb_delete'(prolog, '$program_directives', _),
    '$consult_program_directives'(Ds).
'$boot_program_directives'.
