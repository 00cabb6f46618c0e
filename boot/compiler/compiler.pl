% The clause compiler: Prolog clauses to the engine's instruction terms.
%
% Conventions of the generated code.
%
% Registers. A clause of arity N receives its arguments in X0..X(N-1).
% Temporaries are numbered from T0 = the largest of the head's arity and
% the arities of the clause's calls, so that loading a call's arguments
% into X0.. never overwrites a temporary; within the first chunk a head
% variable stays in its argument register, and loading the first call's
% arguments first moves out any such register that a later argument still
% reads. A clause needs at most 256 registers.
%
% Chunks. The head and the goals up to the first call form chunk 0; each
% later call ends the next chunk. Goals compiled in line (=/2, is/2, the
% comparisons, the inline predicates, cuts) do not end a chunk. A clause
% whose body ends in in-line goals after a call ends with a call of true/0,
% so that every clause with an environment leaves it by dealloc_execute.
% A variable seen in one chunk only is temporary (an X register); one seen
% in several is permanent (a slot of the environment).
%
% Environment. A clause with two calls or more has an environment; the
% first call links it (first_call_init_all, or first_call_init after an
% alloc instruction), the last call leaves it (dealloc_execute), the calls
% between use call with the size16 of the slots still live. Slots are
% numbered by the chunk of last use, the longest-lived first, so that the
% live slots after each call are a prefix: size16 = 8 + 4 x (permanent
% variables used after that call). In chunk 0 every variable lives in X
% registers while the head and the in-line goals run, and the permanent
% ones are stored into their slots just before the first call's arguments
% are loaded; so no instruction that touches the frame runs before a cut
% of chunk 0, and nothing that may push on the local stack (an inline
% function that grows the heap) runs between the alloc instruction and the
% link. Slots of variables first used after the first call are made
% unbound variables by the first call; their first use is then a trailed
% get/unify or a put_y_variable.
%
% Unsafe variables. A permanent variable first made by put_y_variable may
% still be an unbound variable of the frame; in the chunk of its last use
% every load of it into a register globalises it (put_unsafe_value, or an
% unsafe operand of the call's load list). Building a structure always
% pushes a variable's value through the local_value forms, except for
% registers just filled from a structure by unify_x_variable.
%
% Cuts. A cut in chunk 0 is cut (the cut barrier b0 is still the clause's);
% a later cut reads the level saved by get_choice_x at the start of the
% clause (cut_y). Clause-local predicates receive the owner's level as an
% argument and cut with cut_x / cut_y.
%
% Heap. Every call checks the heap against the limit, which leaves 4608
% bytes of room for the code up to the next call. A chunk that may push
% more than 256 words starts with heap_check (in chunk 0 after the first
% argument's instructions). Arithmetic passes a heap request whose words
% are those the chunk still pushes after the instruction and whose live
% count covers every register still to be read; registers below it that
% hold nothing of this chunk are set to [] first, so the collector sees no
% stale words.

% comp_predicate(+Name/Arity, +Clauses, -Items)
% Clauses: list of Head-Body. Items, in the order the loader must see them:
%   define(Spec)                     $define_predicate(Spec, compactcode)
%   clause(Spec, Code, Mask, Key)    one $compiled_clause/4
comp_predicate(Spec, Clauses, Items) :- comp_predicate(Spec, Clauses, plain, Items).

% comp_predicate(+Spec, +Clauses, +Scope, -Items): Scope says how calls
% name their predicates: plain (Name/Arity, in the module the code is
% loaded in) or program(Own) (comp_scope_spec/3).
comp_predicate(Spec, Clauses, Scope, [define(Spec)|Items]) :-
    comp_clauses(Clauses, 1, Spec, Scope, Items).

comp_clauses(Clauses, No, Owner, Scope, Items) :-
    comp_clauses(Clauses, No, Owner, Scope, compactcode, Items).

% comp_clauses(+Clauses, +No, +Owner, +Scope, +Mode, -Items): Mode is
% compactcode, or profiledcode for clauses that count their entries: each
% such clause runs count_entry right after its head has matched, on two
% counter words of its own (the entries, and the entries that left a
% choicepoint). Clause-local predicates are never counted.
comp_clauses([], _, _, _, _, []).
comp_clauses([H-B|Cs], No, Owner, Scope, Mode, Items) :-
    norm_clause(H, B, Goals, 1, _, Locals),
    H =.. [_|Args],
    once(comp_clause_code(Owner, No, Scope, Mode, Args, Goals, Code0)),
    comp_locals(Locals, Owner, No, Scope, Code0, Code, Items, Items1),
    comp_args_mask(Args, Mask, Key),
    Items1 = [clause(Owner, Code, Mask, Key)|Items2],
    No1 is No + 1,
    comp_clauses(Cs, No1, Owner, Scope, Mode, Items2).

comp_args_mask([], 31, _).
comp_args_mask([A|_], Mask, Key) :- comp_arg_mask(A, Mask, Key).

% The engine names a clause's local predicates by their place in the
% clause's list, so all of them are defined, in K order, before any code
% that refers to one of them is loaded.
comp_locals(Locals0, Owner, No, Scope, Code0, Code, Is0, Is) :-
    comp_local_keys(Locals0, Keyed0),
    keysort(Keyed0, Keyed),
    comp_local_order(Keyed, 1, Locals),
    comp_local_defines(Locals, Owner, No, Is0, Is1),
    br_local_codes(Locals, Owner, No, Scope, Code0, Code, Is1, Is).

comp_local_keys([], []).
comp_local_keys([L|Ls], [K-L|Ks]) :- L = local(K, _, _), comp_local_keys(Ls, Ks).

comp_local_order([], _, []).
comp_local_order([K-L|Ks], K, [L|Ls]) :- !, K1 is K + 1, comp_local_order(Ks, K1, Ls).
comp_local_order([K-_|_], Want, _) :-
    throw(error(system_error(local_predicate_numbering(K, Want)), comp_locals/8)).

comp_local_defines([], _, _, Is, Is).
comp_local_defines([local(K, '$local'(K, Args), _)|Ls], Owner, No, [define(Spec)|Is0], Is) :-
    comp_local_spec(Owner, No, K, Args, Spec),
    comp_local_defines(Ls, Owner, No, Is0, Is).

comp_local_clauses([], _, _, _, _, Is, Is).
comp_local_clauses(['$local'(_, Args)-Goals|Cs], Owner, No, Scope, Spec, [clause(Spec, Code, 31, _)|Is0], Is) :-
    once(comp_clause_code(Owner, No, Scope, compactcode, Args, Goals, Code)),
    comp_local_clauses(Cs, Owner, No, Scope, Spec, Is0, Is).

comp_local_spec(Owner, No, K, Args, (Owner/No-K)/LA) :- length(Args, LA).

% --- One clause ----------------------------------------------------------

% One native step compiles most clauses, their variables standing for
% themselves ($cv_compile/8, whose parts are those below); it leaves to
% this Prolog form a clause with a term whose name begins with $cv (its
% variables are compiled as such terms) or one that nests too deep, and
% says when a clause needs more registers or permanent variables than
% there are. In the Prolog form the clause's variables are bound while it
% is compiled, and the bindings are undone by findall/3, which keeps only
% the code (no copy of the clause itself: a copy would give its mutable
% terms new stamps).
comp_clause_code(Owner, No, Scope, Mode, Args, Goals, Code) :-
    (   '$cv_compile'(Args, Goals, Mode, Owner, No, Scope, Code0, Status) -> true ; Status = other ),
    (   Status == ok -> Code = Code0
    ;   Status == other -> findall(C, once(comp_clause_code_bound(Owner, No, Scope, Mode, Args, Goals, C)), [Code])
    ;   throw(error(representation_error(Status), clause))
    ).

comp_clause_code_bound(Owner, No, Scope, Mode, Args0, Goals0, Code) :-
    comp_clause_input(Args0, Goals0, Args, Chunks, Vars, Escaped),
    comp_chunk_code(Chunks, Args, Vars, Mode, Owner, No, Scope, Code0),
    comp_peephole(Code0, Code1),
    (   Escaped == yes -> comp_unescape_code(Code1, Code) ; Code = Code1 ).

% The clause's head arguments and chunks, its variables made '$cv'(N),
% and their classification: vars(Infos, NPerm, PermIds, Sizes).
comp_clause_input(Args0, Goals0, Args, Chunks, vars(Infos, NPerm, PermIds, Sizes), Escaped) :-
    comp_goals(Goals0, Goals1, Chunks1),
    (   comp_needs_escape(Args0-Goals1)
    ->  comp_escape(Args0-Goals1, Args-Goals), comp_goals(Goals, _, Chunks), Escaped = yes
    ;   Args = Args0, Goals = Goals1, Chunks = Chunks1, Escaped = no
    ),
    term_variables(Args-Goals, Vs),
    '$cv_number_list'(Vs, 0, NVars),   % each variable becomes '$cv'(N)
    length(Chunks, NChunks),
    comp_var_table(NVars, Args, Chunks, Infos),
    ( NChunks > 1 -> Env = yes ; Env = no ),
    comp_classify(Infos, Env, NChunks, NPerm, PermIds, Sizes).

% The code of every chunk, joined, before its final forms. The chunk
% compiler is a native; its Prolog form (comp_chunk_codes/6) runs on the
% host Prolog and for a clause that nests deeper than the native goes.
comp_chunk_code(Chunks, Args, Vars, Mode, Owner, No, Scope, Code) :-
    Vars = vars(Infos, _, _, Sizes),
    '$cv_clause_code'(Chunks, Args, Infos, Sizes, Mode, Owner, No, Scope, Code0, Status),
    (   Status == ok -> Code = Code0
    ;   Status == registers -> comp_registers_exceeded
    ;   comp_chunk_code_prolog(Chunks, Args, Vars, Mode, Owner, No, Scope, Code)
    ).

comp_chunk_code_prolog(Chunks, Args, vars(Infos, NPerm, PermIds, Sizes), Mode, Owner, No, Scope, Code) :-
    length(Chunks, NChunks),
    ( NChunks > 1 -> Env = yes ; Env = no ),
    length(Args, Arity),
    comp_join(Chunks, Goals),
    comp_max_arity(Goals, Arity, T0),
    comp_array(Infos, InfoArray),
    comp_array(Sizes, SizeArray),
    Ctx = ctx(infos(Infos, InfoArray, PermIds, SizeArray), T0, NChunks, Env, Owner, No, NPerm, Scope),
    comp_chunk_codes(Chunks, 0, Args, Ctx, Mode, Codes),
    comp_join(Codes, Code).

% Variables are compiled as '$cv'(N); a term of the source whose functor
% is '$cv...'/1 gets one '_' added to its name while the clause is
% compiled, and loses it again in the code's functors and predicates.
comp_escape(T, T) :- var(T), !.
comp_escape(T, E) :- compound(T), !,
    T =.. [N|As],
    comp_escape_list(As, Es),
    (   As = [_], comp_cv_name(N) -> atom_concat(N, '_', N1) ; N1 = N ),
    E =.. [N1|Es].
comp_escape(T, T).
comp_escape_list([], []).
comp_escape_list([A|As], [E|Es]) :- comp_escape(A, E), comp_escape_list(As, Es).

comp_cv_name(N) :- atom(N), atom_concat('$cv', _, N).

% Most clauses hold no such term, and are compiled as they are; the
% native walk finds one.
comp_needs_escape(T) :- '$cv_functor_in'(T).

comp_unescape_code([], []).
comp_unescape_code([I|Is], [J|Js]) :-
    I =.. [Op|As], comp_unescape_ops(As, Bs), J =.. [Op|Bs],
    comp_unescape_code(Is, Js).
comp_unescape_ops([], []).
comp_unescape_ops([A|As], [B|Bs]) :- comp_unescape_op(A, B), comp_unescape_ops(As, Bs).
comp_unescape_op(A, B) :- nonvar(A), A = N/1, comp_cv_name(N), atom_concat(N0, '_', N), !, B = N0/1.
comp_unescape_op(A, A).

% A cut after the first call cuts to the level saved at the clause's
% start; goals that hold a call but do not end in one end in a call of
% true/0. Chunks: lists of goals, each but an environment-free clause's
% last ending in a call. (A native walk, which gives the same goals again
% for goals it has given.)
comp_goals(Goals0, Goals, Chunks) :- '$cv_goals'(Goals0, Goals, Chunks).

comp_reverse(L, R) :- comp_reverse(L, [], R).
comp_reverse([], R, R).
comp_reverse([X|Xs], A, R) :- comp_reverse(Xs, [X|A], R).

comp_join([], []).
comp_join([C|Cs], L) :- append(C, L1, L), comp_join(Cs, L1).

comp_max_arity([], M, M).
comp_max_arity([G|Gs], M0, M) :-
    (   G = call(C) -> comp_call_target(C, _, Args, _), length(Args, N), M1 is max(M0, N)
    ;   M1 = M0
    ),
    comp_max_arity(Gs, M1, M).

% --- Variable classification ---------------------------------------------

% info(Id, Kind, Slot, First, Last, Count): Kind temp, void or perm.
% First and Last are the chunks of the variable's first and last
% occurrence, Count the number of its occurrences (a native walk).
comp_var_table(NVars, Args, Chunks, Infos) :- '$cv_table'(NVars, Args, Chunks, Infos).

comp_last([X], X) :- !.
comp_last([_|Xs], X) :- comp_last(Xs, X).

% Each variable's kind (temp, void or perm) and slot, and the facts of the
% permanent variables that every chunk reads, made once per clause: their
% ids in order, and for each chunk C the environment size after its call,
% 8 + 4 x (permanent variables whose last chunk is after C). Slots are
% numbered by the chunk of last use, the longest-lived first (a native
% walk).
comp_classify(Infos, Env, NChunks, NPerm, PermIds, Sizes) :-
    '$cv_classify'(Infos, Env, NChunks, NPerm, PermIds, Sizes),
    comp_environment_fits(NPerm).

% A frame is written before the local stack is checked, so it must fit the
% margin the stack keeps above its limit: at most comp_max_permanent
% variables (8 + 4 x 526 bytes).
comp_environment_fits(NPerm) :-
    comp_max_permanent(Max),
    (   NPerm > Max -> throw(error(representation_error(permanent_variables), clause)) ; true ).

comp_max_permanent(526).

comp_info(Ctx, I, Info) :- Ctx = ctx(infos(_, Array, _, _), _, _, _, _, _, _, _), comp_array_get(Array, I, Info).

% A list as a tree of terms of at most 128 arguments, so that finding its
% I-th element takes the same few steps however long the list is (in a
% clause of thousands of variables, nth0/3 would make compiling take time
% in the square of their number). a(Depth, Root): at depth 0 Root is the
% element itself.
comp_array([], a(0, none)) :- !.
comp_array([X], a(0, X)) :- !.
comp_array(List, Array) :-
    length(List, N),
    (   N =< 128 -> Node =.. [n|List], Array = a(1, Node)
    ;   comp_array(List, 0, Array)
    ).
comp_array([X], D, a(D, X)) :- !.
comp_array(List, D, Array) :-
    comp_array_nodes(List, Nodes),
    D1 is D + 1,
    comp_array(Nodes, D1, Array).

comp_array_nodes([], []).
comp_array_nodes([X|Xs], [Node|Nodes]) :-
    List = [X|Xs],
    comp_array_take(List, 128, Args, Rest),
    Node =.. [n|Args],
    comp_array_nodes(Rest, Nodes).

comp_array_take([], _, [], []) :- !.
comp_array_take(L, 0, [], L) :- !.
comp_array_take([X|Xs], N, [X|Ys], Rest) :- N1 is N - 1, comp_array_take(Xs, N1, Ys, Rest).

comp_array_get(a(D, Root), I, X) :-
    (   D =:= 1 -> K is I + 1, arg(K, Root, X)
    ;   comp_array_get(D, Root, I, X)
    ).
comp_array_get(0, Root, _, X) :- !, X = Root.
comp_array_get(D, Node, I, X) :-
    D1 is D - 1,
    K is ((I >> (7 * D1)) /\ 127) + 1,
    arg(K, Node, Child),
    comp_array_get(D1, Child, I, X).

% Environment size after the call that ends chunk C.
comp_size16(Ctx, C, Size) :-
    Ctx = ctx(infos(_, _, _, Sizes), _, _, _, _, _, _, _),
    comp_array_get(Sizes, C, Size).

% --- State -----------------------------------------------------------------
% st(Locs, Defined, Next, Unsafe, Chunk, Phase)
%   Locs: Id-Loc with Loc x(R, Local) (Local yes when R may hold a local
%   reference), y(N), or yinit(N) (a slot made unbound, not yet used).
%   Defined: registers written in this chunk. Next: t(N, Free), N the next
%   temporary never used and Free the temporaries that held a structure's
%   argument and were read, which the next temporaries reuse first.
%   Unsafe: ids of permanent variables first made by put_y_variable.
%   Phase: x while chunk 0's variables live in registers, y after.

comp_loc(st(Locs, _, _, _, _, _), I, Loc) :- '$cv_key_value'(Locs, I, none, Loc).

% The new location first, in place of the old one (a native walk).
comp_set_loc(I, Loc, st(Ls0, D, N, U, C, P), st(Ls, D, N, U, C, P)) :-
    '$cv_key_put'(Ls0, I, Loc, Ls).

comp_new_temp(R, st(Ls, D, t(N, [R|Fs]), U, C, P), st(Ls, D, t(N, Fs), U, C, P)) :- !.
comp_new_temp(R, st(Ls, D, t(R, []), U, C, P), st(Ls, [R|D], t(R1, []), U, C, P)) :-
    R1 is R + 1,
    (   R > 255 -> comp_registers_exceeded ; true ).

comp_registers_exceeded :- throw(error(representation_error(registers), clause)).

% A temporary that held a structure's argument is free again once read.
comp_free_temp(R, st(Ls, D, t(N, Fs), U, C, P), st(Ls, D, t(N, [R|Fs]), U, C, P)).
comp_free_temps([], S, S).
comp_free_temps([_-R|Bs], S0, S) :- comp_free_temp(R, S0, S1), comp_free_temps(Bs, S1, S).

% Along a last-argument spine at most this many arguments wait in registers
% (the queue of a match, the prebuilt arguments of a build); a longer spine
% goes on through a register of its own, so that a fact of a long list of
% structures needs a bounded number of registers.
comp_spine_limit(32).

comp_def(R, st(Ls, D, N, U, C, P), st(Ls, [R|D], N, U, C, P)).

comp_chunk_no(st(_, _, _, _, C, _), C).
comp_phase(st(_, _, _, _, _, P), P).
comp_set_phase(P, st(Ls, D, N, U, C, _), st(Ls, D, N, U, C, P)).
comp_mark_unsafe(I, st(Ls, D, N, U, C, P), st(Ls, D, N, [I|U], C, P)).
comp_is_unsafe(S, I) :- S = st(_, _, _, U, _, _), '$cv_member'(I, U).

% --- Chunks ----------------------------------------------------------------

comp_chunk_codes(Chunks, C, Args, Ctx, Mode, Codes) :-
    comp_chunk_codes(Chunks, C, Args, Ctx, Mode, [], Codes).

% Unsafe: the unsafe variables so far, carried from chunk to chunk.
comp_chunk_codes([], _, _, _, _, _, []).
comp_chunk_codes([Goals|Cs], C, Args, Ctx, Mode, Unsafe, [Code|Codes]) :-
    Ctx = ctx(_, T0, _, _, _, _, _, _),
    comp_live_lists(Goals, Lives),
    (   C =:= 0
    ->  length(Args, N), comp_upto(N, Def),
        S0 = st([], Def, t(T0, []), [], 0, x),
        comp_head(Args, Ctx, S0, S1, Code0, Neck),
        comp_neck(Mode, Neck, Code1),
        comp_perm_ids(Ctx, Pre)
    ;   ( Lives = [Ids|_] -> true ; Ids = [] ),
        comp_yinit_locs(Ids, Ctx, C, Locs),
        S1 = st(Locs, [], t(T0, []), Unsafe, C, y),
        Code0 = Code1,
        Pre = []
    ),
    comp_goals(Goals, Lives, Pre, Ctx, S1, SEnd, Code1, Code2),
    SEnd = st(_, _, _, Unsafe1, _, _),
    (   comp_last(Goals, call(_)) -> Code2 = [] ; Code2 = [proceed] ),
    comp_heap(C, Args, Code0, Code),
    C1 is C + 1,
    comp_chunk_codes(Cs, C1, Args, Ctx, Mode, Unsafe1, Codes).

% The code between the head and the body.
comp_neck(compactcode, Code, Code).
comp_neck(profiledcode, [count_entry(counters)|Code], Code).

comp_upto(N, L) :- comp_upto(0, N, L).
comp_upto(I, N, []) :- I >= N, !.
comp_upto(I, N, [I|L]) :- I1 is I + 1, comp_upto(I1, N, L).

% After the first call every permanent variable has its slot: the ones used
% before as y(N), the others as unbound slots. Ids: the variables that
% chunk C reads (those of no other chunk's are never looked up in it), so
% that the work per chunk does not grow with the clause's variables.
comp_yinit_locs(Ids0, Ctx, C, Locs) :-
    sort(Ids0, Ids),
    comp_yinit_locs_(Ids, Ctx, C, Locs).
comp_yinit_locs_([], _, _, []).
comp_yinit_locs_([I|Is], Ctx, C, Locs) :-
    comp_info(Ctx, I, info(_, K, S, F, _, _)),
    (   K == perm -> Locs = [I-Y|Locs1], comp_yloc(F, C, S, Y)
    ;   Locs = Locs1
    ),
    comp_yinit_locs_(Is, Ctx, C, Locs1).
comp_yloc(F, C, S, Y) :- ( F < C -> Y = y(S) ; Y = yinit(S) ).

% Lives: for each goal, the ids of the variables that it and the goals
% after it in the chunk read, in the order they occur. Pre: in chunk 0 the
% ids of the permanent variables, which live in registers there until the
% first call stores them, before each goal's; [] in later chunks.
comp_goals([], _, _, _, S, S) --> [].
comp_goals([G|Gs], [Live0|Lives], Pre, Ctx, S0, S) -->
    { append(Pre, Live0, Live) },
    comp_goal(G, Gs, Live, Ctx, S0, S1),
    comp_goals(Gs, Lives, Pre, Ctx, S1, S).

% Each goal's list is its own ids before the next goal's list, made from
% the last goal back, so that the lists take time linear in the chunk.
comp_live_lists([], []).
comp_live_lists([G|Gs], [Live|Lives]) :-
    comp_live_lists(Gs, Lives),
    (   Lives = [Next|_] -> true ; Next = [] ),
    '$cv_ids'(G, Live, Next).

comp_perm_ids(ctx(infos(_, _, Ids, _), _, _, _, _, _, _, _), Ids).

% The ids of the variables of a term, in the order they occur: the I of
% each '$cv'(I) (a native walk).
comp_ids(T, Ids) :- '$cv_ids'(T, Ids, []).

% --- Head ------------------------------------------------------------------

comp_head([], _, S, S) --> [].
comp_head([A|As], Ctx, S0, S) -->
    comp_get_first(A, Ctx, S0, S1),
    comp_head_args(As, 1, Ctx, S1, S).

comp_head_args([], _, _, S, S) --> [].
comp_head_args([A|As], R, Ctx, S0, S) -->
    comp_get(A, R, Ctx, S0, S1),
    { R1 is R + 1 },
    comp_head_args(As, R1, Ctx, S1, S).

comp_get_first(T, Ctx, S0, S) --> { comp_is_var(T) }, !, comp_get(T, 0, Ctx, S0, S).
comp_get_first(T, _, S, S) --> { comp_nil(T) }, !, [get_nil_x0].
comp_get_first(T, _, S, S) --> { comp_constant(T) }, !, [get_constant_x0(T)].
comp_get_first(T, _, S, S) --> { number(T) }, !, [get_large_x0(T)].
comp_get_first([H|T], Ctx, S0, S) --> !,
    [get_list_x0],
    comp_unify_first_args([H, T], 2, 0, Ctx, S0, S1, Q, []),
    comp_queue(Q, Ctx, S1, S).
comp_get_first(T, Ctx, S0, S) -->
    { functor(T, N, A), T =.. [_|As], W is A + 1 },
    [get_structure_x0(N/A)],
    comp_unify_first_args(As, W, 0, Ctx, S0, S1, Q, []),
    comp_queue(Q, Ctx, S1, S).

% The unify run of the first argument comes before the chunk's heap check,
% so it may push only what the margin after a call holds: its last-argument
% spine is followed in line for at most 256 words (and the queue's limit),
% and the rest of it goes through a register and the queue, after the check
% (a fact of a long list). K counts the arguments queued along the spine.
comp_unify_first_args([A], W, K, Ctx, S0, S, Q0, Q) -->
    { comp_is_compound(A), W < 256, comp_spine_limit(Max), K < Max }, !,
    (   { A = [H|T] } -> [unify_list], { W1 is W + 2, As = [H, T] }
    ;   { functor(A, N, Ar), A =.. [_|As], W1 is W + Ar + 1 }, [unify_structure(N/Ar)]
    ),
    comp_unify_first_args(As, W1, K, Ctx, S0, S, Q0, Q).
comp_unify_first_args([A], _, _, Ctx, S0, S, Q0, Q) --> !, comp_unify_arg(A, Ctx, S0, S, Q0, Q).
comp_unify_first_args([A|As], W, K, Ctx, S0, S, Q0, Q) -->
    comp_unify_mid(A, Ctx, S0, S1, Q0, Q1),
    { comp_queued(A, K, K1) },
    comp_unify_first_args(As, W, K1, Ctx, S1, S, Q1, Q).

% The count of queued arguments after argument A.
comp_queued(A, K0, K) :- ( comp_is_compound(A) ; comp_large(A) ), !, K is K0 + 1.
comp_queued(_, K, K).

comp_is_var(T) :- nonvar(T), T = '$cv'(_).
comp_constant(T) :- atom(T), !.
comp_constant(T) :- comp_small_int(T).

% comp_get(T, R): unify T with the term in register R.
comp_get('$cv'(I), R, Ctx, S0, S) --> !, { comp_loc(S0, I, Loc) }, comp_get_var(Loc, I, R, Ctx, S0, S).
comp_get(T, R, _, S, S) --> { comp_nil(T) }, !, [get_nil(R)].
comp_get(T, R, _, S, S) --> { comp_constant(T) }, !, [get_constant(R, T)].
comp_get(T, R, _, S, S) --> { number(T) }, !, [get_large(R, T)].
comp_get([H|T], R, Ctx, S0, S) --> !,
    [get_list(R)],
    comp_unify_args([H, T], Ctx, S0, S1, Q, []),
    comp_queue(Q, Ctx, S1, S).
comp_get(T, R, Ctx, S0, S) -->
    { functor(T, N, A), T =.. [_|As] },
    [get_structure(R, N/A)],
    comp_unify_args(As, Ctx, S0, S1, Q, []),
    comp_queue(Q, Ctx, S1, S).

comp_get_var(none, I, R, Ctx, S0, S) --> !,
    { comp_info(Ctx, I, info(_, K, Slot, _, _, _)) },
    (   { K == perm, comp_phase(S0, y) }
    ->  [get_y_variable(R, Slot)], { comp_set_loc(I, y(Slot), S0, S) }
    ;   { comp_set_loc(I, x(R, yes), S0, S) }
    ).
comp_get_var(yinit(N), I, R, _, S0, S) --> !,
    [get_y_variable_trailed(R, N)], { comp_set_loc(I, y(N), S0, S) }.
comp_get_var(x(Rv, _), _, R, _, S, S) --> !, ( { Rv == R } -> [] ; [get_x_value(Rv, R)] ).
comp_get_var(y(N), _, R, _, S, S) --> [get_y_value(R, N)].

% Each queued register is read by the first instruction of its match, so it
% is free for the match's own arguments.
comp_queue([], _, S, S) --> [].
comp_queue([R-T|Q], Ctx, S0, S) -->
    { comp_free_temp(R, S0, S1) },
    comp_get(T, R, Ctx, S1, S2),
    comp_queue(Q, Ctx, S2, S).

% Unify instructions for the arguments of a structure being matched or
% built (the emulator's mode decides); non-last compound arguments go
% through a register and the queue.
comp_unify_args(As, Ctx, S0, S, Q0, Q) --> comp_unify_args(As, 0, Ctx, S0, S, Q0, Q).

comp_unify_args([], _, _, S, S, Q, Q) --> [].
comp_unify_args([A|As], K, Ctx, S0, S, Q0, Q) -->
    (   { As == [] } -> comp_unify_last(A, K, Ctx, S0, S, Q0, Q)
    ;   comp_unify_mid(A, Ctx, S0, S1, Q0, Q1),
        { comp_queued(A, K, K1) },
        comp_unify_args(As, K1, Ctx, S1, S, Q1, Q)
    ).

% unify_large puts its box right after the argument cell, so it can only
% be a structure's last argument; an earlier one goes through a register.
comp_unify_mid(A, _, S0, S, [R-A|Q], Q) --> { comp_large(A) }, !,
    { comp_new_temp(R, S0, S) }, [unify_x_variable(R)].
comp_unify_mid(A, Ctx, S0, S, Q0, Q) --> comp_unify_arg(A, Ctx, S0, S, Q0, Q).

comp_large(A) :- number(A), \+ comp_constant(A).

comp_unify_last(A, _, Ctx, S0, S, Q0, Q) --> { comp_is_var(A) ; atomic(A) }, !,
    comp_unify_arg(A, Ctx, S0, S, Q0, Q).
comp_unify_last(A, K, Ctx, S0, S, Q0, Q) --> { comp_spine_limit(Max), K >= Max }, !,
    comp_unify_arg(A, Ctx, S0, S, Q0, Q).
comp_unify_last([H|T], K, Ctx, S0, S, Q0, Q) --> !,
    [unify_list], comp_unify_args([H, T], K, Ctx, S0, S, Q0, Q).
comp_unify_last(A, K, Ctx, S0, S, Q0, Q) -->
    { functor(A, N, Ar), A =.. [_|As] },
    [unify_structure(N/Ar)], comp_unify_args(As, K, Ctx, S0, S, Q0, Q).

comp_unify_arg('$cv'(I), Ctx, S0, S, Q, Q) --> !,
    { comp_loc(S0, I, Loc) }, comp_unify_var(Loc, I, Ctx, S0, S).
comp_unify_arg(A, _, S, S, Q, Q) --> { comp_nil(A) }, !, [unify_nil].
comp_unify_arg(A, _, S, S, Q, Q) --> { comp_constant(A) }, !, [unify_constant(A)].
comp_unify_arg(A, _, S, S, Q, Q) --> { number(A) }, !, [unify_large(A)].
comp_unify_arg(A, _, S0, S, [R-A|Q], Q) -->
    { comp_new_temp(R, S0, S) }, [unify_x_variable(R)].

comp_unify_var(none, I, Ctx, S0, S) --> !,
    { comp_info(Ctx, I, info(_, K, Slot, _, _, _)) },
    (   { K == void } -> [unify_void(1)], { S = S0 }
    ;   { K == perm, comp_phase(S0, y) }
    ->  [unify_y_variable(Slot)], { comp_set_loc(I, y(Slot), S0, S) }
    ;   { comp_new_temp(R, S0, S1), comp_set_loc(I, x(R, no), S1, S) },
        [unify_x_variable(R)]
    ).
comp_unify_var(yinit(N), I, _, S0, S) --> !,
    [unify_y_variable_trailed(N)], { comp_set_loc(I, y(N), S0, S) }.
comp_unify_var(x(R, L), _, _, S, S) --> !,
    ( { L == no } -> [unify_x_value(R)] ; [unify_x_local_value(R)] ).
comp_unify_var(y(N), _, _, S, S) --> [unify_y_local_value(N)].

% --- Building terms --------------------------------------------------------

% comp_put(T, R): build T into register R.
comp_put('$cv'(I), R, Ctx, S0, S) --> !,
    { comp_loc(S0, I, Loc) }, comp_put_var(Loc, I, R, Ctx, S0, S1), { comp_def(R, S1, S) }.
comp_put(T, R, _, S0, S) --> { comp_nil(T) }, !, [put_nil(R)], { comp_def(R, S0, S) }.
comp_put(T, R, _, S0, S) --> { comp_constant(T) }, !, [put_constant(R, T)], { comp_def(R, S0, S) }.
comp_put(T, R, _, S0, S) --> { number(T) }, !, [put_large(R, T)], { comp_def(R, S0, S) }.
comp_put(T, R, Ctx, S0, S) -->
    { comp_spine(T, Subs, Cut) },
    comp_prebuild(Subs, Ctx, S0, S1, Built),
    comp_put_built(T, R, Built, Cut, Ctx, S1, S).

% A compound term built into a new temporary, taken only once the
% arguments it waits for are built, so that the temporaries a long list
% needs stay bounded.
comp_put_fresh(T, R, Ctx, S0, S) -->
    { comp_spine(T, Subs, Cut) },
    comp_prebuild(Subs, Ctx, S0, S1, Built),
    { comp_new_temp(R, S1, S2) },
    comp_put_built(T, R, Built, Cut, Ctx, S2, S).

comp_put_built(T, R, Built, Cut, Ctx, S0, S) -->
    comp_put_head(T, R),
    comp_build_args(T, Built, Cut, Ctx, S0, S1),
    { comp_free_temps(Built, S1, S2), comp_def(R, S2, S) }.

comp_put_head([_|_], R) --> !, [put_list(R)].
comp_put_head(T, R) --> { functor(T, N, A) }, [put_structure(R, N/A)].

% The compound arguments that are not last along the last-argument spine
% are built first, innermost first. Past the spine's limit the rest of the
% spine, Cut, is built first as one more argument (else Cut is none).
comp_spine(T, Subs, Cut) :- comp_spine(T, [], Subs, Cut).
comp_spine(T, Acc, Subs, Cut) :-
    T =.. [_|As], comp_split_last(As, Init, Last),
    comp_compound_args(Init, Acc, Acc1),
    (   \+ comp_is_compound(Last) -> Subs = Acc1, Cut = none
    ;   length(Acc1, K), comp_spine_limit(Max), K >= Max -> Subs = [Last|Acc1], Cut = Last
    ;   comp_spine(Last, Acc1, Subs, Cut)
    ).

comp_split_last([X], [], X) :- !.
comp_split_last([X|Xs], [X|I], L) :- comp_split_last(Xs, I, L).

comp_compound_args([], Acc, Acc).
comp_compound_args([A|As], Acc0, Acc) :-
    (   ( comp_is_compound(A) ; comp_large(A) ) -> Acc1 = [A|Acc0] ; Acc1 = Acc0 ),
    comp_compound_args(As, Acc1, Acc).

comp_is_compound(T) :- compound(T), T \= '$cv'(_).

comp_prebuild([], _, S, S, []) --> [].
comp_prebuild([T|Ts], Ctx, S0, S, [T-R|Bs]) -->
    (   { comp_is_compound(T) } -> comp_put_fresh(T, R, Ctx, S0, S2)
    ;   { comp_new_temp(R, S0, S1) }, comp_put(T, R, Ctx, S1, S2)
    ),
    comp_prebuild(Ts, Ctx, S2, S, Bs).

comp_build_args(T, Built, Cut, Ctx, S0, S) -->
    { T =.. [_|As] }, comp_build_list(As, Built, Cut, Ctx, S0, S).

comp_build_list([], _, _, _, S, S) --> [].
comp_build_list([A|As], Built, Cut, Ctx, S0, S) -->
    (   { As == [], comp_is_compound(A), A \== Cut }
    ->  ( { A = [_|_] } -> [unify_list] ; { functor(A, N, Ar) }, [unify_structure(N/Ar)] ),
        comp_build_args(A, Built, Cut, Ctx, S0, S)
    ;   comp_build_arg(A, Built, Ctx, S0, S1),
        comp_build_list(As, Built, Cut, Ctx, S1, S)
    ).

comp_build_arg(A, Built, _, S, S) --> { ( comp_is_compound(A) ; comp_large(A) ), comp_built(Built, A, R) }, !,
    [unify_x_value(R)].
comp_build_arg(A, _, Ctx, S0, S) --> comp_unify_arg(A, Ctx, S0, S, [], []).

comp_built([T-R|Bs], A, Reg) :- ( T == A -> Reg = R ; comp_built(Bs, A, Reg) ).

comp_put_var(none, I, R, Ctx, S0, S) --> !,
    { comp_info(Ctx, I, info(_, K, Slot, _, _, _)) },
    (   { K == perm, comp_phase(S0, y) }
    ->  [put_y_variable(R, Slot)], { comp_set_loc(I, y(Slot), S0, S1), comp_mark_unsafe(I, S1, S) }
    ;   [put_x_void(R)], { comp_set_loc(I, x(R, no), S0, S) }
    ).
comp_put_var(yinit(N), I, R, _, S0, S) --> !,
    [put_y_variable(R, N)], { comp_set_loc(I, y(N), S0, S1), comp_mark_unsafe(I, S1, S) }.
comp_put_var(x(Rv, _), _, R, _, S, S) --> !, ( { Rv == R } -> [] ; [put_x_value(Rv, R)] ).
comp_put_var(y(N), I, R, Ctx, S, S) -->
    (   { comp_unsafe_here(I, Ctx, S) } -> [put_unsafe_value(R, N)] ; [put_y_value(R, N)] ).

comp_unsafe_here(I, Ctx, S) :-
    comp_is_unsafe(S, I),
    comp_info(Ctx, I, info(_, _, _, _, L, _)),
    comp_chunk_no(S, C), L =:= C.

% A term in some register: a variable's own, or a new temporary.
comp_reg(T, R, _, S, S) --> { T = '$cv'(I), comp_loc(S, I, x(R, _)) }, !.
comp_reg(T, R, Ctx, S0, S) --> { comp_new_temp(R, S0, S1) }, comp_put(T, R, Ctx, S1, S).

% --- Goals -----------------------------------------------------------------

comp_goal(call(G), Rest, _, Ctx, S0, S) --> !, comp_call(G, Rest, Ctx, S0, S).
comp_goal(unify(A, B), _, _, Ctx, S0, S) --> !, comp_unify(A, B, Ctx, S0, S).
comp_goal(is(X, E), _, Live, Ctx, S0, S) --> !,
    comp_eval(E, R, [], Live, Ctx, S0, S1),
    comp_get(X, R, Ctx, S1, S).
comp_goal(cmp(Code, A, B), _, Live, Ctx, S0, S) --> !,
    comp_operand(A, Ra, [], Live, Ctx, S0, S1),
    comp_operand(B, Rb, [Ra], Live, Ctx, S1, S),
    [inline_call(Ra, Rb, Ra, Code)].
comp_goal(test(Code, Args), _, _, Ctx, S0, S) --> !,
    comp_regs(Args, Rs, Ctx, S0, S),
    { comp_three(Rs, P, Q, R) },
    [inline_call(P, Q, R, Code)].
comp_goal(cut, _, _, _, S, S) --> !, [cut].
% A wake-up point is a heap check for the words the rest of the chunk
% pushes: it fails when the active limit was zeroed (a pending wake-up or
% event) and then runs the event check, saving the registers still to be
% read.
comp_goal(wake, _, Live, _, S0, S) --> !,
    { comp_live_count(Live, [], S0, L),
      S0 = st(_, Def, _, _, _, _),
      comp_missing(0, L, Def, Pad),
      comp_defs(Pad, S0, S) },
    comp_pads(Pad),
    [heap_check(_, L)].
comp_goal(cut_to('$cv'(I)), _, _, _, S, S) --> !,
    { comp_loc(S, I, Loc) },
    ( { Loc = x(R, _) } -> [cut_x(R)] ; { Loc = y(N) }, [cut_y(N)] ).
comp_goal(level('$cv'(I)), _, _, _, S0, S) --> !,
    { comp_new_temp(R, S0, S1), comp_set_loc(I, x(R, no), S1, S) },
    [get_choice_x(R)].

comp_three([P], P, P, P).
comp_three([P, Q], P, Q, Q).
comp_three([P, Q, R], P, Q, R).

comp_regs([], [], _, S, S) --> [].
comp_regs([A|As], [R|Rs], Ctx, S0, S) --> comp_reg(A, R, Ctx, S0, S1), comp_regs(As, Rs, Ctx, S1, S).

comp_unify(A, B, Ctx, S0, S) --> { comp_new_var(A, S0) }, !,
    { comp_new_temp(R, S0, S1) }, comp_put(B, R, Ctx, S1, S2), comp_get(A, R, Ctx, S2, S).
comp_unify(A, B, Ctx, S0, S) --> { comp_new_var(B, S0) }, !, comp_unify(B, A, Ctx, S0, S).
comp_unify(A, B, Ctx, S0, S) --> { comp_is_var(A) }, !,
    comp_reg(A, R, Ctx, S0, S1), comp_get(B, R, Ctx, S1, S).
comp_unify(A, B, Ctx, S0, S) --> { comp_is_var(B) }, !, comp_unify(B, A, Ctx, S0, S).
comp_unify(A, B, Ctx, S0, S) --> comp_reg(A, R, Ctx, S0, S1), comp_get(B, R, Ctx, S1, S).

comp_new_var('$cv'(I), S) :- comp_loc(S, I, L), ( L == none ; L = yinit(_) ), !.

% --- Arithmetic ------------------------------------------------------------

% comp_operand: a comparison's operand in a register; the comparison
% evaluates variables and numbers itself.
comp_operand(A, R, _, _, Ctx, S0, S) --> { comp_is_var(A) ; number(A) }, !, comp_reg(A, R, Ctx, S0, S).
comp_operand(A, R, Pending, Live, Ctx, S0, S) --> comp_eval(A, R, Pending, Live, Ctx, S0, S).

% comp_eval(E, R): R := the value of E, through the inline operations.
comp_eval(E, R, Pending, Live, Ctx, S0, S) --> { comp_is_var(E) }, !,
    comp_reg(E, Ra, Ctx, S0, S1),
    comp_arith(arith_one_arg(R, Ra, 1), Pending, Live, S1, S).
comp_eval(E, R, _, _, Ctx, S0, S) --> { number(E) }, !, comp_reg(E, R, Ctx, S0, S).
comp_eval(E, R, Pending, Live, Ctx, S0, S) -->
    { compound(E), functor(E, N, 2), comp_int_form(N, Code), arg(2, E, B), comp_small_int(B) }, !,
    { arg(1, E, A) },
    comp_eval_arg(A, Ra, Pending, Live, Ctx, S0, S1),
    comp_arith(arith_x_int(R, Ra, B, Code), Pending, Live, S1, S).
comp_eval(E, R, Pending, Live, Ctx, S0, S) -->
    { callable(E), functor(E, N, A), ( comp_evaluable(N, A, Code) ; comp_own_function(N, A, Code) ) }, !,
    { E =.. [_|Args] },
    comp_eval_args(Args, Rs, Pending, Live, Ctx, S0, S1),
    (   { Rs = [] } -> comp_arith(arith_no_arg(R, Code), Pending, Live, S1, S)
    ;   { Rs = [Ra] } -> comp_arith(arith_one_arg(R, Ra, Code), Pending, Live, S1, S)
    ;   { Rs = [Ra, Rb] }, comp_arith(arith_two_args(R, Ra, Rb, Code), Pending, Live, S1, S)
    ).
comp_eval(E, R, Pending, Live, Ctx, S0, S) -->
    comp_reg(E, Ra, Ctx, S0, S1),
    comp_arith(arith_one_arg(R, Ra, 1), Pending, Live, S1, S).

comp_eval_args([], [], _, _, _, S, S) --> [].
comp_eval_args([A|As], [R|Rs], Pending, Live, Ctx, S0, S) -->
    comp_eval_arg(A, R, Pending, Live, Ctx, S0, S1),
    comp_eval_args(As, Rs, [R|Pending], Live, Ctx, S1, S).

% Operands of an evaluable function: variables and numbers are passed as
% they are (the function evaluates them); expressions are computed first.
comp_eval_arg(A, R, _, _, Ctx, S0, S) --> { comp_is_var(A) ; number(A) }, !, comp_reg(A, R, Ctx, S0, S).
comp_eval_arg(A, R, Pending, Live, Ctx, S0, S) --> comp_eval(A, R, Pending, Live, Ctx, S0, S).

% An arithmetic instruction into a new temporary, with its heap request;
% the words are filled in when the chunk is complete.
comp_arith(I0, Pending, Live, S0, S) -->
    { comp_new_temp(R, S0, S1),
      I0 =.. [Name, R|Ops],
      comp_live_count(Live, Pending, S1, L),
      append(Ops, [ctx(_, L)], Ops1),
      I =.. [Name, R|Ops1],
      S1 = st(_, Def, _, _, _, _),
      comp_missing(0, L, Def, Pad),
      comp_defs(Pad, S1, S) },
    comp_pads(Pad),
    [I].

comp_live_count(Live, Pending, S, L) :-
    S = st(Locs, _, _, _, _, _),
    comp_live_regs(Locs, Live, Pending, Rs),
    comp_max_list(Rs, -1, M),
    L is M + 1.

% Registers of variables still to be read: those of later goals, and in
% chunk 0 every permanent variable (it is stored at the chunk's end).
comp_live_regs([], _, Rs, Rs).
comp_live_regs([I-x(R, _)|Ls], Live, Rs0, Rs) :- !,
    (   '$cv_member'(I, Live) -> Rs1 = [R|Rs0] ; Rs1 = Rs0 ),
    comp_live_regs(Ls, Live, Rs1, Rs).
comp_live_regs([_|Ls], Live, Rs0, Rs) :- comp_live_regs(Ls, Live, Rs0, Rs).

comp_max_list([], M, M).
comp_max_list([X|Xs], M0, M) :- M1 is max(M0, X), comp_max_list(Xs, M1, M).

comp_missing(I, L, _, []) :- I >= L, !.
comp_missing(I, L, Def, Pad) :-
    I1 is I + 1,
    (   '$cv_member'(I, Def) -> Pad = Pad1 ; Pad = [I|Pad1] ),
    comp_missing(I1, L, Def, Pad1).

comp_defs([], S, S).
comp_defs([R|Rs], S0, S) :- comp_def(R, S0, S1), comp_defs(Rs, S1, S).

comp_pads([]) --> [].
comp_pads([R|Rs]) --> [put_nil(R)], comp_pads(Rs).

comp_int_form(+, 53).
comp_int_form(-, 54).
comp_int_form(*, 55).
comp_int_form(//, 56).
comp_int_form(mod, 57).
comp_int_form(#, 58).
comp_int_form(/\, 59).
comp_int_form(\/, 60).
comp_int_form(<<, 61).
comp_int_form(>>, 62).
comp_int_form(min, 63).
comp_int_form(max, 64).
% The standard's mod by a constant: the compiler's own form, with no
% evaluable function of its name.
comp_int_form('$floor_mod', 65).

% The compiler's own functions of general operands, with no evaluable
% function of their names: the standard's /, which refuses a zero divisor.
comp_own_function('$std_div', 2, 66).

comp_evaluable(-, 1, 0).
comp_evaluable(+, 1, 1).
comp_evaluable(integer, 1, 2).
comp_evaluable(float, 1, 3).
comp_evaluable(+, 2, 4).
comp_evaluable(-, 2, 5).
comp_evaluable(*, 2, 6).
comp_evaluable(/, 2, 7).
comp_evaluable(//, 2, 8).
comp_evaluable(mod, 2, 9).
comp_evaluable(\, 1, 10).
comp_evaluable(#, 2, 11).
comp_evaluable(/\, 2, 12).
comp_evaluable(\/, 2, 13).
comp_evaluable(<<, 2, 14).
comp_evaluable(>>, 2, 15).
comp_evaluable('IF FUNCTION', 0, 16).
comp_evaluable(inf, 0, 17).
comp_evaluable(nan, 0, 18).
comp_evaluable(sin, 1, 19).
comp_evaluable(cos, 1, 20).
comp_evaluable(tan, 1, 21).
comp_evaluable(cot, 1, 22).
comp_evaluable(sinh, 1, 23).
comp_evaluable(cosh, 1, 24).
comp_evaluable(tanh, 1, 25).
comp_evaluable(coth, 1, 26).
comp_evaluable(asin, 1, 27).
comp_evaluable(acos, 1, 28).
comp_evaluable(atan, 1, 29).
comp_evaluable(atan2, 2, 30).
comp_evaluable(acot, 1, 31).
comp_evaluable(acot2, 2, 32).
comp_evaluable(asinh, 1, 33).
comp_evaluable(acosh, 1, 34).
comp_evaluable(atanh, 1, 35).
comp_evaluable(acoth, 1, 36).
comp_evaluable(sqrt, 1, 37).
comp_evaluable(log, 1, 38).
comp_evaluable(exp, 1, 39).
comp_evaluable(abs, 1, 40).
comp_evaluable(msb, 1, 41).
comp_evaluable(round, 1, 42).
comp_evaluable(truncate, 1, 43).
comp_evaluable(floor, 1, 44).
comp_evaluable(ceiling, 1, 45).
comp_evaluable(min, 2, 46).
comp_evaluable(max, 2, 47).
comp_evaluable(log, 2, 48).
comp_evaluable(exp, 2, 49).
comp_evaluable('ARG FUNCTION', 2, 50).
comp_evaluable('COMPARE FUNCTION', 2, 51).
comp_evaluable(gcd, 2, 52).

% --- Calls -----------------------------------------------------------------

% The callee: pred(Spec) or functor(Name/Arity) with the module as an
% extra last argument.
comp_call_target(M:G, functor(N/A), Args, by_functor) :- atom(M), compound(G), G \= '$cv'(_),
    \+ comp_control_goal(G), !,
    functor(G, N, A), G =.. [_|As], append(As, [M], Args).
comp_call_target(M:G, pred(call/1), [M:G], pred) :- !.

comp_call_target(G, pred(call/1), [G], pred) :- \+ callable(G), !.
comp_call_target(G, pred(call/1), [G], pred) :- G = '$cv'(_), !.
comp_call_target(G, pred(local(K, A)), Args, pred) :- G = '$local'(K, Args), !, length(Args, A).
comp_call_target(G, pred(N/A), Args, pred) :- functor(G, N, A), G =.. [_|Args].

comp_call(G, Rest, Ctx, S0, S) -->
    { comp_call_target(G, Target0, Args, _),
      comp_spec(Target0, Ctx, Target),
      Ctx = ctx(_, _, NChunks, Env, _, _, _, _),
      comp_chunk_no(S0, C),
      length(Args, NA) },
    (   { Env == no }
    ->  comp_move_conflicts(NA, Args, S0, S1),
        comp_put_args(Args, 0, Ctx, S1, S),
        comp_call_ins(execute, Target, [], _)
    ;   { C =:= 0 }
    ->  comp_save_perms(Ctx, S0, S1),
        { comp_set_phase(y, S1, S2) },
        comp_move_conflicts(NA, Args, S2, S3),
        comp_put_args(Args, 0, Ctx, S3, S),
        { comp_size16(Ctx, 0, Size) },
        comp_call_ins(first, Target, [], Size)
    ;   { comp_load_list(Args, Ctx, S0, Load, NL) },
        { comp_drop(NL, Args, PutArgs) },
        comp_put_args(PutArgs, NL, Ctx, S0, S),
        (   { C =:= NChunks - 1 } -> comp_call_ins(dealloc_execute, Target, Load, _)
        ;   { comp_size16(Ctx, C, Size) }, comp_call_ins(call, Target, Load, Size)
        )
    ),
    { Rest = _ }.

% A qualified goal that a call by functor cannot name (an atom, whose
% functor has no arity to take the module, a variable, a control
% construct, a goal in a module not known until run time) is called as a
% goal term.
comp_control_goal((_, _)).
comp_control_goal((_ ; _)).
comp_control_goal((_ -> _)).
comp_control_goal(\+ _).
comp_control_goal(_:_).

comp_spec(functor(F), _, functor(F)).
comp_spec(pred(local(K, A)), Ctx, pred(Spec)) :- !,
    Ctx = ctx(_, _, _, _, Owner, No, _, _), Spec = (Owner/No-K)/A.
comp_spec(pred(Spec0), Ctx, pred(Spec)) :-
    Ctx = ctx(_, _, _, _, _, _, _, Scope), comp_scope_spec(Scope, Spec0, Spec).

% The scope of a program's code: its calls name its own predicates as
% module user's, and every other one plainly: the loader gives it the
% library's predicate when the library has one, else module user's. Own
% is an AVL tree whose keys are the program's own N/A.
comp_scope_spec(plain, Spec, Spec).
comp_scope_spec(program(Own), N/A, Spec) :-
    (   get_assoc(N/A, Own, _) -> Spec = (user:N)/A ; Spec = N/A ).

% The load list's operands are stored for X(n-1) down to X0.
comp_call_ins(execute, pred(P), _, _) --> [execute(P)].
comp_call_ins(execute, functor(F), _, _) --> [execute_by_functor(F)].
comp_call_ins(first, pred(P), _, Size) --> ['$first_call'(pred, P, Size)].
comp_call_ins(first, functor(F), _, Size) --> ['$first_call'(functor, F, Size)].
comp_call_ins(call, pred(P), L, Size) --> { comp_reverse(L, R) }, [call(R, P, Size)].
comp_call_ins(call, functor(F), L, Size) --> { comp_reverse(L, R) }, [call_by_functor(R, F, Size)].
comp_call_ins(dealloc_execute, pred(P), L, _) --> { comp_reverse(L, R) }, [dealloc_execute(R, P)].
comp_call_ins(dealloc_execute, functor(F), L, _) --> { comp_reverse(L, R) }, [dealloc_execute_by_functor(R, F)].

comp_put_args([], _, _, S, S) --> [].
comp_put_args([A|As], R, Ctx, S0, S) -->
    comp_put(A, R, Ctx, S0, S1), { R1 is R + 1 }, comp_put_args(As, R1, Ctx, S1, S).

comp_drop(0, L, L) :- !.
comp_drop(N, [_|L], R) :- N1 is N - 1, comp_drop(N1, L, R).

% The leading arguments that are permanent variables already in their slots.
comp_load_list(Args, Ctx, S, Load, N) :- comp_load_list(Args, Ctx, S, Load, 0, N).
comp_load_list([A|As], Ctx, S, [Op|Ops], N0, N) :-
    A = '$cv'(I), comp_loc(S, I, y(Slot)), !,
    (   comp_unsafe_here(I, Ctx, S) -> Op = yu(Slot) ; Op = y(Slot) ),
    N1 is N0 + 1,
    comp_load_list(As, Ctx, S, Ops, N1, N).
comp_load_list(_, _, _, [], N, N).

% Chunk 0's permanent variables go from their registers to their slots.
comp_save_perms(Ctx, S0, S) -->
    { S0 = st(Locs, _, _, _, _, _), msort(Locs, Sorted) },
    comp_save_list(Sorted, Ctx, S0, S).

comp_save_list([], _, S, S) --> [].
comp_save_list([I-x(R, _)|Ls], Ctx, S0, S) --> { comp_info(Ctx, I, info(_, perm, Slot, _, _, _)) }, !,
    [get_y_variable(R, Slot)],
    { comp_set_loc(I, y(Slot), S0, S1) },
    comp_save_list(Ls, Ctx, S1, S).
comp_save_list([_|Ls], Ctx, S0, S) --> comp_save_list(Ls, Ctx, S0, S).

% Arguments are written in order; register R is overwritten when argument
% R is written (unless that argument is the variable R holds), so a
% variable in R that argument R or a later one still reads is first copied
% to a new temporary.
% Later: the arguments from R on.
comp_move_conflicts(N, Args, S0, S) --> comp_move_conflicts(0, N, Args, S0, S).
comp_move_conflicts(R, N, _, S, S) --> { R >= N }, !.
comp_move_conflicts(R, N, Later, S0, S) -->
    { S0 = st(Locs, _, _, _, _, _),
      comp_ids_at(Locs, R, Ids),
      Later = [AR|Rest] },
    (   { Ids \== [], \+ ( AR = '$cv'(J), '$cv_member'(J, Ids) ), comp_ids_used(Ids, Later) }
    ->  { comp_new_temp(T, S0, S1), comp_relocate(Ids, R, T, S1, S2) },
        [put_x_value(R, T)]
    ;   { S2 = S0 }
    ),
    { R1 is R + 1 },
    comp_move_conflicts(R1, N, Rest, S2, S).

% The ids whose location is register R (a native walk).
comp_ids_at(Locs, R, Ids) :- '$cv_ids_at'(Locs, R, Ids).

comp_ids_used(Ids, Args) :- comp_ids(Args, Used), member(I, Used), '$cv_member'(I, Ids), !.

comp_relocate([], _, _, S, S).
comp_relocate([I|Is], R, T, S0, S) :-
    comp_loc(S0, I, x(R, L)), comp_set_loc(I, x(T, L), S0, S1),
    comp_relocate(Is, R, T, S1, S).

% --- Heap checks and requests ----------------------------------------------

comp_heap(C, Args, Code0, Code) :-
    comp_fill_requests(Code0, W),
    (   W =< 256 -> Code = Code0
    ;   C =:= 0 -> length(Args, N), comp_check_after_first(Code0, N, W, Code)
    ;   Code = [heap_check(W, 0)|Code0]
    ).

comp_ins_words(I, W) :- ( ins_heap_words(I, W0) -> W = W0 ; W = 0 ).

comp_words([], W, W).
comp_words([I|Is], W0, W) :- comp_ins_words(I, W1), W2 is W0 + W1, comp_words(Is, W2, W).

% Each heap request asks for the words the rest of the chunk pushes: W is
% the words of the instructions from I on, W1 those after I.
comp_fill_requests([], 0).
comp_fill_requests([I|Is], W) :-
    comp_fill_requests(Is, W1),
    comp_fill_request(I, W1, W).

% The heap request of an arithmetic instruction is its last operand; these
% and a heap check push nothing themselves.
comp_fill_request(arith_x_int(_, _, _, _, ctx(R, _)), W1, W) :- !, R = W1, W = W1.
comp_fill_request(arith_no_arg(_, _, ctx(R, _)), W1, W) :- !, R = W1, W = W1.
comp_fill_request(arith_one_arg(_, _, _, ctx(R, _)), W1, W) :- !, R = W1, W = W1.
comp_fill_request(arith_two_args(_, _, _, _, ctx(R, _)), W1, W) :- !, R = W1, W = W1.
comp_fill_request(heap_check(R, _), W1, W) :- !, R = W1, W = W1.
comp_fill_request(I, W1, W) :- ( ins_heap_words(I, WI) -> W is W1 + WI ; W = W1 ).

comp_check_after_first([I|Is], N, W, Code) :-
    comp_first_arg_ins(I), !,
    comp_unify_run(Is, Run, Rest),
    comp_words(Rest, 0, WR),
    comp_written([I|Run], N, L),
    comp_upto(N, Args), comp_run_regs([I|Run], Args, Def),
    comp_missing(0, L, Def, Pad),
    comp_nil_pads(Pad, Pads),
    append([I|Run], Pads, Pre),
    append(Pre, [heap_check(WR, L)|Rest], Code), W = W.
comp_check_after_first(Code0, N, W, [heap_check(W, N)|Code0]).

comp_first_arg_ins(get_structure_x0(_)).
comp_first_arg_ins(get_list_x0).
comp_first_arg_ins(get_constant_x0(_)).
comp_first_arg_ins(get_nil_x0).

comp_unify_run([I|Is], [I|Run], Rest) :- functor(I, N, _), atom_concat(unify_, _, N), !,
    comp_unify_run(Is, Run, Rest).
comp_unify_run(Is, [], Is).

comp_run_regs([], D, D).
comp_run_regs([unify_x_variable(R)|Is], D0, D) :- !, comp_run_regs(Is, [R|D0], D).
comp_run_regs([_|Is], D0, D) :- comp_run_regs(Is, D0, D).

comp_written(Is, N, L) :- comp_run_regs(Is, [], Rs), comp_max_list(Rs, -1, M), L is max(N, M + 1).

comp_nil_pads([], []).
comp_nil_pads([R|Rs], [put_nil(R)|Ps]) :- comp_nil_pads(Rs, Ps).

% --- Final forms -----------------------------------------------------------

% The first call of an environment links it: after an alloc instruction
% with the list of slots still to be made unbound, otherwise making every
% live slot unbound itself. The first instruction that makes a slot, when
% no call comes before it, becomes its alloc form. Pairs of instructions
% that have a combined form are combined. One native walk does all three
% ($cv_final_forms/2; host/walks.pl has its Prolog form).
comp_peephole(Code0, Code) :- '$cv_final_forms'(Code0, Code).
