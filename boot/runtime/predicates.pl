% The predicates a program can see: current_predicate/1,2 and
% predicate_property/2, over the engine's predicate tables.
%
% A module's table holds the predicates defined in it or imported into
% it, and records that calls created for names with no definition; those
% have no properties ('$predicate_property'/5 skips them), so they never
% show up. The library's predicates are module prolog's: current_predicate
% leaves them out, as the standard asks for its user-defined procedures,
% while predicate_property/2 sees them, as every module does.

current_predicate(PI) :-
    '$typein_module'(M0, M0),
    '$predicates_spec'(PI, M0, M, N, A),
    '$predicates_current'(M, N, A, _).

current_predicate(N, H0) :-
    '$predicates_name'(N),
    '$typein_module'(M0, M0),
    '$predicates_head'(H0, M0, M, H),
    (   callable(H) -> functor(H, N, A), '$predicates_current'(M, N, A, H)
    ;   var(H) -> '$predicates_current'(M, N, _, H)
    ;   throw(error(type_error(callable, H0), context(current_predicate/2, 2)))
    ).

'$predicates_name'(N) :- var(N), !.
'$predicates_name'(N) :- atom(N), !.
'$predicates_name'(N) :- throw(error(type_error(atom, N), context(current_predicate/2, 1))).

% Module, name and arity of a predicate indicator: Name/Arity, each part
% unbound or of its type, optionally qualified.
'$predicates_spec'(PI, M, M, _, _) :- var(PI), !.
'$predicates_spec'(Q:PI, _, M, N, A) :- !,
    (   var(Q) -> true
    ;   atom(Q) -> true
    ;   throw(error(type_error(module, Q), context(current_predicate/1, 1)))
    ),
    '$predicates_spec'(PI, Q, M, N, A).
'$predicates_spec'(N/A, M, M, N, A) :-
    ( var(N) ; atom(N) ),
    ( var(A) ; integer(A), A >= 0 ),
    !.
'$predicates_spec'(PI, _, _, _, _) :-
    throw(error(type_error(predicate_indicator, PI), context(current_predicate/1, 1))).

'$predicates_head'(H, M, M, H) :- var(H), !.
'$predicates_head'(Q:H0, _, M, H) :- !, '$predicates_head'(H0, Q, M, H).
'$predicates_head'(H, M, M, H).

% The predicates N/A with head H of module M (or of every module, M
% unbound) that are defined there, the library's excepted.
'$predicates_current'(M, N, A, H) :- var(M), !,
    current_module(M),
    '$predicates_current'(M, N, A, H).
'$predicates_current'(M, N, A, H) :- atom(N), integer(A), !,
    functor(H, N, A),
    '$predicates_user'(H, M),
    !.
'$predicates_current'(M, N, A, H) :- atom(N), !,
    '$predicate_arities'(M, N, Min, Max),
    between(Min, Max, A),
    functor(H, N, A),
    '$predicates_user'(H, M).
'$predicates_current'(M, N, A, H) :-
    '$predicates_user'(H, M),
    functor(H, N, A).

% The system's own predicates in module user, whose names start with $,
% are left out too.
'$predicates_user'(H, M) :-
    M \== prolog,
    '$predicate_property'(H, _, _, M, Home),
    Home \== prolog,
    functor(H, N, _),
    \+ sub_atom(N, 0, 1, _, '$').

% --- predicate_property/2 ----------------------------------------------------

predicate_property(H0, P) :-
    '$typein_module'(M0, M0),
    '$predicates_head'(H0, M0, M, H),
    '$predicates_property_module'(M, H0),
    (   var(H) -> '$predicates_visible'(H, M, Home)
    ;   callable(H) -> '$predicates_visible'(H, M, Home), !
    ;   throw(error(type_error(callable, H0), context(predicate_property/2, 1)))
    ),
    '$predicate_property'(H, Kind, Flags, Home, _),
    '$predicates_property'(P, H, M, Home, Kind, Flags).

'$predicates_property_module'(M, _) :- atom(M), !.
'$predicates_property_module'(M, _) :- var(M), !.
'$predicates_property_module'(M, _) :-
    throw(error(type_error(module, M), context(predicate_property/2, 1))).

% A predicate that module M sees, and the module that defines it: its own
% (or an imported one), else the library's.
'$predicates_visible'(H, M, Home) :-
    var(M), !,
    current_module(M),
    '$predicate_property'(H, _, _, M, Home).
'$predicates_visible'(H, M, Home) :-
    '$predicate_property'(H, _, _, M, Home).
'$predicates_visible'(H, M, prolog) :-
    M \== prolog,
    '$predicate_property'(H, _, _, prolog, _),
    \+ '$predicate_property'(H, _, _, M, _).

'$predicates_property'(defined, _, _, _, _, _).
'$predicates_property'(visible, _, _, _, _, _).
'$predicates_property'(built_in, _, _, prolog, _, _).
'$predicates_property'(dynamic, _, _, _, 8, _).
'$predicates_property'(static, _, _, _, K, _) :- K =\= 8.
'$predicates_property'(multifile, _, _, _, _, F) :- F /\ 8 =\= 0.
'$predicates_property'(imported_from(Home), _, M, Home, _, _) :-
    Home \== M, Home \== prolog.
'$predicates_property'(meta_predicate(Spec), H, _, Home, _, _) :-
    '$meta_declaration'(H, Home, Spec).
'$predicates_property'(number_of_clauses(N), H, _, Home, K, _) :-
    Home \== prolog,
    '$predicates_clause_count'(K, H, Home, N).

'$predicates_clause_count'(8, H, M, N) :- !,
    findall(x, '$clause'(H, _, M), L),
    length(L, N).
'$predicates_clause_count'(K, H, M, N) :-
    K =< 5,
    functor(H, Name, A),
    '$clause_number'(Name/A, M, N).
