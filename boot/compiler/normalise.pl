% Clause normalisation: a clause body becomes a flat list of goal items,
% and every disjunction, if-then-else and negation becomes a call of a
% clause-local predicate '$local'(K, Args), K counting from 1 within the
% owner clause. Goal items:
%   call(G)         a call of a predicate (G may be M:G)
%   unify(A, B)     A = B
%   is(X, E)        arithmetic
%   cmp(Code, A, B) an arithmetic comparison (inline-operation code)
%   test(Code, As)  another inline predicate with its arguments
%   cut             cut to the clause's own cut barrier
%   cut_to(L)       cut to the level held in L
%   level(L)        L := the level of the clause's cut barrier
%   wake            run the wake-ups of the bindings made so far
%
% Cut semantics: a cut in the condition of an if-then-else or inside a
% negation is local to it (the condition then becomes a local predicate of
% its own); a cut in a branch cuts the clause that holds the construct,
% through a level variable passed to the local predicate.

% norm_clause(+Head, +Body, -Goals, +K0, -K, -Locals)
% Locals: list of local(K, LocalHead, [Head-Goals, ...]).
% The body is first annotated (norm_annotate/4): each construct records
% whether it holds a cut, and then the arguments of its local predicate
% (norm_share/3), both found in passes over the whole clause, so that
% normalising takes time linear in the clause's size however deeply its
% constructs nest: nothing is searched again at each level.
norm_clause(Head, Body, Goals, K0, K, Locals) :-
    (   '$norm_annotate'(Body, ABody0, _, Any0) -> ABody = ABody0, Any = Any0
    ;   norm_annotate(Body, ABody, _, Any)
    ),
    norm_share(Head, Body, ABody),
    (   Any == true -> Cuts = cuts ; Cuts = none ),
    norm_clause_ctx(head(Head), ABody, own, Cuts, Goals, K0, K, Locals, []).

% norm_annotate(+Goal, -Annotated, -HasCut, -AnyCut): Goal with each
% control construct C replaced by '$norm_construct'(C1, Info, Has, Any),
% C1 being ite(C, T, E), or(A, B), if(C, T) or not(G) of its annotated
% parts (a left branch that is a variable is a goal to call, not an
% if-then-else), Has true when C holds a cut that
% cuts the clause around it (not one inside a condition or a negation),
% Any true when C holds any cut. Info, left unbound, is filled in by
% norm_share/3. A clause's body is annotated by $norm_annotate/4, the same
% walk as a native (this one on the host), which leaves a body nested too
% deeply to this one.
norm_annotate(G, A, Has, Any) :-
    (   var(G) -> A = G, Has = false, Any = false
    ;   norm_annotate_(G, A, Has, Any)
    ).

norm_annotate_((A, B), (A1, B1), Has, Any) :- !,
    norm_annotate(A, A1, HA, AA),
    norm_annotate(B, B1, HB, AB),
    norm_or(HA, HB, Has),
    norm_or(AA, AB, Any).
norm_annotate_(!, !, true, true) :- !.
norm_annotate_((L ; E), '$norm_construct'(G1, _, Has, Any), Has, Any) :- !,
    norm_annotate_construct((L ; E), G1, Has, Any).
norm_annotate_((C -> T), '$norm_construct'(G1, _, Has, Any), Has, Any) :- !,
    norm_annotate_construct((C -> T), G1, Has, Any).
norm_annotate_(\+ G, '$norm_construct'(G1, _, Has, Any), Has, Any) :- !,
    norm_annotate_construct(\+ G, G1, Has, Any).
% A goal that looks like an annotated construct is called as a goal.
norm_annotate_('$norm_construct'(A, B, C, D), call('$norm_construct'(A, B, C, D)), false, false) :- !.
norm_annotate_(G, G, false, false).

norm_annotate_construct((L ; E), ite(C1, T1, E1), Has, Any) :-
    nonvar(L), L = (C -> T), !,
    norm_annotate(C, C1, _, AC),
    norm_annotate(T, T1, HT, AT),
    norm_annotate(E, E1, HE, AE),
    norm_or(HT, HE, Has),
    norm_or(AC, AT, A1), norm_or(A1, AE, Any).
