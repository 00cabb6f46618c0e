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

% '$norm_annotate'(+Goal, -Annotated, -HasCut, -AnyCut): norm_annotate/4.
'$norm_annotate'(G, A, Has, Any) :- norm_annotate(G, A, Has, Any).

% '$norm_plain_arith'(+Goal, -Item): Goal is an arithmetic comparison or
% is/2 whose expressions the normaliser keeps as they are (no function of
% norm_std_function/2 in them), Item its goal item.
'$norm_plain_arith'(G, cmp(Code, A, B)) :-
    norm_compare_goal(G, Code, A, B), !,
    norm_plain_expr(A), norm_plain_expr(B).
'$norm_plain_arith'(X is E, is(X, E)) :- norm_plain_expr(E).

norm_plain_expr(E) :- var(E), !.
norm_plain_expr(E) :- atom(E), !, \+ norm_std_function(E, 0).
norm_plain_expr(E) :- compound(E), !,
    functor(E, N, A), \+ norm_std_function(N, A),
    E =.. [_|As], norm_plain_exprs(As).
norm_plain_expr(_).

norm_plain_exprs([]).
norm_plain_exprs([E|Es]) :- norm_plain_expr(E), norm_plain_exprs(Es).

% '$norm_arg_order'(+Shared, +HeadArgs, -Args): Shared in the order that a
% clause whose head arguments are HeadArgs loads with the fewest moves: a
% variable of Shared that is the clause's I-th head argument (its first
% place among them) is the I-th argument when Shared has that many, and
% the others fill the places left in their order. Past 256 variables,
% Args is Shared.
'$norm_arg_order'(Shared, HAs, Args) :-
    length(Shared, N),
    N =< 256,
    !,
    length(Slots, N),
    norm_head_places(HAs, [], Shared, Slots, no, Placed),
    (   Placed == no -> Args = Shared
    ;   norm_fill_places(Shared, Slots),
        norm_unwrap(Slots, Args)
    ).

% A slot given a head variable V is v(V); Placed is yes when any is.
'$norm_arg_order'(Shared, _, Shared).

norm_head_places([], _, _, _, P, P) :- !.
norm_head_places(_, _, _, [], P, P) :- !.
norm_head_places([V|HAs], Seen, Shared, [S|Ss], P0, P) :-
    (   var(V), norm_var_in(Shared, V), \+ norm_var_in(Seen, V)
    ->  S = v(V), P1 = yes
    ;   P1 = P0
    ),
    norm_head_places(HAs, [V|Seen], Shared, Ss, P1, P).

norm_var_in([S|Ss], V) :- ( S == V -> true ; norm_var_in(Ss, V) ).

norm_var_placed([S|Ss], V) :- nonvar(S), S = v(W), W == V, !.
norm_var_placed([_|Ss], V) :- norm_var_placed(Ss, V).

% The variables of Shared that no slot holds go into the free slots, in
% their order.
norm_fill_places([], _).
norm_fill_places([V|Vs], Slots) :-
    (   norm_var_placed(Slots, V) -> true ; norm_first_free(Slots, V) ),
    norm_fill_places(Vs, Slots).

norm_first_free([S|Ss], V) :- ( var(S) -> S = v(V) ; norm_first_free(Ss, V) ).

norm_unwrap([], []).
norm_unwrap([v(V)|Ss], [V|Vs]) :- norm_unwrap(Ss, Vs).

% '$norm_share'(+Head, +Body, +ABody): the arguments of the local
% predicates of the annotated body ABody of Head :- Body (normalise.pl).
% They are found inside findall/3, where each variable of the clause is
% bound to a mark '$v'(Id, First, Last, Tag): Id numbers it in the order
% of term_variables/2, First and Last are the places of its first and last
% occurrence in the clause (its occurrences numbered from the head's first
% on), and Tag is a variable that only these marks hold. A construct that
% spans the places S to E then holds every occurrence of a variable of its
% with First >= S and Last =< E, so the variables that leave each
% construct are found from the innermost ones outwards in one pass, and
% the arguments from the clause inwards in another, each level sorting its
% own small lists of Ids only. The Ids come back as lists and are turned
% into the clause's variables through an array.
'$norm_share'(Head, Body, ABody) :-
    term_variables(Head-Body, Vs),
    norm_infos(ABody, Infos, []),
    (   Infos == [] -> true
    ;   findall(Ids, norm_share_ids(Head, ABody, Vs, Infos, Ids), [IdLists]),
        comp_array(Vs, Array),
        norm_share_bind(Infos, IdLists, Array)
    ).

