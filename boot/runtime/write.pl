% A plain term writer over the atomic writers '$display'/2 (unquoted) and
% '$write'/2 (quoted): compound terms in canonical form, lists in list
% notation, curly terms in braces; no operators.

write(T) :- '$write_term'(T, user_output, 0).
write(S, T) :- '$write_term'(T, S, 0).
writeq(T) :- '$write_term'(T, user_output, 1).
writeq(S, T) :- '$write_term'(T, S, 1).
print(T) :- writeq(T).

'$write_term'(T, S, Q) :- var(T), !, '$write_atomic'(Q, S, T).
'$write_term'([H|T], S, Q) :- !,
    put(S, 0'[),
    '$write_term'(H, S, Q),
    '$write_tail'(T, S, Q).
'$write_term'({T}, S, Q) :- !,
    put(S, 0'{),
    '$write_term'(T, S, Q),
    put(S, 0'}).
'$write_term'(T, S, Q) :- compound(T), !,
    T =.. [F|As],
    '$write_atomic'(Q, S, F),
    put(S, 0'(),
    '$write_args'(As, S, Q),
    put(S, 0')).
'$write_term'(T, S, Q) :- '$write_atomic'(Q, S, T).

'$write_tail'(T, S, Q) :- var(T), !, put(S, 0'|), '$write_term'(T, S, Q), put(S, 0']).
'$write_tail'([], S, _) :- !, put(S, 0']).
'$write_tail'([H|T], S, Q) :- !,
    put(S, 0',),
    '$write_term'(H, S, Q),
    '$write_tail'(T, S, Q).
'$write_tail'(T, S, Q) :- put(S, 0'|), '$write_term'(T, S, Q), put(S, 0']).

'$write_args'([A], S, Q) :- !, '$write_term'(A, S, Q).
'$write_args'([A|As], S, Q) :-
    '$write_term'(A, S, Q),
    put(S, 0',),
    '$write_args'(As, S, Q).

'$write_atomic'(0, S, T) :- '$display'(S, T).
'$write_atomic'(1, S, T) :- '$write'(S, T).