norm_annotate_construct((A ; B), or(A1, B1), Has, Any) :- !,
    norm_annotate(A, A1, HA, AA),
    norm_annotate(B, B1, HB, AB),
    norm_or(HA, HB, Has),
    norm_or(AA, AB, Any).
norm_annotate_construct((C -> T), if(C1, T1), Has, Any) :- !,
    norm_annotate(C, C1, _, AC),
    norm_annotate(T, T1, Has, AT),
    norm_or(AC, AT, Any).
norm_annotate_construct(\+ G, not(G1), false, Any) :-
    norm_annotate(G, G1, _, Any).

norm_or(true, _, true) :- !.
norm_or(_, B, B).

% Ctx0: own (a cut is the clause's own) or level(L) (a cut cuts to L).
% Cuts: none when the clause has no cut, else cuts. Locals0-Locals: the
% local predicates, a difference list. Body is annotated. The context
% c(Cut, Level, Cuts, Head) of the goals keeps the clause's head.
norm_clause_ctx(Head, Body, Ctx0, Cuts, Goals, K0, K, Locals0, Locals) :-
    (   Ctx0 = level(Lv) -> Ctx = c(cut_to(Lv), Lv, Cuts, Head), Goals = Goals1
    ;   Cuts == cuts, norm_any_outer_cut(Body) -> Ctx = c(cut, Lv, Cuts, Head), Goals = [level(Lv)|Goals1]
    ;   Ctx = c(cut, none, Cuts, Head), Goals = Goals1
    ),
    norm_body(Body, Ctx, Goals1, [], K0, K, Locals0, Locals).

% A goal of the conjunction is a construct with a cut that cuts the clause.
norm_any_outer_cut(G) :- var(G), !, fail.
norm_any_outer_cut((A, B)) :- !, ( norm_any_outer_cut(A) -> true ; norm_any_outer_cut(B) ).
norm_any_outer_cut('$norm_construct'(_, _, true, _)).

% Flatten conjunctions; true disappears.
norm_conj(G, Gs0, Gs) :- var(G), !, Gs0 = [call(G)|Gs].
norm_conj((A, B), Gs0, Gs) :- !, norm_conj(A, Gs0, Gs1), norm_conj(B, Gs1, Gs).
norm_conj(true, Gs, Gs) :- !.
norm_conj(G, [G|Gs], Gs).

% The goal items of a conjunction, in one walk: a variable goal is called,
% true disappears.
norm_body(G, Ctx, Out, O, K0, K, L0, L) :-
    (   var(G) -> Out = [call(call(G))|O], K = K0, L = L0
    ;   norm_body_(G, Ctx, Out, O, K0, K, L0, L)
    ).

norm_body_((A, B), Ctx, Out, O, K0, K, L0, L) :- !,
    norm_body(A, Ctx, Out, O1, K0, K1, L0, L1),
    norm_body(B, Ctx, O1, O, K1, K, L1, L).
norm_body_(true, _, O, O, K, K, L, L) :- !.
norm_body_(G, Ctx, Out, O, K0, K, L0, L) :- norm_goal(G, Ctx, Out, O, K0, K, L0, L).

norm_control(G) :- nonvar(G), norm_control_(G).
norm_control_((_ ; _)).
norm_control_((_ -> _)).
norm_control_(\+ _).

% Any cut at all in an annotated goal.
norm_any_cut(G) :- var(G), !, fail.
norm_any_cut(!).
norm_any_cut((A, B)) :- ( norm_any_cut(A) -> true ; norm_any_cut(B) ).
norm_any_cut('$norm_construct'(_, _, _, true)).

% --- The arguments of the local predicates ---------------------------------
% The local predicate of a construct takes the construct's variables that
% its clause (the head and the other goals) shares: a variable that occurs
% only inside the construct is a fresh one at each call. A condition with
% a cut of its own (norm_cond/4) becomes a local predicate of its own,
% which takes the condition's variables that occur anywhere outside it.
%
% norm_share(+Head, +Body, +ABody) fills each construct's Info with
% i(Args, CondArgs): CondArgs are the arguments of the condition's own
% local predicate (a negation's goal is its condition; [] for a
% disjunction), the variables in the order they first occur in the
% clause. The clause's variables and their places are found in one walk,
% those that leave each construct from the innermost outwards, and the
% arguments from the clause inwards ($norm_share/3, a native; plain Prolog
% on the host).
norm_share(Head, Body, ABody) :- '$norm_share'(Head, Body, ABody).

% norm_goal(+G, +Ctx, -Out, -O, +K0, -K, +L0, -L): G is not a variable.
norm_goal(!, c(C, _, _, _), [C|O], O, K, K, L, L) :- !.
norm_goal('$own_cut', _, [cut|O], O, K, K, L, L) :- !.
norm_goal('$wake_check', _, [wake|O], O, K, K, L, L) :- !.
norm_goal('$norm_construct'(G, i(Shared, CondArgs), Has, _), Ctx, [call('$local'(K0, Args))|O], O, K0, K, L0, L) :- !,
    K1 is K0 + 1,
    Ctx = c(_, Lv, Cuts, Head),
    norm_arg_order(Shared, Head, Ordered),
    (   Cuts == cuts, Has == true -> append(Ordered, [Lv], Args), BCtx = level(Lv)
    ;   Args = Ordered, BCtx = own
    ),
    LHead = '$local'(K0, Args),
    norm_construct(G, LHead, Cuts, CondArgs, Clauses0),
    L0 = [local(K0, LHead, Clauses)|L1],
    norm_local_clauses(Clauses0, BCtx, Cuts, Clauses, K1, K, L1, L).
% Most arithmetic goals keep their expressions as they are, which one
% native step finds ($norm_plain_arith/2; plain Prolog on the host).
norm_goal(G, _, [I|O], O, K, K, L, L) :- '$norm_plain_arith'(G, I), !.
norm_goal(G, _, Out, O, K, K, L, L) :-
    norm_inline(G, Out, O), !.
norm_goal(G, _, [call(G)|O], O, K, K, L, L).

% The arguments of a construct's local predicate: Shared in the order that
% loads them with the fewest moves where the clause calls it before any
% other call ($norm_arg_order/3, a native; plain Prolog on the host). The
% head's arguments are those of the clause's head, or of the local
% predicate's head for one of its clauses.
norm_arg_order(Shared, head(H), Args) :- H =.. [_|HAs], '$norm_arg_order'(Shared, HAs, Args).
norm_arg_order(Shared, '$local'(_, HAs), Args) :- '$norm_arg_order'(Shared, HAs, Args).

% The clauses of the local predicate for a construct, as Head-Body.
norm_construct(ite(C, T, E), H, Cuts, CA, [H-(C1, '$own_cut', T), H-E]) :- norm_cond(C, Cuts, CA, C1).
norm_construct(or(A, B), H, _, _, [H-A, H-B]).
norm_construct(if(C, T), H, Cuts, CA, [H-(C1, '$own_cut', T)]) :- norm_cond(C, Cuts, CA, C1).
norm_construct(not(G), H, Cuts, CA, [H-(G1, '$own_cut', fail), H-true]) :- norm_cond(G, Cuts, CA, G1).

% A condition with a cut of its own is run as a goal of its own, so that
% the cut stays local to it. Goals woken by the condition's bindings belong
% to the condition: they run before its cut commits to it, so a condition
% that may bind ends with a wake-up check.
% CondArgs are the arguments of that goal's local predicate.
norm_cond(C, Cuts, CondArgs, C2) :-
    (   Cuts == cuts, norm_any_cut(C) -> C1 = '$opaque'(C, CondArgs) ; C1 = C ),
    (   norm_binds_nothing(C) -> C2 = C1 ; C2 = (C1, '$wake_check') ).

% Goals that bind no variable: comparisons and the type and order tests.
norm_binds_nothing(G) :- var(G), !, fail.
norm_binds_nothing((A, B)) :- !, norm_binds_nothing(A), norm_binds_nothing(B).
norm_binds_nothing(true) :- !.
norm_binds_nothing(G) :- norm_compare_goal(G, _, _, _), !.
norm_binds_nothing(G) :- norm_test_goal(G, Code, _), \+ norm_test_may_bind(Code).

norm_test_may_bind(95).     % functor/3
norm_test_may_bind(96).     % =../2
norm_test_may_bind(100).    % create_mutable/2
norm_test_may_bind(101).    % get_mutable/2
norm_test_may_bind(102).    % update_mutable/2

norm_local_clauses([], _, _, [], K, K, L, L).
norm_local_clauses([H-B|Cs], Ctx, Cuts, [H-Goals|Gs], K0, K, L0, L) :-
    (   Cuts == cuts -> norm_opaque(B, B1, Ctx, K0, K1, L0, L1)
    ;   B1 = B, K1 = K0, L1 = L0
    ),
    norm_clause_ctx(H, B1, Ctx, Cuts, Goals, K1, K2, L1, L3),
    norm_local_clauses(Cs, Ctx, Cuts, Gs, K2, K, L3, L).

% '$opaque'(C, Args): a local predicate whose single clause is C, with
% its own cut barrier.
norm_opaque(B, B, _, K, K, L, L) :- var(B), !.
norm_opaque((A, B), (A1, B1), Ctx, K0, K, L0, L) :- !,
    norm_opaque(A, A1, Ctx, K0, K1, L0, L1),
    norm_opaque(B, B1, Ctx, K1, K, L1, L).
norm_opaque('$opaque'(C, Vs), '$local'(K0, Vs), _, K0, K, [local(K0, H, [H-Goals])|L1], L) :- !,
    H = '$local'(K0, Vs),
    K1 is K0 + 1,
    norm_clause_ctx(H, C, own, cuts, Goals, K1, K, L1, L).
norm_opaque(B, B, _, K, K, L, L).

% Goals compiled in line, with the goals an arithmetic one needs first.
norm_inline(A = B, [unify(A, B)|O], O).
norm_inline(X is E, Out, O) :- norm_is(X, E, Out, O).
norm_inline(G, Out, O) :- norm_compare_goal(G, Code, A, B), !, norm_cmp(Code, A, B, Out, O).
norm_inline(G, [test(Code, Args)|O], O) :- norm_test_goal(G, Code, Args).

% The arithmetic comparisons and the other inline predicates, keyed by the
% goal itself, with their inline-operation codes.
norm_compare_goal(A =:= B, 70, A, B).
norm_compare_goal(A =\= B, 71, A, B).
norm_compare_goal(A < B, 72, A, B).
norm_compare_goal(A =< B, 73, A, B).
norm_compare_goal(A > B, 74, A, B).
norm_compare_goal(A >= B, 75, A, B).

norm_test_goal(atom(A), 82, [A]).
norm_test_goal(atomic(A), 83, [A]).
norm_test_goal(float(A), 84, [A]).
norm_test_goal(integer(A), 85, [A]).
norm_test_goal(number(A), 86, [A]).
norm_test_goal(var(A), 87, [A]).
norm_test_goal(nonvar(A), 88, [A]).
norm_test_goal(A == B, 89, [A, B]).
norm_test_goal(A \== B, 90, [A, B]).
norm_test_goal(A @< B, 91, [A, B]).
norm_test_goal(A @=< B, 92, [A, B]).
norm_test_goal(A @> B, 93, [A, B]).
norm_test_goal(A @>= B, 94, [A, B]).
norm_test_goal(functor(A, B, C), 95, [A, B, C]).
norm_test_goal(A =.. B, 96, [A, B]).
norm_test_goal(simple(A), 97, [A]).
norm_test_goal(compound(A), 98, [A]).
norm_test_goal(callable(A), 99, [A]).
norm_test_goal(create_mutable(A, B), 100, [A, B]).
norm_test_goal(get_mutable(A, B), 101, [A, B]).
norm_test_goal(update_mutable(A, B), 102, [A, B]).
norm_test_goal(ground(A), 103, [A]).

% The same by name and arity.
norm_compare(Op, Code) :- norm_compare_goal(G, Code, _, _), functor(G, Op, 2).
norm_test(Name, N, Code) :- norm_test_goal(G, Code, _), functor(G, Name, N).

% --- Arithmetic ------------------------------------------------------------
% Expressions follow the standard; the engine's evaluable functions differ
% in a few (its mod is the standard's rem, its floor, ceiling, round and
% truncate give floats) and lack others. norm_expr/4 rewrites a source
% expression into one of the engine's, with the goals that must run
% before it: is/2 items for a subexpression used more than once (so that
% it is computed once), and calls of '$std_eval'/2, the run-time
% evaluator, for the functions the engine's cannot express (sign, ^). A
% variable is left to the engine, which evaluates what it is bound to:
% compiled code expects numbers there, and is/2 called as a goal (with a
% term known only at run time) evaluates through '$std_eval'/2.

norm_is(X, E0, Out, O) :-
    norm_zero_test(X, E0, E),
    norm_expr(E, E1, Out, [is(X, E1)|O]).

norm_cmp(Code, A0, B0, Out, O) :-
    (   norm_equality(Code) -> norm_zero_test(B0, A0, A), norm_zero_test(A0, B0, B)
    ;   A = A0, B = B0
    ),
    norm_expr(A, A1, Out, O1),
    norm_expr(B, B1, O1, [cmp(Code, A1, B1)|O]).

norm_equality(70).
norm_equality(71).

% X mod Y is 0 exactly when X rem Y is, which the engine computes at once:
% the test for a divisor.
norm_zero_test(Z, E, E1) :-
    Z == 0, nonvar(E), E = (X mod Y), !, E1 = (X rem Y).
norm_zero_test(_, E, E).

norm_expr(E, E1, Out, O) :-
    (   var(E) -> E1 = E, Out = O
    ;   number(E) -> E1 = E, Out = O
    ;   norm_expr_(E, E1, Out, O)
    ).

% The commonest functions, which the engine has as they are, first.
norm_expr_(A + B, A1 + B1, Out, O) :- !, norm_expr(A, A1, Out, O1), norm_expr(B, B1, O1, O).
norm_expr_(A - B, A1 - B1, Out, O) :- !, norm_expr(A, A1, Out, O1), norm_expr(B, B1, O1, O).
norm_expr_(A * B, A1 * B1, Out, O) :- !, norm_expr(A, A1, Out, O1), norm_expr(B, B1, O1, O).
norm_expr_(E, E1, Out, O) :-
    callable(E), functor(E, N, A), norm_std_function(N, A), !,
    E =.. [_|Args],
    norm_expr_args(Args, Args1, Out, O1),
    norm_std(N, Args1, E, E1, O1, O).
norm_expr_(E, E1, Out, O) :-
    compound(E), !,
    E =.. [N|Args],
    norm_expr_args(Args, Args1, Out, O),
    E1 =.. [N|Args1].
norm_expr_(E, E, O, O).

norm_expr_args([], [], O, O).
norm_expr_args([A|As], [B|Bs], Out, O) :-
    norm_expr(A, B, Out, O1),
    norm_expr_args(As, Bs, O1, O).

norm_std_function(mod, 2).
norm_std_function(rem, 2).
norm_std_function(div, 2).
norm_std_function(xor, 2).
norm_std_function(truncate, 1).
norm_std_function(floor, 1).
norm_std_function(ceiling, 1).
norm_std_function(round, 1).
norm_std_function('**', 2).
norm_std_function(float_integer_part, 1).
norm_std_function(float_fractional_part, 1).
norm_std_function(pi, 0).
norm_std_function(e, 0).
norm_std_function(sign, 1).
norm_std_function(^, 2).
norm_std_function(/, 2).
norm_std_function(N, A) :- norm_pole_function(N, A).

% The engine's value at a pole of these is an infinity or NaN (log(0),
% atanh(1), cot(0), atan2(0, 0)); for the standard it is undefined, which
% '$std_pole'/1 checks on the evaluated operands first.
norm_pole_function(log, 1).
norm_pole_function(log, 2).
norm_pole_function(atanh, 1).
norm_pole_function(acoth, 1).
norm_pole_function(cot, 1).
norm_pole_function(coth, 1).
norm_pole_function(atan2, 2).
norm_pole_function(acot2, 2).