% The Info of every construct of an annotated goal, outermost first.
norm_infos(G, Is, Is) :- var(G), !.
norm_infos((A, B), Is0, Is) :- !, norm_infos(A, Is0, Is1), norm_infos(B, Is1, Is).
norm_infos('$norm_construct'(G, Info, _, _), [Info|Is0], Is) :- !, norm_infos_parts(G, Is0, Is).
norm_infos(_, Is, Is).

norm_infos_parts(ite(C, T, E), Is0, Is) :-
    norm_infos(C, Is0, Is1), norm_infos(T, Is1, Is2), norm_infos(E, Is2, Is).
norm_infos_parts(or(A, B), Is0, Is) :- norm_infos(A, Is0, Is1), norm_infos(B, Is1, Is).
norm_infos_parts(if(C, T), Is0, Is) :- norm_infos(C, Is0, Is1), norm_infos(T, Is1, Is).
norm_infos_parts(not(G), Is0, Is) :- norm_infos(G, Is0, Is).

norm_share_bind([], [], _).
norm_share_bind([i(Args, Cond)|Is], [a(ArgIds, CondIds)|Ls], Array) :-
    norm_id_vars(ArgIds, Array, Args),
    norm_id_vars(CondIds, Array, Cond),
    norm_share_bind(Is, Ls, Array).

norm_id_vars([], _, []).
norm_id_vars([I|Is], Array, [V|Vs]) :- comp_array_get(Array, I, V), norm_id_vars(Is, Array, Vs).

% Inside findall/3: the marks, the places, the variables that leave each
% construct, then the arguments; Infos are bound to
% r(S, E, CS, CE, Esc, CondEsc, Args, CondArgs) on the way.
norm_share_ids(Head, ABody, Vs, Infos, IdLists) :-
    norm_mark_vars(Vs, Tag, 0),
    norm_places(Head, Tag, 0, P1, Occ, Occ1),
    norm_places_goal(ABody, Tag, P1, _, Occ1, []),
    norm_firsts(Occ, 0),
    comp_reverse(Occ, Rev),
    length(Occ, N),
    N1 is N - 1,
    norm_lasts(Rev, N1),
    norm_leaving(ABody, Tag, _, []),
    norm_ids(Head, Tag, HMs0, []),
    sort(HMs0, HMs),
    (   norm_any_cut(ABody) -> Cuts = cuts ; Cuts = none ),
    norm_args_clause(ABody, HMs, Tag, Cuts),
    norm_info_ids(Infos, IdLists).

norm_mark_vars([], _, _).
norm_mark_vars(['$v'(I, _, _, Tag)|Vs], Tag, I) :- I1 is I + 1, norm_mark_vars(Vs, Tag, I1).

% The places: every occurrence of a variable in the order of a walk over
% the clause, in Occ0-Occ, numbered from P0; a construct's Info gets the
% places it spans, and those of its condition.
norm_places(T, Tag, P0, P, Occ0, Occ) :-
    norm_ids(T, Tag, Occ0, Occ),
    norm_count(Occ0, Occ, P0, P).

% P: P0 plus the length of the difference list L-Tail.
norm_count(L, Tail, P0, P) :-
    (   L == Tail -> P = P0
    ;   L = [_|L1], P1 is P0 + 1, norm_count(L1, Tail, P1, P)
    ).

norm_places_goal((A, B), Tag, P0, P, Occ0, Occ) :- !,
    norm_places_goal(A, Tag, P0, P1, Occ0, Occ1),
    norm_places_goal(B, Tag, P1, P, Occ1, Occ).
norm_places_goal('$norm_construct'(G, Info, _, _), Tag, P0, P, Occ0, Occ) :- !,
    Info = r(P0, E, CS, CE, _, _, _, _),
    norm_places_parts(G, Tag, P0, P, CS, CE, Occ0, Occ),
    E is P - 1.
