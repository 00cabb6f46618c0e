% qcompile/1: a source file compiled into a quick-load file beside it
% (the name with .ql in place of .pl), which consult/1 then loads without
% compiling.
%
% The file is read as consult/1 reads it (operators declared by op/3
% directives hold for the rest of the file; term_expansion/2 and grammar
% rules are expanded), and written by the quick-load writer: each
% predicate where its first clause is, all its clauses together, as a
% $define_predicate/2 term and its $compiled_clause/4 terms; a clause of
% a predicate declared dynamic in the file as an assertz/1 directive;
% every directive as it is, run when the quick-load file is loaded. Calls
% and definitions are named without a module, so they resolve in the
% module that loads the file.

qcompile(Spec) :-
    '$consult_parent_dir'(Dir),
    '$consult_resolve'(Spec, Dir, qcompile/1, File),
    '$qcompile_target'(File, Target),
    open(File, read, S),
    catch('$qcompile_terms'(S, File, Terms), Ball, true),
    close(S),
    (   var(Ball) -> true ; throw(Ball) ),
    '$qcompile_items'(Terms, Items),
    ql_items(Items, Bytes),
    open(Target, write, Out, [type(binary)]),
    catch('$qcompile_put'(Bytes, Out), Ball2, true),
    close(Out),
    (   var(Ball2) -> true ; throw(Ball2) ).

'$qcompile_target'(File, Target) :-
    (   atom_concat(Base, '.pl', File) -> true ; Base = File ),
    atom_concat(Base, '.ql', Target).

'$qcompile_put'([], _).
'$qcompile_put'([B|Bs], S) :- put_byte(S, B), '$qcompile_put'(Bs, S).

% The terms of the file in order, expanded; op/3 directives take effect
% at once. A syntax error is reported as consult/1 reports it.
'$qcompile_terms'(S, File, Terms) :-
    '$consult_read'(S, File, T, _, _),
    (   T == end_of_file -> Terms = []
    ;   T == '$consult_nothing' -> '$qcompile_terms'(S, File, Terms)
    ;   '$qcompile_term'(T, Terms, Terms1),
        '$qcompile_terms'(S, File, Terms1)
    ).

'$qcompile_term'((:- D), [(:- D)|Ts], Ts) :- !, '$qcompile_effect'(D).
'$qcompile_term'(T0, Ts0, Ts) :-
    '$consult_expand'(T0, T),
    '$qcompile_expanded'(T, Ts0, Ts).

'$qcompile_expanded'(T, Ts, Ts) :- var(T), !.
'$qcompile_expanded'([], Ts, Ts) :- !.
'$qcompile_expanded'([T|Ts1], Ts0, Ts) :- !,
    '$qcompile_expanded'(T, Ts0, Ts2),
    '$qcompile_expanded'(Ts1, Ts2, Ts).
'$qcompile_expanded'(T, [T|Ts], Ts).

'$qcompile_effect'(op(P, T, N)) :- !, op(P, T, N).
'$qcompile_effect'(_).

% Items in file order: a directive where it stands, a predicate where its
% first clause is.
'$qcompile_items'(Terms, Items) :-
    '$qcompile_dynamic'(Terms, Dyn),
    '$qcompile_entries'(Terms, Dyn, [], Items).

'$qcompile_dynamic'([], []).
'$qcompile_dynamic'([(:- dynamic(Specs))|Ts], Dyn) :- !,
    '$consult_specs'(Specs, (dynamic)/1, Ss),
    '$qcompile_dynamic'(Ts, Dyn1),
    append(Ss, Dyn1, Dyn).
'$qcompile_dynamic'([_|Ts], Dyn) :- '$qcompile_dynamic'(Ts, Dyn).

'$qcompile_entries'([], _, _, []).
'$qcompile_entries'([(:- D)|Ts], Dyn, Done, [directive(D)|Is]) :- !,
    '$qcompile_entries'(Ts, Dyn, Done, Is).
'$qcompile_entries'([C|Ts], Dyn, Done, Items) :-
    '$consult_parts'(C, M, H, B),
    functor(H, N, A),
    (   memberchk(M:N/A, Dyn) -> Items = [directive(assertz(C))|Is], Done1 = Done
    ;   memberchk(N/A, Done) -> Items = Is, Done1 = Done
    ;   '$qcompile_clauses'([C|Ts], N, A, Cls),
        comp_predicate(N/A, Cls, PItems),
        append(PItems, Is, Items),
        Done1 = [N/A|Done]
    ),
    '$qcompile_entries'(Ts, Dyn, Done1, Is).

% The clauses of N/A in the file, as Head-Body.
'$qcompile_clauses'([], _, _, []).
'$qcompile_clauses'([T|Ts], N, A, Cls) :-
    (   T \= (:- _), '$consult_parts'(T, _, H, B), functor(H, N, A)
    ->  Cls = [H-B|Cls1]
    ;   Cls = Cls1
    ),
    '$qcompile_clauses'(Ts, N, A, Cls1).