% norm_std(Name, EngineArgs, SourceTerm, EngineExpr): the engine's form of
% one function whose arguments are already rewritten.
% A constant divisor that fits an integer operand makes one operation,
% which also refuses a float dividend.
norm_std(mod, [X, Y0], _, E, Out, O) :-
    (   comp_small_int(Y0), Y0 =\= 0 -> E = '$floor_mod'(X, Y0), Out = O
    ;   norm_once(Y0, Y, Out, O), norm_floor_mod(X, Y, E)
    ).
norm_std(rem, [X, Y], _, mod(X, Y), O, O).
norm_std(div, [X0, Y0], _, E, Out, O) :-
    (   norm_power_of_two(Y0, K) -> E = X0 >> K, Out = O
    ;   norm_once(X0, X, Out, O1), norm_once(Y0, Y, O1, O),
        norm_floor_mod(X, Y, M), E = (X - M) // Y
    ).
norm_std(xor, [X, Y], _, '#'(X, Y), O, O).
% The engine's / gives an infinity or NaN for a zero divisor; a divisor
% that may be zero takes the compiler's own division, which refuses it.
norm_std(/, [X, Y], _, E, O, O) :-
    (   number(Y), Y =\= 0 -> E = X / Y ; E = '$std_div'(X, Y) ).