norm_places_goal(G, Tag, P0, P, Occ0, Occ) :- norm_places(G, Tag, P0, P, Occ0, Occ).

norm_places_parts(ite(C, T, E), Tag, P0, P, P0, CE, Occ0, Occ) :-
    norm_places_goal(C, Tag, P0, P1, Occ0, Occ1), CE is P1 - 1,
    norm_places_goal(T, Tag, P1, P2, Occ1, Occ2),
    norm_places_goal(E, Tag, P2, P, Occ2, Occ).
norm_places_parts(or(A, B), Tag, P0, P, P0, P0, Occ0, Occ) :-
    norm_places_goal(A, Tag, P0, P1, Occ0, Occ1),
    norm_places_goal(B, Tag, P1, P, Occ1, Occ).
norm_places_parts(if(C, T), Tag, P0, P, P0, CE, Occ0, Occ) :-
    norm_places_goal(C, Tag, P0, P1, Occ0, Occ1), CE is P1 - 1,
    norm_places_goal(T, Tag, P1, P, Occ1, Occ).
norm_places_parts(not(G), Tag, P0, P, P0, CE, Occ0, Occ) :-
    norm_places_goal(G, Tag, P0, P, Occ0, Occ), CE is P - 1.

norm_firsts([], _).
norm_firsts(['$v'(_, F, _, _)|Ms], P) :-
    ( var(F) -> F = P ; true ),
    P1 is P + 1,
    norm_firsts(Ms, P1).

norm_lasts([], _).
norm_lasts(['$v'(_, _, L, _)|Ms], P) :-
    ( var(L) -> L = P ; true ),
    P1 is P - 1,
    norm_lasts(Ms, P1).

% The marks of the variables of a plain goal, with repeats, in the order
% they occur (a native walk). Sorted, a list of marks has each variable
% once, in the order of their Ids.
norm_ids(T, Tag, Is0, Is) :- '$marks_in'(T, Tag, Is0, Is).

% norm_leaving(+Goal, +Tag, Ms0, Ms): the marks, with repeats, of the
% variables of Goal that may leave it: all those of its plain goals, and
% for each construct those that occur outside it (its Esc, a sorted list
% kept in its Info; CondEsc likewise for its condition).
norm_leaving((A, B), Tag, Is0, Is) :- !,
    norm_leaving(A, Tag, Is0, Is1),
    norm_leaving(B, Tag, Is1, Is).
norm_leaving('$norm_construct'(G, Info, _, _), Tag, Is0, Is) :- !,
    Info = r(S, E, CS, CE, Esc, CondEsc, _, _),
    norm_leaving_parts(G, Tag, Cond, [], Rest, []),
    sort(Cond, CondIds),
    norm_outside(CondIds, Tag, CS, CE, CondEsc),
    norm_append(Cond, Rest, All),
    sort(All, AllIds),
    norm_outside(AllIds, Tag, S, E, Esc),
    norm_append(Esc, Is, Is0).
norm_leaving(G, Tag, Is0, Is) :- norm_ids(G, Tag, Is0, Is).

norm_leaving_parts(ite(C, T, E), Tag, Cs0, Cs, Rs0, Rs) :-
    norm_leaving(C, Tag, Cs0, Cs),
    norm_leaving(T, Tag, Rs0, Rs1),
    norm_leaving(E, Tag, Rs1, Rs).
norm_leaving_parts(or(A, B), Tag, Cs, Cs, Rs0, Rs) :-
    norm_leaving(A, Tag, Rs0, Rs1),
    norm_leaving(B, Tag, Rs1, Rs).
norm_leaving_parts(if(C, T), Tag, Cs0, Cs, Rs0, Rs) :-
    norm_leaving(C, Tag, Cs0, Cs),
    norm_leaving(T, Tag, Rs0, Rs).
norm_leaving_parts(not(G), Tag, Cs0, Cs, Rs, Rs) :- norm_leaving(G, Tag, Cs0, Cs).

norm_append([], L, L).
norm_append([X|Xs], L, [X|Ys]) :- norm_append(Xs, L, Ys).

