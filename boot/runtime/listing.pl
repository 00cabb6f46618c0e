% portray_clause/1,2 and listing/0,1: clauses written so that they read
% back, laid out as a program is: the body's goals one to a line, the
% control constructs opened and closed in the column of their goals.
% Variables are named A, B, ... in order of appearance and a variable that
% occurs once is written _. listing shows the clauses of dynamic
% predicates, and listing/1 those of static predicates consulted from
% source: a static predicate's clauses are compiled code, not kept as
% terms, so they are read again from the file that defined them (and,
% for clauses typed at [user], from the copies kept then).

portray_clause(C) :- '$output'(S, S), portray_clause(S, C).

portray_clause(S, C) :-
    '$check_out_stream'(S, portray_clause(S, C)),
    \+ \+ ( copy_term(C, C1),
            '$listing_name_vars'(C1),
            '$listing_clause'(C1, S) ).

'$listing_name_vars'(T) :-
    '$variable_occurrences'(T, Vs, []),
    msort(Vs, Sorted),
    '$listing_singletons'(Sorted),
    '$listing_number'(Vs, 0).

% In the sorted occurrences, the copies of a variable are together.
'$listing_singletons'([]).
'$listing_singletons'([V|Vs]) :- '$listing_run'(Vs, V, 1).

'$listing_run'([W|Ws], V, N) :- W == V, !, N1 is N + 1, '$listing_run'(Ws, V, N1).
'$listing_run'(Ws, V, N) :-
    (   N =:= 1 -> V = '$VAR'('_') ; true ),
    '$listing_singletons'(Ws).

'$listing_number'([], _).
'$listing_number'([V|Vs], N) :- var(V), !, V = '$VAR'(N), N1 is N + 1, '$listing_number'(Vs, N1).
'$listing_number'([_|Vs], N) :- '$listing_number'(Vs, N).

'$listing_clause'((H :- B), S) :- B \== true, !,
    '$listing_term'(H, S, 1199),
    write(S, ' :-'),
    nl(S),
    tab(S, 4),
    '$listing_goal'(B, 4, S),
    write(S, '.'),
    nl(S).
'$listing_clause'((H :- true), S) :- !, '$listing_clause'(H, S).
'$listing_clause'(H, S) :-
    '$listing_term'(H, S, 1200),
    write(S, '.'),
    nl(S).

% A term whose operator binds more loosely than its place allows is
% bracketed.
'$listing_term'(T, S, P) :-
    (   compound(T), functor(T, N, A), '$listing_op_priority'(A, N, OP), OP > P
    ->  write(S, '('), '$listing_write'(T, S), write(S, ')')
    ;   '$listing_write'(T, S)
    ).

'$listing_write'(T, S) :- write_term(S, T, [quoted(true), numbervars(true)]).

'$listing_op_priority'(1, N, P) :- current_op(P, Type, N), memberchk(Type, [fx, fy, xf, yf]), !.
'$listing_op_priority'(2, N, P) :- current_op(P, Type, N), memberchk(Type, [xfx, xfy, yfx]), !.

% '$listing_goal'(G, Col, S): G written from column Col, where the output is.
'$listing_goal'(G, _, S) :- var(G), !, '$listing_term'(G, S, 999).
'$listing_goal'((A, B), Col, S) :- !,
    '$listing_goal'(A, Col, S),
    write(S, ','),
    nl(S),
    tab(S, Col),
    '$listing_goal'(B, Col, S).
'$listing_goal'((C -> T ; E), Col, S) :- !,
    Col1 is Col + 4,
    write(S, '(   '),
    '$listing_goal'(C, Col1, S),
    '$listing_branch'('->  ', T, Col, S),
    '$listing_else'(E, Col, S),
    '$listing_close'(Col, S).
'$listing_goal'((A ; B), Col, S) :- !,
    Col1 is Col + 4,
    write(S, '(   '),
    '$listing_goal'(A, Col1, S),
    '$listing_else'(B, Col, S),
    '$listing_close'(Col, S).
'$listing_goal'((C -> T), Col, S) :- !,
    Col1 is Col + 4,
    write(S, '(   '),
    '$listing_goal'(C, Col1, S),
    '$listing_branch'('->  ', T, Col, S),
    '$listing_close'(Col, S).
'$listing_goal'(G, _, S) :- '$listing_term'(G, S, 999).

% A chain of else branches stays at one level: ( a -> b ; c -> d ; e ).
'$listing_else'(E, Col, S) :- nonvar(E), E = (C -> T ; E1), !,
    '$listing_branch'(';   ', C, Col, S),
    '$listing_branch'('->  ', T, Col, S),
    '$listing_else'(E1, Col, S).
'$listing_else'(E, Col, S) :- nonvar(E), E = (A ; B), !,
    '$listing_branch'(';   ', A, Col, S),
    '$listing_else'(B, Col, S).
'$listing_else'(E, Col, S) :- nonvar(E), E = (C -> T), !,
    '$listing_branch'(';   ', C, Col, S),
    '$listing_branch'('->  ', T, Col, S).