norm_std(truncate, [X], _, integer(X), O, O).
% The engine's floor, ceiling and round go through a double, which an
% integer beyond 2^53 does not survive: they round only the fraction
% F = X - I, I being X truncated toward zero (exact for integers and
% floats alike), and I is added back.
norm_std(floor, [X0], _, I + integer(floor(X - I)), Out, O) :-
    norm_once(X0, X, Out, [is(I, integer(X))|O]).
norm_std(ceiling, [X0], _, I + integer(ceiling(X - I)), Out, O) :-
    norm_once(X0, X, Out, [is(I, integer(X))|O]).
% Halves round up: the engine's round gives R, the even neighbour; when F
% lies exactly half-way above it (2 * (F - R) = 1, exact for every double)
% one is added.
norm_std(round, [X0], _, I + integer(R + max(floor(2 * (F - R)), 0)), Out, O) :-
    norm_once(X0, X, Out, [is(I, integer(X)), is(F, X - I), is(R, round(F))|O]).
norm_std('**', [X, Y], _, exp(X, Y), O, O).
norm_std(float_integer_part, [X], _, truncate(X), O, O).
norm_std(float_fractional_part, [X0], _, X - truncate(X), Out, O) :- norm_once(X0, X, Out, O).
norm_std(pi, [], _, 3.141592653589793, O, O).
norm_std(e, [], _, 2.718281828459045, O, O).
norm_std(sign, _, E, V, [call('$std_eval'(E, V))|O], O).
norm_std(N, Args0, _, E, Out, O) :-
    length(Args0, A),
    norm_pole_function(N, A),
    !,
    norm_once_all(Args0, Args, Out, [call('$std_pole'(E))|O]),
    E =.. [N|Args].
norm_std(^, _, E, V, [call('$std_eval'(E, V))|O], O).

% The floor modulo through the engine's remainder, which has the sign of
% the dividend: ((X rem Y) + Y) rem Y.
norm_floor_mod(X, Y, mod(mod(X, Y) + Y, Y)).

norm_power_of_two(Y, K) :- integer(Y), Y > 0, Y /\ (Y - 1) =:= 0, K is msb(Y).

% An operand read more than once is computed once, into a variable.
norm_once(X, X, O, O) :- ( var(X) ; number(X) ), !.
norm_once(X, V, [is(V, X)|O], O).

norm_once_all([], [], O, O).
norm_once_all([X0|Xs0], [X|Xs], Out, O) :-
    norm_once(X0, X, Out, O1),
    norm_once_all(Xs0, Xs, O1, O).