% The marks of a list whose variables occur outside the places S..E.
norm_outside([], _, _, _, []).
norm_outside([M|Ms], Tag, S, E, Out) :-
    M = '$v'(_, F, L, _),
    (   ( F < S ; L > E ) -> Out = [M|Out1] ; Out = Out1 ),
    norm_outside(Ms, Tag, S, E, Out1).

% norm_args_clause(+Body, +HeadMarks, +Tag, +Cuts): the arguments of the
% constructs of one clause, whose head holds the sorted HeadMarks, and of
% the clauses inside them. A variable that leaves a construct is an
% argument when the head or another goal of the clause holds it: each
% goal's sorted list is keyed by its Id, and the list's place in the
% clause, and a variable is shared when its Id comes with two places.
norm_args_clause(Body, HMs, Tag, Cuts) :-
    norm_conj(Body, Goals, []),
    norm_goal_marks(Goals, Tag, 1, Lists),
    norm_keyed(HMs, 0, Keyed0, Keyed1),
    norm_keyed_lists(Lists, Keyed1, []),
    keysort(Keyed0, Keyed),
    norm_shared_places(Keyed, Places0),
    keysort(Places0, Places),
    norm_args_goals(Goals, 1, Places, Tag, Cuts).

% For each goal its place and its sorted marks: a construct's Esc.
norm_goal_marks([], _, _, []).
norm_goal_marks([G|Gs], Tag, J, [J-Ms|Ls]) :-
    (   nonvar(G), G = '$norm_construct'(_, r(_, _, _, _, Esc, _, _, _), _, _) -> Ms = Esc
    ;   norm_ids(G, Tag, Ms0, []), sort(Ms0, Ms)
    ),
    J1 is J + 1,
    norm_goal_marks(Gs, Tag, J1, Ls).

norm_keyed([], _, K, K).
norm_keyed([M|Ms], J, [I-(J-M)|K0], K) :- M = '$v'(I, _, _, _), norm_keyed(Ms, J, K0, K).

norm_keyed_lists([], K, K).
norm_keyed_lists([J-Ms|Ls], K0, K) :- norm_keyed(Ms, J, K0, K1), norm_keyed_lists(Ls, K1, K).

% Place-Mark for each mark of a variable that two places hold.
norm_shared_places([], []).
norm_shared_places([I-PM|Ks], Out) :-
    norm_same_id(Ks, I, Same, Rest),
    (   Same == [] -> Out = Out1 ; Out = [PM|Out0], norm_append(Same, Out1, Out0) ),
    norm_shared_places(Rest, Out1).

norm_same_id([I0-PM|Ks], I, [PM|Same], Rest) :- I0 == I, !, norm_same_id(Ks, I, Same, Rest).
norm_same_id(Ks, _, [], Ks).

% Places, sorted, hold the shared marks of each goal in Id order.
norm_args_goals([], _, _, _, _).
norm_args_goals([G|Gs], J, Places, Tag, Cuts) :-
    norm_place_marks(Places, J, Shared, Rest),
    (   nonvar(G), G = '$norm_construct'(C, Info, _, _)
    ->  Info = r(_, _, _, _, _, CondEsc, Args, CondArgs),
        Args = Shared,
        norm_args_parts(C, Args, CondEsc, CondArgs, Tag, Cuts)
    ;   true
    ),
    J1 is J + 1,
    norm_args_goals(Gs, J1, Rest, Tag, Cuts).

norm_place_marks([J0-_|Ps], J, Ms, Rest) :- J0 < J, !, norm_place_marks(Ps, J, Ms, Rest).
norm_place_marks([J0-M|Ps], J, [M|Ms], Rest) :- J0 =:= J, !, norm_place_marks(Ps, J, Ms, Rest).
norm_place_marks(Ps, _, [], Ps).

% The clauses of a construct's local predicate (norm_construct/5); a
% condition that is a local predicate of its own (norm_cond/4) is a call
% holding CondArgs, which are its variables that occur outside it.
norm_args_parts(ite(C, T, E), Args, CondEsc, CondArgs, Tag, Cuts) :-
    norm_args_cond(C, T, Args, CondEsc, CondArgs, Tag, Cuts),
    norm_args_clause(E, Args, Tag, Cuts).