'$listing_else'(E, Col, S) :- '$listing_branch'(';   ', E, Col, S).

'$listing_branch'(Lead, G, Col, S) :-
    nl(S),
    tab(S, Col),
    write(S, Lead),
    Col1 is Col + 4,
    '$listing_goal'(G, Col1, S).

'$listing_close'(Col, S) :- nl(S), tab(S, Col), write(S, ')').

% --- listing/0,1 ---------------------------------------------------------------

% listing/0 shows the dynamic predicates, leaving out the system's own,
% whose names start with $.
listing :-
    '$typein_module'(M, M),
    findall(N/A, ( '$predicate_property'(H, 8, _, M, M), functor(H, N, A),
                   \+ sub_atom(N, 0, 1, _, '$') ), PIs0),
    sort(PIs0, PIs),
    '$listing_all'(PIs, M).

% The dynamic predicates of M, and the static ones that a load defined.
'$listing_candidate'(M, N, A) :- '$predicate_property'(H, 8, _, M, M), functor(H, N, A).
'$listing_candidate'(M, N, A) :-
    '$consult_owner'(N, M:N/A, _),
    functor(H, N, A),
    \+ '$predicate_property'(H, 8, _, M, M).

% listing(Spec): Spec is a name, Name/Arity, or a list of them.
listing(Spec) :- var(Spec), !, throw(error(instantiation_error, context(listing/1, 1))).
listing([]) :- !.
listing([S|Ss]) :- !, listing(S), listing(Ss).
listing(Spec) :-
    '$typein_module'(M0, M0),
    '$listing_spec'(Spec, M0, M, N, A),
    findall(N/A, '$listing_candidate'(M, N, A), PIs0),
    sort(PIs0, PIs),
    '$listing_all'(PIs, M).

'$listing_spec'(M:Spec, _, M1, N, A) :- !, '$listing_spec'(Spec, M, M1, N, A).
'$listing_spec'(N/A, M, M, N, A) :- atom(N), !.
'$listing_spec'(N, M, M, N, _) :- atom(N), !.
'$listing_spec'(Spec, _, _, _, _) :-
    throw(error(type_error(predicate_indicator, Spec), context(listing/1, 1))).

'$listing_all'([], _).
'$listing_all'([PI|PIs], M) :- '$listing_predicate'(PI, M), '$listing_all'(PIs, M).

'$listing_predicate'(N/A, M) :-
    functor(H, N, A),
    '$predicate_property'(H, 8, _, M, M),
    !,
    '$output'(S, S),
    format(S, ":- dynamic ~q.~n~n", [N/A]),
    forall('$clause'(H, B, M), portray_clause(S, (H :- B))),
    nl(S).
'$listing_predicate'(N/A, M) :-
    '$consult_owner'(N, M:N/A, File),
    !,
    '$output'(S, S),
    functor(H, N, A),
    (   File == user
    ->  forall('$listing_typed'(M, H, B), portray_clause(S, (H :- B)))
    ;   catch('$listing_source'(File, M, H, S), _, true)
    ),
    nl(S).
'$listing_predicate'(_, _).

% The clauses of H in module M among the terms of File, read again and
% expanded as the loader did (a module/2 directive names the module of
% the clauses after it).
'$listing_source'(File, M, H, Out) :-
    '$typein_module'(M0, M0),
    open(File, read, S),
    call_cleanup('$listing_terms'(S, M0, M, H, Out), close(S)).

'$listing_terms'(S, FM, M, H, Out) :-
    catch(read_term(S, T, []), error(syntax_error(_), _), T = '$listing_skip'),
    (   T == end_of_file -> true
    ;   T = (:- module(FM1, _)) -> '$listing_terms'(S, FM1, M, H, Out)
    ;   T = (:- _) -> '$listing_terms'(S, FM, M, H, Out)
    ;   T == '$listing_skip' -> '$listing_terms'(S, FM, M, H, Out)
    ;   catch('$consult_expand'(T, X), _, X = []),
        '$listing_expanded'(X, FM, M, H, Out),
        '$listing_terms'(S, FM, M, H, Out)
    ).

'$listing_expanded'(X, _, _, _, _) :- var(X), !.
'$listing_expanded'([], _, _, _, _) :- !.
'$listing_expanded'([C|Cs], FM, M, H, Out) :- !,
    '$listing_expanded'(C, FM, M, H, Out),
    '$listing_expanded'(Cs, FM, M, H, Out).
'$listing_expanded'(CM:C, _, M, H, Out) :- atom(CM), !, '$listing_expanded'(C, CM, M, H, Out).
'$listing_expanded'(C, FM, M, H, Out) :-
    (   C = (H0 :- B) -> true ; H0 = C, B = true ),
    (   FM == M, \+ H0 \= H -> portray_clause(Out, (H0 :- B)) ; true ).

% A clause typed at [user] is kept as a term too, for listing/1.
'$listing_keep_typed'(user, M, H, B) :- !, assertz('$listing_typed'(M, H, B)).
'$listing_keep_typed'(_, _, _, _).

:- dynamic('$listing_typed'/3).
