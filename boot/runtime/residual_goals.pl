% Residual goals: the goals that describe what still constrains the
% variables of a term, for copy_term/3 and the answers of the top level.
%
% Each attribute module M describes its own attribute of a variable V with
% the nonterminal M:attribute_goals(V)//, called as
% M:attribute_goals(V, Goals, Tail). A module that defines none (or whose
% nonterminal fails) is described by put_attr(V, M, Value); as with
% attr_unify_hook/2, a program whose clauses all live in the type-in
% module has its nonterminal there. The goals suspended on V (freeze/2,
% dif/2) are described in the same way by '$suspension_goals'(V)//, which
% keeps the name attribute_goals free for every module to define.
%
% The walk starts at the term's variables and goes on into the variables
% of the goals found, so a constraint that links the term to variables
% outside it shows them too; each attributed variable is described once,
% and a goal that several variables share (dif(X, Y)) is given once.

'$suspension_goals'(V, Gs0, Gs) :-
    frozen(V, G),
    '$residual_conj'(G, Gs0, Gs).

'$residual_conj'(true, Gs, Gs) :- !.
'$residual_conj'((A, B), Gs0, Gs) :- !,
    '$residual_conj'(A, Gs0, Gs1),
    '$residual_conj'(B, Gs1, Gs).
'$residual_conj'(G, [G|Gs], Gs).

% copy_term(T, C, Gs): C is a copy of T without attributes, and Gs the
% goals that give its variables what constrains T's. copy_term/2 copies
% attributes and suspended goals, so the copy's variables are made plain.
copy_term(T, C, Gs) :-
    '$residual_goals'(T, Gs0),
    copy_term(T-Gs0, C-Gs),
    term_variables(C-Gs, CVs),
    '$residual_plain'(CVs).

'$residual_plain'([]).
'$residual_plain'([V|Vs]) :-
    '$get_cva'(V, Vector, Goals),
    (   Vector == [], Goals == [] -> true ; '$put_cva'(V, [], []) ),
    '$residual_plain'(Vs).

% Whether any variable of T carries attributes or suspended goals.
'$has_attributed_variables'(T) :-
    term_variables(T, Vs),
    '$residual_some_attributed'(Vs).

'$residual_some_attributed'([V|Vs]) :-
    (   '$residual_attributed'(V) -> true ; '$residual_some_attributed'(Vs) ).

'$residual_attributed'(V) :-
    '$get_cva'(V, Vector, Goals),
    \+ ( Vector == [], Goals == [] ).

'$residual_goals'(T, Gs) :-
    term_variables(T, Vs),
    '$residual_walk'(Vs, [], Gs0, []),
    list_to_set(Gs0, Gs).

'$residual_walk'([], _, Gs, Gs).
'$residual_walk'([V|Vs], Seen, Gs0, Gs) :-
    (   var(V),
        '$residual_attributed'(V),
        \+ '$residual_seen'(Seen, V)
    ->  '$residual_variable'(V, Gs0, Gs1),
        term_variables(Gs0-Gs1, New),   % the goals just added
        append(Vs, New, Vs1),
        '$residual_walk'(Vs1, [V|Seen], Gs1, Gs)
    ;   '$residual_walk'(Vs, Seen, Gs0, Gs)
    ).

'$residual_seen'([W|Ws], V) :- ( W == V -> true ; '$residual_seen'(Ws, V) ).

'$residual_variable'(V, Gs0, Gs) :-
    '$get_cva'(V, Vector, Goals),
    '$get_all_attribute_modules'(Ms),
    '$vector_slots'(Vector, Slots),
    '$residual_modules'(Ms, Slots, V, Gs0, Gs1),
    (   Goals == [] -> Gs1 = Gs ; '$suspension_goals'(V, Gs1, Gs) ).

'$residual_modules'(_, [], _, Gs, Gs) :- !.
'$residual_modules'([], _, _, Gs, Gs).
'$residual_modules'([M|Ms], [A|As], V, Gs0, Gs) :-
    (   nonvar(A), arg(1, A, Mask), Mask =\= 0
    ->  '$residual_module'(M, A, V, Gs0, Gs1)
    ;   Gs1 = Gs0
    ),
    '$residual_modules'(Ms, As, V, Gs1, Gs).

'$residual_module'(M, A, V, Gs0, Gs) :-
    '$residual_hook_module'(M, HM),
    HM:attribute_goals(V, Gs0, Gs),
    !.
'$residual_module'(M, '$attr'(_, Value), V, [put_attr(V, M, Value)|Gs], Gs) :- !.
'$residual_module'(_, _, _, Gs, Gs).

'$residual_hook_module'(M, M) :- '$predicate_property'(attribute_goals(_, _, _), _, _, M, _), !.
'$residual_hook_module'(_, M) :-
    '$typein_module'(M, M),
    '$predicate_property'(attribute_goals(_, _, _), _, _, M, _).