norm_args_parts(or(A, B), Args, _, [], Tag, Cuts) :-
    norm_args_clause(A, Args, Tag, Cuts),
    norm_args_clause(B, Args, Tag, Cuts).
norm_args_parts(if(C, T), Args, CondEsc, CondArgs, Tag, Cuts) :-
    norm_args_cond(C, T, Args, CondEsc, CondArgs, Tag, Cuts).
norm_args_parts(not(G), Args, CondEsc, CondArgs, Tag, Cuts) :-
    norm_args_cond(G, true, Args, CondEsc, CondArgs, Tag, Cuts).

norm_args_cond(C, T, Args, CondEsc, CondArgs, Tag, Cuts) :-
    (   Cuts == cuts, norm_any_cut(C)
    ->  CondArgs = CondEsc,
        norm_args_clause(C, CondEsc, Tag, Cuts),
        norm_args_clause(('$norm_cond'(CondEsc), T), Args, Tag, Cuts)
    ;   CondArgs = [],
        norm_args_clause((C, T), Args, Tag, Cuts)
    ).

% The Ids of each construct's two lists, outermost first.
norm_info_ids([], []).
norm_info_ids([r(_, _, _, _, _, _, Args, Cond)|Is], [a(ArgIds, CondIds)|Ls]) :-
    norm_mark_ids(Args, ArgIds),
    norm_mark_ids(Cond, CondIds),
    norm_info_ids(Is, Ls).

norm_mark_ids([], []).
norm_mark_ids(['$v'(I, _, _, _)|Ms], [I|Is]) :- norm_mark_ids(Ms, Is).

% '$cv_classify'(+Infos, +Env, +NChunks, -NPerm, -PermIds, -Sizes): each
% info(I, Kind, Slot, First, Last, Count) gets its kind (void when it
% occurs once, perm when Env is yes and First and Last differ, else temp)
% and slot (none but for perm: from 0 on, by Last descending, then I);
% PermIds the I of the perm ones, in order, and Sizes for each chunk C
% below NChunks 8 + 4 x (perm variables whose Last is after C).
'$cv_classify'(Infos, Env, NChunks, NPerm, PermIds, Sizes) :-
    cv_kinds(Infos, Env),
    cv_perm_keys(Infos, Keys0),
    keysort(Keys0, Keys),
    cv_slots(Keys, 0, NPerm),
    cv_perm_lasts(Infos, PermIds, Lasts0),
    msort(Lasts0, Lasts),
    cv_chunk_sizes(0, NChunks, Lasts, NPerm, Sizes).

cv_kinds([], _).
cv_kinds([info(_, K, S, F, L, C)|Is], Env) :-
    (   C =:= 1 -> K = void, S = none
    ;   Env == yes, F =\= L -> K = perm
    ;   K = temp, S = none
    ),
    cv_kinds(Is, Env).

cv_perm_keys([], []).
cv_perm_keys([info(I, K, S, _, L, _)|Is], Ks) :-
    (   K == perm -> NL is -L, Ks = [k(NL, I)-S|Ks1] ; Ks = Ks1 ),
    cv_perm_keys(Is, Ks1).

cv_slots([], N, N).
cv_slots([_-S|Ks], S, N) :- S1 is S + 1, cv_slots(Ks, S1, N).

cv_perm_lasts([], [], []).
cv_perm_lasts([info(I, K, _, _, L, _)|Is], Ids, Ls) :-
    (   K == perm -> Ids = [I|Ids1], Ls = [L|Ls1] ; Ids = Ids1, Ls = Ls1 ),
    cv_perm_lasts(Is, Ids1, Ls1).

% Lasts: the last chunks of the perm variables still live, ascending; Live
% their number.
cv_chunk_sizes(C, N, _, _, []) :- C >= N, !.
cv_chunk_sizes(C, N, Lasts0, Live0, [Size|Sizes]) :-
    cv_drop_upto(Lasts0, C, Live0, Lasts, Live),
    Size is 8 + 4 * Live,
    C1 is C + 1,
    cv_chunk_sizes(C1, N, Lasts, Live, Sizes).

