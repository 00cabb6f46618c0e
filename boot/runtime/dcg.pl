% Grammar rules: dcg_translate_rule/2, which turns Head --> Body into a
% clause with two list arguments added to every non-terminal, and
% phrase/2,3, which run a grammar body on a list.
%
% The body is translated with the list threaded through it: S0 the list
% before a goal, S the rest after it. A terminal list becomes S0 = List+S
% (a unification after the head, so that a cut before it stays where it
% is); {Goal} and ! leave the list as it is; call//N adds the two lists to
% its goal; a variable body is called through phrase/3. A pushback list
% (Head, List --> Body) is put back in front of the rest at the end.

dcg_translate_rule(R, _) :- var(R), !,
    throw(error(instantiation_error, context(dcg_translate_rule/2, 1))).
dcg_translate_rule(((H, P) --> B), (H1 :- B1, B2)) :- !,
    '$dcg_nonterminal'(H, S0, S, H1),
    '$dcg_list'(P, dcg_translate_rule/2),
    '$dcg_body'(B, S0, S1, B1),
    '$dcg_terminals'(P, S, S1, B2).
dcg_translate_rule((H --> B), (H1 :- B1)) :- !,
    '$dcg_nonterminal'(H, S0, S, H1),
    '$dcg_body'(B, S0, S, B1).
dcg_translate_rule(R, _) :-
    throw(error(type_error(grammar_rule, R), context(dcg_translate_rule/2, 1))).

'$dcg_nonterminal'(H, _, _, _) :- var(H), !,
    throw(error(instantiation_error, context(dcg_translate_rule/2, 1))).
'$dcg_nonterminal'(M:H, S0, S, M:H1) :- !, '$dcg_nonterminal'(H, S0, S, H1).
'$dcg_nonterminal'(H, S0, S, H1) :- callable(H), !,
    H =.. L0, append(L0, [S0, S], L1), H1 =.. L1.
'$dcg_nonterminal'(H, _, _, _) :-
    throw(error(type_error(callable, H), context(dcg_translate_rule/2, 1))).

'$dcg_list'(L, _) :- '$dcg_skip_list'(L, T), T == [], !.
'$dcg_list'(L, PI) :- throw(error(type_error(list, L), context(PI, 1))).

'$dcg_skip_list'(L, T) :- var(L), !, T = L.
'$dcg_skip_list'([_|L], T) :- !, '$dcg_skip_list'(L, T).
'$dcg_skip_list'(T, T).

'$dcg_body'(V, S0, S, phrase(V, S0, S)) :- var(V), !.
'$dcg_body'(M:B, S0, S, G) :- atom(M), !, '$dcg_qualified'(B, M, S0, S, G).
'$dcg_body'((A, B), S0, S, (GA, GB)) :- !,
    '$dcg_body'(A, S0, S1, GA),
    '$dcg_body'(B, S1, S, GB).
'$dcg_body'((A ; B), S0, S, (GA ; GB)) :- !,
    '$dcg_body'(A, S0, S, GA),
    '$dcg_body'(B, S0, S, GB).
'$dcg_body'('|'(A, B), S0, S, (GA ; GB)) :- !,
    '$dcg_body'(A, S0, S, GA),
    '$dcg_body'(B, S0, S, GB).
'$dcg_body'((A -> B), S0, S, (GA -> GB)) :- !,
    '$dcg_body'(A, S0, S1, GA),
    '$dcg_body'(B, S1, S, GB).
'$dcg_body'(\+ A, S0, S, (\+ GA, S0 = S)) :- !,
    '$dcg_body'(A, S0, _, GA).
'$dcg_body'({}, S0, S, S0 = S) :- !.
'$dcg_body'({G}, S0, S, (G, S0 = S)) :- !.
'$dcg_body'(!, S0, S, (!, S0 = S)) :- !.
'$dcg_body'([], S0, S, S0 = S) :- !.
'$dcg_body'([H|T], S0, S, G) :- !,
    '$dcg_list'([H|T], dcg_translate_rule/2),
    '$dcg_terminals'([H|T], S0, S, G).
'$dcg_body'(call(G0), S0, S, call(G0, S0, S)) :- !.
'$dcg_body'(B, S0, S, G) :-
    B =.. [call|As], As \== [], !,
    append(As, [S0, S], As1),
    G =.. [call|As1].
'$dcg_body'(B, S0, S, G) :- '$dcg_nonterminal'(B, S0, S, G).

'$dcg_qualified'(B, M, S0, S, phrase(M:B, S0, S)) :- var(B), !.
'$dcg_qualified'(B, M, S0, S, M:G) :- '$dcg_nonterminal'(B, S0, S, G).

'$dcg_terminals'(L, S0, S, S0 = L1) :- append(L, S, L1).

:- meta_predicate phrase(//, ?), phrase(//, ?, ?).

phrase(G, L) :- phrase(G, L, []).

phrase(G, _, _) :- var(G), !,
    throw(error(instantiation_error, context(phrase/3, 1))).
phrase(G, _, _) :- \+ callable(G), !,
    throw(error(type_error(callable, G), context(phrase/3, 1))).
phrase(G, L, R) :-
    '$dcg_body'(G, S0, S, Goal),
    S0 = L, S = R,
    call(Goal).
