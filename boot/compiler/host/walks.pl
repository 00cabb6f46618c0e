% The compiler's walks over '$cv'(I) terms, natives in the system, as
% plain Prolog for the host Prolog that runs the compiler at build time
% and in its tests. (Not part of the boot file.)

% '$cv_ids'(+Term, -Ids, ?Tail): the I of each '$cv'(I) of Term, in the
% order they occur, then Tail.
'$cv_ids'(T, Ids, Ids) :- var(T), !.
'$cv_ids'('$cv'(I), Ids, Tail) :- !, integer(I), Ids = [I|Tail].
'$cv_ids'(T, Ids, Tail) :- compound(T), !, T =.. [_|As], cv_ids_list(As, Ids, Tail).
'$cv_ids'(_, Ids, Ids).

cv_ids_list([], Ids, Ids).
cv_ids_list([A|As], Ids, Tail) :- '$cv_ids'(A, Ids, Ids1), cv_ids_list(As, Ids1, Tail).

% '$cv_functor_in'(+Term): Term has a compound of one argument whose name
% begins with $cv.
'$cv_functor_in'(T) :- compound(T),
    (   functor(T, N, 1), atom_concat('$cv', _, N) -> true
    ;   arg(_, T, A), '$cv_functor_in'(A) -> true
    ).

% '$marks_in'(+Term, +Tag, -Marks, ?Tail): the subterms '$v'(_, _, _, Tag)
% of Term (Tag the same variable), in the order they occur, then Tail.
'$marks_in'(T, _, Ms, Ms) :- var(T), !.
'$marks_in'(T, Tag, [T|Ms], Ms) :- T = '$v'(_, _, _, Tag0), Tag0 == Tag, !.
'$marks_in'(T, Tag, Ms0, Ms) :- compound(T), !, T =.. [_|As], marks_in_list(As, Tag, Ms0, Ms).
'$marks_in'(_, _, Ms, Ms).

marks_in_list([], _, Ms, Ms).
marks_in_list([A|As], Tag, Ms0, Ms) :- '$marks_in'(A, Tag, Ms0, Ms1), marks_in_list(As, Tag, Ms1, Ms).

% '$cv_member'(+X, +List): List holds an element X == it.
'$cv_member'(X, [Y|Ys]) :- ( X == Y -> true ; '$cv_member'(X, Ys) ).

% '$cv_key_value'(+Pairs, +Key, ?Value): Value is that of the first pair
% Key-Value of Pairs whose key is Key (==).
'$cv_key_value'([P|Ps], K, V) :-
    (   nonvar(P), P = K0-V0, K0 == K -> V = V0 ; '$cv_key_value'(Ps, K, V) ).

% '$cv_key_put'(+Pairs0, +Key, +Value, -Pairs): Pairs is [Key-Value|Rest],
% Rest being Pairs0 less its first pair whose key is Key (==).
'$cv_key_put'(Ps0, K, V, [K-V|Ps]) :- cv_delete_key(Ps0, K, Ps).

cv_delete_key([], _, []).
cv_delete_key([K0-V|Ps], K, R) :-
    (   K0 == K -> R = Ps ; R = [K0-V|R1], cv_delete_key(Ps, K, R1) ).

% '$cv_table'(+NVars, +Args, +Chunks, -Infos): info(I, _, _, First, Last,
% Count) for each I below NVars: the chunks of the first and the last
% '$cv'(I) and their number, Args counting as chunk 0.
'$cv_table'(NVars, Args, Chunks, Infos) :-
    cv_occurrences(Chunks, 0, Args, Occ0),
    msort(Occ0, Occ),
    cv_infos(0, NVars, Occ, Infos).

cv_occurrences([], _, _, []).
cv_occurrences([C|Cs], N, Args, Occ) :-
    ( N =:= 0 -> T = Args-C ; T = C ),
    '$cv_ids'(T, Ids, []),
    cv_chunk_pairs(Ids, N, Occ, Occ1),
    N1 is N + 1,
    cv_occurrences(Cs, N1, Args, Occ1).

cv_chunk_pairs([], _, O, O).
cv_chunk_pairs([I|Is], N, [I-N|O0], O) :- cv_chunk_pairs(Is, N, O0, O).

cv_infos(I, N, _, []) :- I >= N, !.
cv_infos(I, N, [I-First|Occ], [info(I, _, _, First, Last, Count)|Is]) :-
    cv_take(Occ, I, First, Last, 1, Count, Rest),
    I1 is I + 1,
    cv_infos(I1, N, Rest, Is).

cv_take([I-C|O], I, _, Last, K0, K, R) :- !, K1 is K0 + 1, cv_take(O, I, C, Last, K1, K, R).
cv_take(O, _, Last, Last, K, K, O).