cv_drop_upto([L|Ls], C, N0, Rest, N) :- L =< C, !, N1 is N0 - 1, cv_drop_upto(Ls, C, N1, Rest, N).
cv_drop_upto(Ls, _, N, Ls, N).

% '$code_operands'(+Kinds, +Instr, +B0, -B, +C0, -C, -Items, ?Tail): the
% native writes an instruction's operand items in one step; on the host
% items_operands/8 (items.pl) writes them all.
'$code_operands'(_, _, _, _, _, _, _, _) :- fail.

% '$cv_key_value'(+Pairs, +Key, +Default, ?Value): Value is that of the
% first pair of Key (==), or Default when there is none.
'$cv_key_value'(Ps, K, D, V) :- ( '$cv_key_value'(Ps, K, V0) -> V = V0 ; V = D ).

% '$cv_number_list'(+Vars, +N0, -N): the variables of Vars become
% '$cv'(N0), '$cv'(N0 + 1), ... in order.
'$cv_number_list'([], N, N).
'$cv_number_list'(['$cv'(N0)|Vs], N0, N) :- N1 is N0 + 1, '$cv_number_list'(Vs, N1, N).

% '$cv_ids_at'(+Locs, +R, -Ids): the I of each pair I-x(R0, _) of Locs
% whose R0 is R (==), in order.
'$cv_ids_at'([], _, []).
'$cv_ids_at'([P|Ls], R, Ids) :-
    (   nonvar(P), P = I-x(R0, _), R0 == R -> Ids = [I|Ids1] ; Ids = Ids1 ),
    '$cv_ids_at'(Ls, R, Ids1).

% '$cv_clause_code'(+Chunks, +Args, +Infos, +Sizes, +Mode, +Owner, +No,
% +Scope, -Code, -Status): the native chunk compiler; on the host its
% Prolog form in compiler.pl does the work, as for a clause that nests
% deeper than the native goes (Status deep).
'$cv_clause_code'(_, _, _, _, _, _, _, _, [], deep).

% '$cv_compile'(+Args, +Goals, +Mode, +Owner, +No, +Scope, -Code, -Status):
% a clause's code in one native step; on the host the Prolog form does
% the work (Status other).
'$cv_compile'(_, _, _, _, _, _, [], other).

% '$cv_final_forms'(+Code0, -Code): the final forms of a clause's code
% (compiler.pl: comp_peephole/2) in one walk, Alloc being none until an
% alloc form or the first call is met, and then yes or no (no combined
% pair holds an instruction that the others change).
'$cv_final_forms'(Code0, Code) :- comp_peephole(Code0, none, Code).

comp_peephole([], _, []).
comp_peephole([I|Is], Alloc, Out) :-
    (   Alloc == none, comp_alloc_form(I, IA) -> Out = [IA|Out1], comp_peephole(Is, yes, Out1)
    ;   I = '$first_call'(Kind, T, Size)
    ->  ( Alloc == yes -> A = yes ; A = no ),
        comp_first_call(Kind, T, Size, A, Is, I1),
        Out = [I1|Out1],
        comp_peephole(Is, A, Out1)
    ;   comp_combine(I, Is, Alloc, Out)
    ).

comp_alloc_form(get_y_variable(X, Y), alloc_get_y_variable(X, Y)).
comp_alloc_form(put_y_variable(X, Y), alloc_put_y_variable(X, Y)).
comp_alloc_form(unify_y_variable(Y), alloc_unify_y_variable(Y)).

% The first call's instruction; Later is the code after it.
comp_first_call(Kind, T, Size, Alloc, Later, I) :-
    (   Alloc == yes
    ->  comp_init_list(Later, Size, Inits),
        ( Kind == pred -> I = first_call_init(Inits, T, Size) ; I = first_call_init_by_functor(Inits, T, Size) )
    ;   ( Kind == pred -> I = first_call_init_all(T, Size) ; I = first_call_init_all_by_functor(T, Size) )
    ).

% Slots first used after the first call: those its later code sets by a
% trailed instruction or a put_y_variable before reading them.
comp_init_list(Later, _, Inits) :-
    comp_first_setters(Later, [], Slots),
    msort(Slots, Inits).

