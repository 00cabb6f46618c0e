% The clause mask and first-argument key that $compiled_clause/4 indexes a
% clause by. The low five bits are the first-argument classes the clause
% accepts: bit 0 an unbound variable, bit 1 an atom, bit 2 a number, bit 3
% a list cell, bit 4 a structure. A clause whose first argument is a
% variable accepts all of them and leaves the predicate unindexed. The
% key is the first argument itself for an atomic one and a skeleton of
% fresh variables for a structure; a list or a variable gives no key.
% Chain-ending and fall-through bits are never set: clause code has no
% test that branches to the else continuation.

comp_clause_mask(Head, Mask, Key) :-
    (   compound(Head), Head \= '$local'(_, _) -> arg(1, Head, A)
    ;   Head = '$local'(_, [A|_]) -> true
    ;   A = _
    ),
    comp_arg_mask(A, Mask, Key).

comp_arg_mask(A, 31, _) :- var(A), !.
comp_arg_mask(A, 3, []) :- comp_nil(A), !.
comp_arg_mask(A, 3, A) :- atom(A), !.
comp_arg_mask(A, 5, A) :- number(A), !.
comp_arg_mask([_|_], 9, _) :- !.
comp_arg_mask(A, 17, K) :- functor(A, N, Ar), functor(K, N, Ar).

comp_nil(T) :- T == [], !.
comp_nil(T) :- T == '[]'.