comp_first_setters([], Acc, Acc).
comp_first_setters([I|Is], Acc0, Acc) :-
    (   comp_later_init(I, Y), \+ '$cv_member'(Y, Acc0) -> Acc1 = [Y|Acc0] ; Acc1 = Acc0 ),
    comp_first_setters(Is, Acc1, Acc).

comp_later_init(get_y_variable_trailed(_, Y), Y).
comp_later_init(unify_y_variable_trailed(Y), Y).
comp_later_init(put_y_variable(_, Y), Y).

% Pairs of instructions that have a combined form; the first instruction
% selects the clause. The walk goes on with comp_peephole/3.
comp_combine(unify_void(A), [unify_void(B)|Is], Al, Out) :- !, C is A + B, comp_combine(unify_void(C), Is, Al, Out).
comp_combine(get_constant(R, C), [proceed|Is], Al, [get_constant_proceed(R, C)|Out]) :- !, comp_peephole(Is, Al, Out).
comp_combine(get_nil(R), [proceed|Is], Al, [get_nil_proceed(R)|Out]) :- !, comp_peephole(Is, Al, Out).
comp_combine(unify_constant(C), [proceed|Is], Al, [unify_constant_proceed(C)|Out]) :- !, comp_peephole(Is, Al, Out).
comp_combine(unify_nil, [proceed|Is], Al, [unify_nil_proceed|Out]) :- !, comp_peephole(Is, Al, Out).
comp_combine(cut, [proceed|Is], Al, [cut_proceed|Out]) :- !, comp_peephole(Is, Al, Out).
comp_combine(cut_x(R), [proceed|Is], Al, [cut_x_proceed(R)|Out]) :- !, comp_peephole(Is, Al, Out).
comp_combine(get_list(R), [unify_x_variable(A), unify_x_variable(B)|Is], Al, [get_list_unify_x_variable2(R, A, B)|Out]) :- !,
    comp_peephole(Is, Al, Out).
comp_combine(I, Is, Al, [I|Out]) :- comp_peephole(Is, Al, Out).

% '$cv_goals'(+Goals0, -Goals, -Chunks): a clause's goal items with its
% late cuts and end call, and in chunks (compiler.pl: comp_goals/3).
'$cv_goals'(Goals0, Goals, Chunks) :-
    comp_late_cuts(Goals0, Goals1),
    comp_end_call(Goals1, Goals),
    comp_chunks(Goals, Chunks).

% A cut after the first call cuts to the level saved at the clause's start.
comp_late_cuts(Goals0, Goals) :-
    comp_after_call_cut(Goals0, no, Goals1, Used, L),
    (   Used == yes -> Goals = [level(L)|Goals1] ; Goals = Goals0 ).

comp_after_call_cut([], _, [], _, _).
comp_after_call_cut([G|Gs], Seen, [G1|Gs1], Used, L) :-
    (   G == cut, Seen == yes -> G1 = cut_to(L), Used = yes
    ;   G1 = G
    ),
    ( G = call(_) -> Seen1 = yes ; Seen1 = Seen ),
    comp_after_call_cut(Gs, Seen1, Gs1, Used, L).

% (memberchk/2: member/2 would retry the test of the last goal once for
% each call of a clause that ends in one.)
comp_end_call(Goals, Goals1) :-
    (   memberchk(call(_), Goals), \+ comp_last(Goals, call(_))
    ->  append(Goals, [call(true)], Goals1)
    ;   Goals1 = Goals
    ).


% Chunks: lists of goals, each but an environment-free clause's last ending
% in a call.
comp_chunks([], [[]]).
comp_chunks([G|Gs], Chunks) :- comp_chunk(Gs, [G], Chunks).
comp_chunk(Gs, [call(C)|Acc], [Chunk|Chunks]) :- !,
    comp_reverse([call(C)|Acc], Chunk),
    (   Gs == [] -> Chunks = [] ; comp_chunks(Gs, Chunks) ).
comp_chunk([], Acc, [Chunk]) :- !, comp_reverse(Acc, Chunk).
comp_chunk([G|Gs], Acc, Chunks) :- comp_chunk(Gs, [G|Acc], Chunks).
