% library(clpfd): constraints over finite domains of integers, over the
% finite-domain resource fincon.
%
% A constrained variable carries a fincon attribute: its domain (a set of
% intervals [[Min|Max], ...] whose bounds may be inf and sup) and the lists
% of the propagators suspended on it. Propagators are of two sorts:
%
%   - indexicals, ix/7 terms that the resource's machine runs
%     ($fd_evaluate_indexical/9). A constraint defined by indexicals is a
%     predicate of this module that $fd_install/5 made (kind 27); calling
%     it reaches '$fd_solve'/2 through the engine's solve_fd_constraint/2.
%     The indexicals are written in the language X in Range (below) and
%     compiled here into the machine's code when the library loads.
%   - globals, '$fdg'(Kind, Shown, Status, End) goals: Kind says what runs
%     (a propagator of the resource that answers with an action list, or
%     one written here), Shown is the constraint as the answers show it,
%     Status the mutable whose bit 0 says the goal is queued, End the
%     variable that is bound once the constraint is entailed.
%
% Narrowing a domain ($fd_in_set/6, $fd_in_interval/7) wakes the
% propagators that the change concerns into two queues, indexicals and
% globals; propagate/4 runs them to a fixpoint, indexicals first.
%
% A global constraint posts itself with post_global(Kind, Shown, Events):
% Events is a list of dom(V), min(V), max(V), minmax(V) or val(V) items
% naming what wakes it, and global_actions/2 gives its action list for
% Kind: [fail], Items, or [exit|Items], each item in_set(Var, Set), which
% $fd_apply_actions/6 applies in one call.
%
% A reified constraint (B #<==> X #=< Y + C and the like) has indexicals
% of four kinds: 0 tells the constraint and 1 its negation, each started
% once B is 1 or 0 (iff/4 entries on B); 2 and 3 ask whether the negation
% or the constraint is entailed, and give B 0 or 1 (post_reified/2).
%
% The indexical language: a definition is a list of X in R for one kind,
% the variables of its head the arguments. R is a range: T1..T2 (.. binds
% more tightly than + and -), dom(Y), {T}, val(Y) (the set {Y} once Y is
% fixed, else []; the indexical is woken by Y's value only), fixed(Y)
% (the same, woken by Y's bounds; in an ask, see value_ask/2), R1 /\ R2,
% R1 \/ R2, \R,
% R + T, R - T (every value moved), T - R (reflected), R mod T. A term T is
% an integer, inf, sup, an argument (a constant of the call), min(Y),
% max(Y), card(Y), T1 + T2, T1 - T2, T * C, T /> C (quotient rounded up),
% T /< C (rounded down) or T1 mod T2. An indexical whose target it does
% not read narrows at its own fixpoint and is not woken by itself.
%
% Choices: X mod M takes the sign of M (as is/2), X rem M that of X.
% fd_domain(X, Set) gives the resource's interval
% list; fd_dom(X, Dom) the domain as a range expression.
:- module(clpfd, [
    op(760, yfx, #<==>), op(760, yfx, #<=>),
    op(750, xfy, #==>), op(750, yfx, #<==),
    op(740, yfx, #\/), op(730, yfx, #\), op(720, yfx, #/\), op(710, fy, #\),
    op(700, xfx, #>), op(700, xfx, #<), op(700, xfx, #>=), op(700, xfx, #=<),
    op(700, xfx, #=), op(700, xfx, #\=), op(700, xfx, in), op(700, xfx, ins),
    op(450, xfx, ..),
    (in)/2, (ins)/2,
    (#=)/2, (#\=)/2, (#<)/2, (#=<)/2, (#>)/2, (#>=)/2,
    (#<==>)/2, (#<=>)/2, (#==>)/2, (#<==)/2,
    (#\/)/2, (#\)/2, (#/\)/2, (#\)/1,
    sum/3, scalar_product/4, element/3,
    all_different/1, all_distinct/1, assignment/2, cumulative/1, cumulative/2,
    fd_domain/2, fd_dom/2, fd_min/2, fd_max/2, fd_size/2,
    label/1, labeling/2,
    fd_statistics/0, fd_statistics/2
    ]).

% Quotients rounded up and down, in the indexical language.
:- op(400, yfx, />).
:- op(400, yfx, /<).

:- '$save_attribute_info'(fincon).
:- load_foreign_resource(fincon).

% The resource's predicates, imported: a call names its record directly
% where a qualified one (fincon:G) looks the module and the predicate up
% each time it runs.
:- '$import_preds'(fincon, clpfd,
       ['$get_attributes'/3, '$fd_range'/3, '$fd_dom_complement'/2,
        '$fd_dom_intersection'/3, '$fd_dom_union'/3, '$fd_dom_contains'/2,
        '$fd_dom_insert'/3, '$fd_dom_intersect'/3, '$fd_check_arguments'/3,
        '$fd_install'/5, '$fd_get_indexicals'/8, '$fd_mon_vars'/2, '$fd_link_iffs'/3,
        '$fd_find_definition'/3, '$fd_global_created'/0, '$fd_statistics'/2,
        '$fd_set_singleton'/2, '$fd_in_set'/6, '$fd_apply_actions'/6, '$fd_in_interval'/7,
        '$fd_evaluate_indexical'/9, '$fd_propagate'/9, '$fd_enqueue_all'/9, '$fd_link'/2,
        '$fd_linear'/5, '$fd_square'/5, '$fd_product'/7, '$fd_quotient'/6,
        '$fd_modulo'/6, '$fd_task_order'/5, '$fd_all_different'/3,
        '$fd_all_distinct'/3, '$fd_assignment'/3]).

% --- Propagation ------------------------------------------------------------

% propagate(Ix, IxT, Gs, GsT): run the indexicals Ix..IxT and the globals
% Gs..GsT, and all they wake, until nothing is queued. The machine runs
% indexicals until its agenda is empty or the engine needs attention; the
% globals it wakes are added to the goal queue. Once only globals are
% queued, $fd_propagate/9 runs them and all they wake, those of the
% resource's own kinds in C, until both queues are empty (Goal = []), the
% engine needs attention (Goal = true), or a global of this library's
% own is next (Goal, taken off the queue I1..IT1, G1..GT1 left).
propagate(I, IT, G, GT) :-
    (   I \== IT
    ->  I = [P|I1],
        '$fd_evaluate_indexical'(P, Rest, I1, IT, IT1, GT, GM, GM, GT1),
        (   Rest == IT1, G == GT1 -> true ; propagate(Rest, IT1, G, GT1) )
    ;   G \== GT
    ->  '$fd_propagate'(I, IT, G, GT, Goal, I1, IT1, G1, GT1),
        (   Goal == [] -> true
        ;   Goal == true -> propagate(I1, IT1, G1, GT1)
        ;   run_goal(Goal, IT1, IT2, GT1, GT2), propagate(I1, IT2, G1, GT2)
        )
    ;   true
    ).

% A global runs unless entailed; it stays marked as queued while its own
% narrowings wake its variables, so that they do not queue it again.
% propagate/4 runs the queued ones the same way, and a new one, queued
% first (marked so by its status). The goal's arguments are read by
% unification: arg/3 costs a general built-in call each time.
run_goal('$fdg'(K, _, S, E), I0, I, G0, G) :-
    (   nonvar(E)
    ->  I = I0, G = G0
    ;   global_actions(K, Actions),
        '$fd_apply_actions'(Actions, E, I0, I, G0, G),
        (   var(E) -> update_mutable(0, S) ; true )
    ).

post_global(K, Shown, Events) :-
    create_mutable(1, S),
    Goal = '$fdg'(K, Shown, S, _),
    '$fd_link'(Events, Goal),
    '$fd_global_created',
    propagate(I, I, [Goal|G], G).

% A constraint defined by indexicals, called: its propagators run.
% An indexical that reads a variable only once it is fixed (val/1) does
% not suspend on it: it is woken when that variable gets its value.
'$fd_solve'(Goal, Def) :-
    '$fd_check_arguments'(Goal, Ms, As),
    '$fd_get_indexicals'(Def, 0, Goal, _, _, Ms, As, Ps),
    '$fd_global_created',
    queue_indexicals(Goal, Ps, I, IT),
    propagate(I, IT, G, G).

% The propagators queued, by the constraint: those whose tells read a
% variable's value (val/1 in indexical_def/3, $fd_mon_vars/2 names it)
% linked on it first.
queue_indexicals('x\\=y+c'(_, _, _), Ps, I, IT) :- !, link_monitored(Ps, I, IT).
queue_indexicals(_, Ps, I, IT) :- open_list(Ps, I, IT).

% The propagators linked on the variables they monitor, and queued.
link_monitored([], T, T).
link_monitored([P|Ps], [P|I], T) :-
    '$fd_mon_vars'(P, Vs),
    (   Vs == [] -> true ; val_events(Vs, Es), '$fd_link'(Es, P) ),
    link_monitored(Ps, I, T).

% A reified constraint defined by indexicals: kind 0 tells the constraint
% and kind 1 its negation, once B is 1 or 0; kinds 2 and 3 ask whether
% the negation or the constraint is entailed, and give B 0 or 1. All
% share one end variable, bound when either side is decided.
post_reified(Goal, B) :-
    '$fd_in_interval'(B, 0, 1, I0, I1, G0, G1),
    (   I0 == I1, G0 == G1 -> true ; propagate(I0, I1, G0, G1) ),
    '$fd_find_definition'(Goal, clpfd, Def),
    '$fd_check_arguments'(Goal, Ms, As),
    '$fd_global_created',
    (   integer(B)
    ->  Kind is 1 - B,
        '$fd_get_indexicals'(Def, Kind, Goal, _, B, Ms, As, Ps),
        open_list(Ps, I, IT)
    ;   '$fd_get_indexicals'(Def, 0, Goal, End, B, Ms, As, Pos),
        '$fd_get_indexicals'(Def, 1, Goal, End, B, Ms, As, Neg),
        '$fd_get_indexicals'(Def, 2, Goal, End, B, Ms, As, C2),
        '$fd_get_indexicals'(Def, 3, Goal, End, B, Ms, As, C3),
        '$fd_link_iffs'(Pos, Neg, B),
        reified_asks(Goal, C2, C3, I, IT)
    ),
    propagate(I, IT, G, G).

% The asks of a reified constraint queued, the check of the negation
% first: each kind has one. An ask that waits on the values of X and Y
% (value_ask/2), kind 3 of the first, kind 2 of the second, is linked on
% them. One clause for each reified constraint, so that the call needs no
% choicepoint.
reified_asks('b<=>x=<y+c'(_, _, _), [P], [Q], [P, Q|T], T).
reified_asks('b<=>x=y+c'(X, Y, _), [P], [Q], [P, Q|T], T) :- link_values(X, Y, Q).
reified_asks('b<=>x\\=y+c'(X, Y, _), [P], [Q], [P, Q|T], T) :- link_values(X, Y, P).
reified_asks('b<=>x=c'(X, _), [P], [Q], [P, Q|T], T) :- link_value(X, Q).
reified_asks('b<=>x\\=c'(X, _), [P], [Q], [P, Q|T], T) :- link_value(X, P).
reified_asks('b<=>x=<c'(_, _), [P], [Q], [P, Q|T], T).
reified_asks('b<=>x>=c'(_, _), [P], [Q], [P, Q|T], T).

link_value(X, P) :- ( var(X) -> '$fd_link'([val(X)], P) ; true ).

link_values(X, Y, P) :-
    (   var(X) -> ( var(Y) -> '$fd_link'([val(X), val(Y)], P) ; '$fd_link'([val(X)], P) )
    ;   var(Y) -> '$fd_link'([val(Y)], P)
    ;   true
    ).

open_list([], T, T).
open_list([X|Xs], [X|Ys], T) :- open_list(Xs, Ys, T).

% Narrowing a variable (or checking a value) and propagating.
narrow_set(X, Set) :-
    '$fd_in_set'(X, Set, I, IT, G, GT),
    (   I == IT, G == GT -> true ; propagate(I, IT, G, GT) ).

narrow_interval(X, Min, Max) :-
    '$fd_in_interval'(X, Min, Max, I, IT, G, GT),
    (   I == IT, G == GT -> true ; propagate(I, IT, G, GT) ).

remove_value(X, V) :-
    (   integer(X) -> X =\= V
    ;   '$fd_range'(V, V, S),
        '$fd_dom_complement'(S, C),
        narrow_set(X, C)
    ).

% --- The attribute: binding, reading ---------------------------------------

% A constrained variable bound to a value: the domain must hold it, and
% every propagator on it runs. Bound to another variable: that one takes
% the domain, and the constraints on the first are posted again, since
% their propagators read the first one's domain record.
fincon:attr_unify_hook(v(_, _, DomM, ListsM), Other) :-
    (   integer(Other)
    ->  '$fd_set_singleton'(Other, DomM),
        '$fd_enqueue_all'(ListsM, I, IM, IM, IT, G, GM, GM, GT),
        propagate(I, IT, G, GT)
    ;   var(Other)
    ->  DomM = '$mutable'(dom(Set, _, _, _), _),
        ListsM = '$mutable'(Lists, _),
        lists_goals(Lists, Goals),
        kill_goals(Goals),
        narrow_set(Other, Set),
        repost_goals(Goals)
    ;   throw(error(type_error(integer, Other), _))
    ).

lists_goals(lists(_, _, D, Mi, Ma, MM, V), Goals) :-
    append([D, Mi, Ma, MM], Gs0),
    val_goals(V, Gs1),
    append(Gs0, Gs1, Gs2),
    live_goals(Gs2, [], Goals).

% A reified constraint waits on its Boolean as iff(Propagator, B, V, End).
val_goals([], []).
val_goals([-(_, iff(P, _, _, _))|Es], [P|Gs]) :- !, val_goals(Es, Gs).
val_goals([-(_, G)|Es], [G|Gs]) :- !, val_goals(Es, Gs).
val_goals([_|Es], Gs) :- val_goals(Es, Gs).

% The live goals, each once.
live_goals([], _, []).
live_goals([G|Gs], Seen, Out) :-
    arg(4, G, E),
    (   nonvar(E) -> live_goals(Gs, Seen, Out)
    ;   memberchk_eq(E, Seen) -> live_goals(Gs, Seen, Out)
    ;   Out = [G|Out1], live_goals(Gs, [E|Seen], Out1)
    ).

memberchk_eq(X, [Y|Ys]) :- ( X == Y -> true ; memberchk_eq(X, Ys) ).

kill_goals([]).
kill_goals([G|Gs]) :- arg(4, G, 1), kill_goals(Gs).

repost_goals([]).
repost_goals([G|Gs]) :- repost(G), repost_goals(Gs).

repost(ix(_, Args, _, _, B, _, _)) :- reified_goal(Args, _), !, post_reified(Args, B).
repost(ix(_, Args, _, _, _, _, _)) :- !, call(clpfd:Args).
repost('$fdg'(_, Shown, _, _)) :- call(clpfd:Shown).

% The domain record dom(Set, Min, Max, Size) of a variable or an integer.
% $get_attributes/3 succeeds for a variable without the attribute too,
% leaving it unbound; the attribute is taken apart by unification after
% the call, which is cheaper than handing the call a pattern to unify.
fd_dom_record(X, D) :-
    (   integer(X) -> D = dom([[X|X]], X, X, 1)
    ;   '$get_attributes'(X, A, _), nonvar(A) -> A = v(_, _, '$mutable'(D, _), _)
    ;   D = dom([[inf|sup]], inf, sup, sup)
    ).

fd_bounds(X, Min, Max) :-
    (   integer(X) -> Min = X, Max = X
    ;   '$get_attributes'(X, A, _), nonvar(A) -> A = v(_, _, '$mutable'(dom(_, Min, Max, _), _), _)
    ;   Min = inf, Max = sup
    ).

% The domain mutables of a list of variables and integers.
dom_mutables(Vs, Ms) :-
    G =.. [f|Vs],
    '$fd_check_arguments'(G, MG, _),
    MG =.. [_|Ms].

fd_min(X, Min) :- fd_must_be_var_or_int(X, fd_min/2), fd_bounds(X, Min, _).
fd_max(X, Max) :- fd_must_be_var_or_int(X, fd_max/2), fd_bounds(X, _, Max).
fd_size(X, Size) :- fd_must_be_var_or_int(X, fd_size/2), fd_dom_record(X, dom(_, _, _, Size)).
fd_domain(X, Set) :- fd_must_be_var_or_int(X, fd_domain/2), fd_dom_record(X, dom(Set, _, _, _)).
fd_dom(X, Dom) :-
    fd_must_be_var_or_int(X, fd_dom/2),
    fd_dom_record(X, dom(Set, _, _, _)),
    set_to_dom(Set, Dom).

set_to_dom([I|Is], Dom) :- interval_dom(I, D0), set_to_dom_(Is, D0, Dom).
set_to_dom_([], D, D).
set_to_dom_([I|Is], D0, D) :- interval_dom(I, D1), set_to_dom_(Is, D0 \/ D1, D).

interval_dom([Min|Max], D) :- ( Min == Max -> D = Min ; D = Min..Max ).

% --- Domains ----------------------------------------------------------------

X in Dom :-
    (   var(X), nonvar(Dom), Dom = L..H, integer(L), integer(H)
    ->  fd_value(L), fd_value(H), narrow_interval(X, L, H)
    ;   dom_set(Dom, X in Dom, Set),
        fd_must_be_var_or_int(X, in/2),
        narrow_set(X, Set)
    ).

Xs ins Dom :-
    dom_set(Dom, Xs ins Dom, Set),
    must_be_list(Xs, ins/2),
    ins_(Xs, Set).

ins_([], _).
ins_([X|Xs], Set) :-
    (   var(X) -> true ; integer(X) -> true ; fd_must_be_var_or_int(X, ins/2) ),
    narrow_set(X, Set),
    ins_(Xs, Set).

dom_set(D, _, _) :- var(D), !, throw(error(instantiation_error, _)).
dom_set(N, _, S) :- integer(N), !, fd_value(N), '$fd_range'(N, N, S).
dom_set(L..H, G, S) :- !, bound(L, G), bound(H, G), '$fd_range'(L, H, S).
dom_set(D1 \/ D2, G, S) :- !, dom_set(D1, G, S1), dom_set(D2, G, S2), '$fd_dom_union'(S1, S2, S).
dom_set(D, _, _) :- throw(error(type_error(clpfd_domain, D), _)).

bound(B, _) :- var(B), !, throw(error(instantiation_error, _)).
bound(B, _) :- integer(B), !, fd_value(B).
bound(inf, _) :- !.
bound(sup, _) :- !.
bound(B, _) :- throw(error(type_error(integer, B), _)).

% The values a domain can hold.
fd_value(N) :-
    (   N >= -33554432, N =< 33554431 -> true
    ;   throw(error(representation_error(fd_integer, N), _))
    ).

fd_must_be_var_or_int(X, _) :-
    (   var(X) -> true
    ;   integer(X) -> true
    ;   throw(error(type_error(integer, X), _))
    ).

must_be_list(L, PI) :- ( is_list(L) -> true ; not_a_list(L, PI) ).

not_a_list(L, PI) :-
    (   var(L) -> throw(error(instantiation_error, _))
    ;   L = [_|T] -> not_a_list(T, PI)
    ;   throw(error(type_error(list, L), _))
    ).

% --- Arithmetic constraints -------------------------------------------------

X #= Y :- post_relation(=, X, Y).
X #\= Y :- post_relation(\=, X, Y).
X #=< Y :- post_relation(=<, X, Y).
X #< Y :- post_relation(<, X, Y).
X #>= Y :- post_relation(=<, Y, X).
X #> Y :- post_relation(<, Y, X).

% L Op R as a linear form: Sum(C*V) + K Op' 0, Op' one of =, =<, \=.
% X + A Op Y + B, two variables each plus or minus an integer, is X - Y
% + K Op' 0 without the general parse, and so is X + A Op B (or B Op X +
% A) with one variable, and X + Y Op B; X + A Op Y and X + Y Op B are
% found by tests alone first.
post_relation(Op, L, R) :-
    (   compound(L), var(R) -> relation_to_var(L, R, Op)
    ;   compound(L), integer(R) -> relation_to_int(L, R, Op)
    ;   post_sides(Op, L, R)
    ).

relation_to_var(X + A, Y, Op) :- !,
    (   var(X), integer(A), X \== Y
    ->  pair_form(Op, A, 0, Op1, K),
        post_two(Op1, X, Y, K)
    ;   post_sides(Op, X + A, Y)
    ).
relation_to_var(L, Y, Op) :- post_sides(Op, L, Y).

relation_to_int(X + Y, B, Op) :- !,
    (   var(X), var(Y), X \== Y
    ->  pair_form(Op, 0, B, Op1, K),
        (   X @< Y -> post_sum(Op1, X, Y, K) ; post_sum(Op1, Y, X, K) )
    ;   post_sides(Op, X + Y, B)
    ).
relation_to_int(L, B, Op) :- post_sides(Op, L, B).

post_sides(Op, L, R) :-
    (   offset_term(L, X, KL), offset_term(R, Y, KR), X \== Y
    ->  pair_form(Op, KL, KR, Op1, K),
        (   integer(Y) -> post_one(Op1, 1, X, K)
        ;   integer(X) -> post_one(Op1, -1, Y, K)
        ;   post_two(Op1, X, Y, K)
        )
    ;   L = X + Y, var(X), var(Y), X \== Y, integer(R)
    ->  pair_form(Op, 0, R, Op1, K),
        (   X @< Y -> post_sum(Op1, X, Y, K) ; post_sum(Op1, Y, X, K) )
    ;   linear_form(Op, L, R, Op1, Ts, K),
        lin_post(Op1, Ts, K)
    ).

% E as X + K, X a variable or, for a constant E, 0.
offset_term(E, X, K) :-
    (   var(E) -> X = E, K = 0
    ;   integer(E) -> X = 0, K = E
    ;   offset_sum(E, X, K)
    ).

offset_sum(A + B, X, K) :- ( var(A), integer(B) -> X = A, K = B ; var(B), integer(A) -> X = B, K = A ).
offset_sum(A - B, X, K) :- var(A), integer(B), X = A, K is -B.

% X + KL Op Y + KR as X - Y + K Op1 0.
pair_form(<, KL, KR, =<, K) :- !, K is KL - KR + 1.
pair_form(Op, KL, KR, Op, K) :- K is KL - KR.

linear_form(Op, L, R, Op1, Ts, K) :-
    lin(L, 1, Ps0, Ps1, 0, K0),
    lin(R, -1, Ps1, [], K0, K1),
    normal_form(Op, Ps0, K1, Op1, Ts, K).

% Pairs Ps and K0 under Op as sorted terms under =, =< or \=.
normal_form(Op, Ps, K0, Op1, Ts, K) :-
    (   Op == (<) -> Op1 = (=<), K is K0 + 1
    ;   Op1 = Op, K = K0
    ),
    merge_terms(Ps, Ts).

% lin(E, S, Ps0, Ps, K0, K): S*E as pairs V-C and a constant. Variables
% and integers are taken first, the compound forms by their functor.
lin(E, S, Ps0, Ps, K0, K) :-
    (   var(E) -> Ps0 = [E-S|Ps], K = K0
    ;   integer(E) -> Ps0 = Ps, K is K0 + S*E
    ;   lin_(E, S, Ps0, Ps, K0, K)
    ).

lin_(A + B, S, Ps0, Ps, K0, K) :- !, lin(A, S, Ps0, Ps1, K0, K1), lin(B, S, Ps1, Ps, K1, K).
lin_(A - B, S, Ps0, Ps, K0, K) :- !, S1 is -S, lin(A, S, Ps0, Ps1, K0, K1), lin(B, S1, Ps1, Ps, K1, K).
lin_(-A, S, Ps0, Ps, K0, K) :- !, S1 is -S, lin(A, S1, Ps0, Ps, K0, K).
lin_(A * B, S, Ps0, Ps, K0, K) :- !,
    (   integer(A), var(B) -> C is S*A, Ps0 = [B-C|Ps], K = K0
    ;   lin_product(A, B, S, Ps0, Ps, K0, K)
    ).
lin_(E, S, Ps0, Ps, K0, K) :- lin_other(E, S, Ps0, Ps, K0, K).

lin_product(A, B, S, Ps0, Ps, K0, K) :-
    (   integer(A) -> S1 is S*A, lin(B, S1, Ps0, Ps, K0, K)
    ;   integer(B) -> S1 is S*B, lin(A, S1, Ps0, Ps, K0, K)
    ;   constant(A, KA) -> S1 is S*KA, lin(B, S1, Ps0, Ps, K0, K)
    ;   constant(B, KB) -> S1 is S*KB, lin(A, S1, Ps0, Ps, K0, K)
    ;   Ps0 = [Z-S|Ps], K = K0, nonlinear(A * B, Z)
    ).

lin_other(E, S, Ps0, Ps, K0, K) :-
    (   constant(E, V) -> Ps0 = Ps, K is K0 + S*V
    ;   nonlinear_form(E) -> Ps0 = [Z-S|Ps], K = K0, nonlinear(E, Z)
    ;   throw(error(type_error(clpfd_expression, E), _))
    ).

% An integer expression without variables, and its value.
constant(E, K) :- ground(E), catch(K is E, _, fail), integer(K).

nonlinear_form(_ * _).
nonlinear_form(abs(_)).
nonlinear_form(min(_, _)).
nonlinear_form(max(_, _)).
nonlinear_form(_ // _).
nonlinear_form(_ rem _).
nonlinear_form(_ mod _).

% A subexpression that is no linear term: a new variable Z for its value.
nonlinear(A * B, Z) :-
    expr_var(A, X), expr_var(B, Y),
    (   X == Y -> post_square(X, Z) ; post_product(X, Y, Z) ).
nonlinear(abs(A), Z) :- expr_var(A, X), post_abs(X, Z).
nonlinear(min(A, B), Z) :- expr_var(A, X), expr_var(B, Y), post_minmax(min, X, Y, Z).
nonlinear(max(A, B), Z) :- expr_var(A, X), expr_var(B, Y), post_minmax(max, X, Y, Z).
nonlinear(A // B, Z) :- expr_var(A, X), expr_var(B, D), post_division(quotient, X, D, Z).
nonlinear(A rem B, Z) :- expr_var(A, X), expr_var(B, D), post_division(remainder, X, D, Z).
nonlinear(A mod B, Z) :- expr_var(A, X), expr_var(B, D), post_division(modulo, X, D, Z).

% The value of an expression as a variable or an integer.
expr_var(E, V) :-
    lin(E, 1, Ps, [], 0, K),
    merge_terms(Ps, Ts),
    (   Ts == [] -> V = K
    ;   Ts = [1-V0], K =:= 0 -> V = V0
    ;   lin_post(=, [-1-V|Ts], K)
    ).

% The terms sorted by variable, coefficients of one variable added, bound
% variables taken as constants by lin_post.
merge_terms(Ps, Ts) :-
    keysort(Ps, Sorted),
    merge_sorted(Sorted, Ts).

merge_sorted([], []).
merge_sorted([V-C|Ps], Ts) :- merge_same(Ps, V, C, Ts).

merge_same([], V, C, Ts) :- merged(C, V, Ts, []).
merge_same([W-D|Ps], V, C, Ts) :-
    (   W == V -> C1 is C + D, merge_same(Ps, V, C1, Ts)
    ;   merged(C, V, Ts, Ts1), merge_same(Ps, W, D, Ts1)
    ).

merged(C, V, Ts, Ts1) :- ( C =:= 0 -> Ts = Ts1 ; Ts = [C-V|Ts1] ).

% lin_post(Op, Terms, K): Sum(Terms) + K Op 0.
lin_post(Op, Ts0, K0) :-
    fold_bound(Ts0, Ts, K0, K),
    lin_post_(Ts, Op, K).

fold_bound([], [], K, K).
fold_bound([C-V|Ts0], Ts, K0, K) :-
    (   integer(V) -> K1 is K0 + C*V, fold_bound(Ts0, Ts, K1, K)
    ;   Ts = [C-V|Ts1], fold_bound(Ts0, Ts1, K0, K)
    ).

lin_post_([], Op, K) :- !, holds(Op, K).
lin_post_([C-X], Op, K) :- !, post_one(Op, C, X, K).
lin_post_([1-X, -1-Y], Op, K) :- !, post_two(Op, X, Y, K).
lin_post_([-1-X, 1-Y], Op, K) :- !, post_two(Op, Y, X, K).
lin_post_([1-X, 1-Y], Op, K) :- !, post_sum(Op, X, Y, K).
lin_post_([-1-X, -1-Y], =<, K) :- !, C is K, fd_value(C), 'x+y>=c'(X, Y, C).
lin_post_([A-X, -1-Y], =, 0) :- A > 0, !, 'x=a*y'(Y, A, X).
lin_post_([-1-Y, A-X], =, 0) :- A > 0, !, 'x=a*y'(Y, A, X).
lin_post_([1-X, A-Y], =, 0) :- A < 0, !, B is -A, 'x=a*y'(X, B, Y).
lin_post_([A-Y, 1-X], =, 0) :- A < 0, !, B is -A, 'x=a*y'(X, B, Y).
lin_post_(Ts, \=, K) :- !, post_not_equal(Ts, K).
lin_post_(Ts, Op, K) :- post_linear(Ts, Op, K).

holds(=, K) :- K =:= 0.
holds(=<, K) :- K =< 0.
holds(\=, K) :- K =\= 0.

% C*X + K Op 0.
post_one(=, C, X, K) :- 0 =:= K mod C, V is -K // C, fd_value(V), narrow_interval(X, V, V).
post_one(=<, C, X, K) :-
    (   C > 0 -> H is (-K) div C, fd_bound(H, Hb), narrow_interval(X, inf, Hb)
    ;   L is -((-K) div (-C)), fd_bound(L, Lb), narrow_interval(X, Lb, sup)
    ).
post_one(\=, C, X, K) :- ( 0 =:= K mod C -> V is -K // C, remove_value(X, V) ; true ).

% A bound beyond the values a domain holds is no bound at all, or none at
% all that a value meets.
fd_bound(B, B1) :-
    (   B < -33554432 -> B1 = inf
    ;   B > 33554431 -> B1 = sup
    ;   B1 = B
    ).

% X - Y + K Op 0.
post_two(=, X, Y, K) :- C is -K, fd_value(C), 'x=y+c'(X, Y, C).
post_two(=<, X, Y, K) :- C is -K, fd_value(C), 'x=<y+c'(X, Y, C).
post_two(\=, X, Y, K) :- C is -K, fd_value(C), 'x\\=y+c'(X, Y, C).

% X + Y + K Op 0.
post_sum(=, X, Y, K) :- C is -K, fd_value(C), 'x+y=c'(X, Y, C).
post_sum(=<, X, Y, K) :- C is -K, fd_value(C), 'x+y=<c'(X, Y, C).
post_sum(\=, X, Y, K) :- post_not_equal([1-X, 1-Y], K).

post_linear(Ts, Op, K) :-
    lin_terms(Ts, N, Evs, LTs),
    R is -K,
    (   Op == (=) -> Lo = R, Hi = R ; Lo = inf, Hi = R ),
    fd_value(R),
    post_global(linear(N, LTs, Lo, Hi), '$linear'(Op, Ts, K), Evs).

% The goals that linear constraints are kept as, for answers and to post
% them again; their shown forms are made when an answer needs them.
'$linear'(Op, Ts, K) :- lin_post(Op, Ts, K).
'$reified_linear'(Op, Ts, K, B) :- reify_linear(Op, Ts, K, B).

% The N terms t(C, V, DomMutable) of $fd_linear/5, and the minmax(V)
% events.
lin_terms(Ts, N, Evs, LTs) :-
    lin_terms_(Ts, 0, N, Vs, Evs, Ms, LTs),
    dom_mutables(Vs, Ms).

lin_terms_([], N, N, [], [], [], []).
lin_terms_([C-V|Ts], N0, N, [V|Vs], [minmax(V)|Es], [M|Ms], [t(C, V, M)|LTs]) :-
    N1 is N0 + 1,
    lin_terms_(Ts, N1, N, Vs, Es, Ms, LTs).

term_vars([], []).
term_vars([_-V|Ts], [V|Vs]) :- term_vars(Ts, Vs).

minmax_events([], []).
minmax_events([V|Vs], [minmax(V)|Es]) :- minmax_events(Vs, Es).

val_events([], []).
val_events([V|Vs], [val(V)|Es]) :- val_events(Vs, Es).

dom_events([], []).
dom_events([V|Vs], [dom(V)|Es]) :- dom_events(Vs, Es).

shown_linear(Ts, Op, R, Shown) :-
    shown_sum(Ts, S),
    shown_op(Op, S, R, Shown).

shown_op(=, S, R, S #= R).
shown_op(=<, S, R, S #=< R).
shown_op(\=, S, R, S #\= R).

shown_sum([T|Ts], S) :- shown_term(T, S0), shown_sum_(Ts, S0, S).
shown_sum_([], S, S).
shown_sum_([C-V|Ts], S0, S) :-
    (   C < 0 -> C1 is -C, shown_term(C1-V, T), S1 = S0 - T
    ;   shown_term(C-V, T), S1 = S0 + T
    ),
    shown_sum_(Ts, S1, S).

shown_term(1-V, V) :- !.
shown_term(-1-V, -V) :- !.
shown_term(C-V, C*V).

% Sum(Ts) + K =\= 0 over two or more variables: checked once all but one
% are fixed.
post_not_equal(Ts, K) :-
    term_vars(Ts, Vs),
    val_events(Vs, Evs),
    post_global(not_equal(Ts, K), '$linear'(\=, Ts, K), Evs).

% --- Non-linear propagators -------------------------------------------------

post_square(X, Z) :-
    Z in 0..sup,
    dom_mutables([X, Z], [MX, MZ]),
    post_global(square(X, MX, Z, MZ), X*X #= Z, [minmax(X), minmax(Z)]).

post_product(X, Y, Z) :-
    dom_mutables([X, Y, Z], [MX, MY, MZ]),
    post_global(product(X, MX, Y, MY, Z, MZ), X*Y #= Z, [minmax(X), minmax(Y), minmax(Z)]).

post_abs(X, Z) :- 'z=abs(x)'(Z, X).

post_minmax(F, X, Y, Z) :-
    (   F == min -> 'x=<y+c'(Z, X, 0), 'x=<y+c'(Z, Y, 0)
    ;   'x=<y+c'(X, Z, 0), 'x=<y+c'(Y, Z, 0)
    ),
    E =.. [F, X, Y],
    post_global(minmax(F, X, Y, Z), E #= Z, [minmax(X), minmax(Y), minmax(Z)]).

% X // D, X rem D and X mod D; a divisor not yet known waits until it is.
post_division(F, X, D, Z) :-
    (   integer(D) -> post_division_by(F, X, D, Z)
    ;   D #\= 0,
        division_shown(F, X, D, E),
        post_global(division(F, X, D, Z), E #= Z, [val(D)])
    ).

post_division_by(_, _, D, _) :- D =:= 0, !, fail.
post_division_by(quotient, X, D, Z) :-
    dom_mutables([X, Z], [MX, MZ]),
    post_global(quotient(X, MX, D, Z, MZ), X // D #= Z, [minmax(X), minmax(Z)]).
post_division_by(remainder, X, D, Z) :-
    dom_mutables([X, Z], [MX, MZ]),
    post_global(modulo(X, MX, D, Z, MZ), X rem D #= Z, [minmax(X), minmax(Z)]).
post_division_by(modulo, X, D, Z) :-
    (   D > 0 -> H is D - 1, Z in 0..H ; L is D + 1, Z in L..0 ),
    ND is -D,
    lin_post(=, [1-X, ND-_, -1-Z], 0).

division_shown(quotient, X, D, X // D).
division_shown(remainder, X, D, X rem D).
division_shown(modulo, X, D, X mod D).

% --- The action lists of the globals ----------------------------------------

global_actions(linear(N, Ts, Lo, Hi), As) :- '$fd_linear'(N, Ts, Lo, Hi, As).
global_actions(square(X, MX, Z, MZ), As) :- '$fd_square'(X, MX, Z, MZ, As).
global_actions(product(X, MX, Y, MY, Z, MZ), As) :- '$fd_product'(X, MX, Y, MY, Z, MZ, As).
global_actions(quotient(X, MX, D, Z, MZ), As) :- '$fd_quotient'(X, MX, D, Z, MZ, As).
global_actions(modulo(X, MX, D, Z, MZ), As) :- '$fd_modulo'(X, MX, D, Z, MZ, As).
global_actions(all_different(SM), As) :-
    get_mutable(Items, SM),
    '$fd_all_different'(Items, Rest, As),
    (   As = [fail|_] -> true ; update_mutable(Rest, SM) ).
global_actions(all_distinct(SM), As) :-
    get_mutable(State, SM),
    '$fd_all_distinct'(State, New, As),
    (   As = [fail|_] -> true ; update_mutable(New, SM) ).
global_actions(assignment(SM), As) :-
    get_mutable(State, SM),
    '$fd_assignment'(State, New, As),
    (   As = [fail|_] -> true ; update_mutable(New, SM) ).
global_actions(not_equal(Ts, K), As) :- not_equal_actions(Ts, K, As).
global_actions(minmax(F, X, Y, Z), As) :- minmax_actions(F, X, Y, Z, As).
global_actions(division(F, X, D, Z), As) :-
    (   integer(D) -> post_division_by(F, X, D, Z), As = [exit] ; As = [] ).
global_actions(reified(Op, Ts, K, B), As) :- reified_actions(Op, Ts, K, B, As).
global_actions(element(I, Vs, V), As) :- element_actions(I, Vs, V, As).
global_actions(task_order(Ts, Os, N, C), As) :- '$fd_task_order'(Ts, Os, N, C, As).

% --- The task-order constraint: cumulative/1,2 -------------------------------

% cumulative(Tasks, Options): Tasks a list of task(S, D, E, C, Id), each
% running from its start S for D time units (E = S + D) and using C units
% of one resource whose capacity is the limit(L) of Options (1 when
% Options names none): at no time do the tasks running use more than L.
% A task of no duration or no use takes nothing. Durations and uses that
% are variables count with their least values. The propagator of the
% resource reasons on the starts and on the differences Dij = Sj - Si of
% every pair of tasks, kept here as variables of their own.
cumulative(Tasks) :- cumulative(Tasks, [limit(1)]).

cumulative(Tasks, Options) :-
    must_be_list(Tasks, cumulative/2),
    must_be_list(Options, cumulative/2),
    (   memberchk(limit(L), Options) -> true ; L = 1 ),
    (   integer(L) -> true
    ;   var(L) -> throw(error(instantiation_error, _))
    ;   throw(error(type_error(integer, L), _))
    ),
    task_items(Tasks, Items, Starts),
    length(Items, N),
    differences(Starts, Orders, Ds),
    append(Starts, Ds, Vs),
    var_minmax_events(Vs, Evs),
    post_global(task_order(Items, Orders, N, L), cumulative(Tasks, [limit(L)]), Evs).

task_items([], [], []).
task_items([T|Ts], [t(S, MS, D, MD, C, MC)|Is], [S|Ss]) :-
    (   var(T) -> throw(error(instantiation_error, _))
    ;   T = task(S, D, E, C, _) -> true
    ;   throw(error(type_error(task, T), _))
    ),
    D #>= 0,
    C #>= 0,
    E #= S + D,
    dom_mutables([S, D, C], [MS, MD, MC]),
    task_items(Ts, Is, Ss).

% differences(Starts, Rows, Ds): row i holds d(Dij, Mutable) for j > i.
differences([], [], []).
differences([S|Ss], Rows, Ds) :-
    (   Ss == []
    ->  Rows = [], Ds = []
    ;   difference_row(Ss, S, Row, Ds, Ds1),
        Rows = [Row|Rows1],
        differences(Ss, Rows1, Ds1)
    ).

difference_row([], _, [], Ds, Ds).
difference_row([Sj|Ss], Si, [d(D, M)|Row], [D|Ds0], Ds) :-
    D #= Sj - Si,
    dom_mutables([D], [M]),
    difference_row(Ss, Si, Row, Ds0, Ds).

var_minmax_events([], []).
var_minmax_events([V|Vs], Es) :-
    (   var(V) -> Es = [minmax(V)|Es1] ; Es = Es1 ),
    var_minmax_events(Vs, Es1).

not_equal_actions(Ts, K, As) :-
    fold_bound(Ts, Free, K, K1),
    (   Free == [] -> ( K1 =\= 0 -> As = [exit] ; As = [fail] )
    ;   Free = [C-X]
    ->  (   0 =:= K1 mod C
        ->  V is -K1 // C,
            (   V >= -33554432, V =< 33554431
            ->  '$fd_range'(V, V, S), '$fd_dom_complement'(S, NS),
                As = [exit, in_set(X, NS)]
            ;   As = [exit]
            )
        ;   As = [exit]
        )
    ;   As = []
    ).

% Z = min(X, Y) or max(X, Y): Z is the one when the other lies wholly
% beyond it; else Z and both arguments are bounded.
minmax_actions(F, X, Y, Z, As) :-
    fd_bounds(X, XL, XH), fd_bounds(Y, YL, YH), fd_bounds(Z, ZL, ZH),
    (   (   F == min -> decided_arg(XH, YL, YH, XL, X, Y, W) ; decided_arg(YH, XL, XH, YL, X, Y, W) )
    ->  'x=y+c'(Z, W, 0), As = [exit]
    ;   minmax_sets(F, XL, XH, YL, YH, ZL, ZH, SZ, SV),
        As = [in_set(Z, SZ), in_set(X, SV), in_set(Y, SV)]
    ).

decided_arg(AH, BL, BH, AL, X, Y, W) :- ( vle(AH, BL) -> W = X ; vle(BH, AL) -> W = Y ).

minmax_sets(min, XL, _, YL, _, ZL, _, SZ, SV) :-
    vmin(XL, YL, L), '$fd_range'(L, sup, SZ), '$fd_range'(ZL, sup, SV).
minmax_sets(max, _, XH, _, YH, _, ZH, SZ, SV) :-
    vmax(XH, YH, H), '$fd_range'(inf, H, SZ), '$fd_range'(inf, ZH, SV).

% Comparisons and arithmetic of domain values (integers, inf, sup).
vle(inf, _) :- !.
vle(_, sup) :- !.
vle(A, B) :- integer(A), integer(B), A =< B.

vmin(A, B, C) :- ( vle(A, B) -> C = A ; C = B ).
vmax(A, B, C) :- ( vle(A, B) -> C = B ; C = A ).

% --- Reification ------------------------------------------------------------

L #<==> R :-
    (   var(L), compound(R) -> reify_(R, L)
    ;   var(L) -> reify(R, L)
    ;   var(R), compound(L) -> reify_(L, R)
    ;   var(R) -> reify(L, R)
    ;   reify(L, BL), reify(R, BR), 'x=y+c'(BL, BR, 0)
    ).
L #<=> R :- L #<==> R.
L #==> R :- reify(L, BL), reify(R, BR), 'x=<y+c'(BL, BR, 0).
L #<== R :- R #==> L.
L #\/ R :- reify(L, BL), reify(R, BR), lin_post(=<, [-1-BL, -1-BR], 1).
L #/\ R :- constraint(L), constraint(R).
L #\ R :- reify(L, BL), reify(R, BR), 'x\\=y+c'(BL, BR, 0).
#\ C :- reify(C, B), narrow_interval(B, 0, 0).

% A constraint in a Boolean formula that stands alone.
constraint(C) :- var(C), !, narrow_interval(C, 1, 1).
constraint(C) :- formula_goal(C), !, call(clpfd:C).
constraint(C) :- reify(C, B), narrow_interval(B, 1, 1).

formula_goal(_ #= _).
formula_goal(_ #\= _).
formula_goal(_ #< _).
formula_goal(_ #=< _).
formula_goal(_ #> _).
formula_goal(_ #>= _).
formula_goal(_ #<==> _).
formula_goal(_ #<=> _).
formula_goal(_ #==> _).
formula_goal(_ #<== _).
formula_goal(_ #\/ _).
formula_goal(_ #/\ _).
formula_goal(_ #\ _).
formula_goal(#\ _).

% reify(C, B): B is 1 when C holds, 0 when it does not.
reify(V, B) :-
    (   var(V) -> B = V, narrow_interval(B, 0, 1)
    ;   integer(V) -> ( V =:= 0 -> true ; V =:= 1 ), B = V
    ;   reify_(V, B)
    ).

reify_(C #= D, B) :- !, reify_relation(=, C, D, B).
reify_(C #\= D, B) :- !, reify_relation(\=, C, D, B).
reify_(C #=< D, B) :- !, reify_relation(=<, C, D, B).
reify_(C #< D, B) :- !, reify_relation(<, C, D, B).
reify_(C #>= D, B) :- !, reify_relation(=<, D, C, B).
reify_(C #> D, B) :- !, reify_relation(<, D, C, B).
reify_(#\ C, B) :- !, reify(C, B1), lin_post(=, [1-B, 1-B1], -1), bool(B).
reify_(L #/\ R, B) :- !,
    reify(L, BL), reify(R, BR), bool(B),
    'x=<y+c'(B, BL, 0), 'x=<y+c'(B, BR, 0), lin_post(=<, [1-BL, 1-BR, -1-B], -1).
reify_(L #\/ R, B) :- !,
    reify(L, BL), reify(R, BR), bool(B),
    'x=<y+c'(BL, B, 0), 'x=<y+c'(BR, B, 0), lin_post(=<, [1-B, -1-BL, -1-BR], 0).
reify_(L #==> R, B) :- !, reify(L, BL), reify(R, BR), reify_linear(=<, [1-BL, -1-BR], 0, B).
reify_(L #<== R, B) :- !, reify(R #==> L, B).
reify_(L #<==> R, B) :- !, reify(L, BL), reify(R, BR), reify_linear(=, [1-BL, -1-BR], 0, B).
reify_(L #<=> R, B) :- !, reify(L #<==> R, B).
reify_(L #\ R, B) :- !, reify(L, BL), reify(R, BR), reify_linear(\=, [1-BL, -1-BR], 0, B).
reify_(C, _) :- throw(error(type_error(clpfd_reifiable_expression, C), _)).

% X + A Op Y + B (one side may be a constant) goes to the indexicals
% without the general parse; X Op C and X + K Op Y by tests alone first
% (C - 1, for <, a value too).
reify_relation(Op, L, R, B) :-
    (   var(L), integer(R), R > -33554432, R =< 33554431
    ->  value_goal(Op, L, 0, R, Goal, _),
        post_reified(Goal, B)
    ;   var(R), compound(L)
    ->  reify_to_var(L, R, Op, B)
    ;   reify_sides(Op, L, R, B)
    ).

reify_to_var(X + K, Y, Op, B) :- !,
    (   var(X), integer(K), X \== Y, K >= -33554431, K =< 33554431
    ->  pair_goal(Op, X, Y, K, 0, Goal, _),
        post_reified(Goal, B)
    ;   reify_sides(Op, X + K, Y, B)
    ).
reify_to_var(L, Y, Op, B) :- reify_sides(Op, L, Y, B).

reify_sides(Op, L, R, B) :-
    (   offset_term(L, X, KL), offset_term(R, Y, KR), X \== Y,
        relation_goal(Op, X, Y, KL, KR, Goal, C),
        C >= -33554432, C =< 33554431
    ->  post_reified(Goal, B)
    ;   linear_form(Op, L, R, Op1, Ts, K),
        reify_linear(Op1, Ts, K, B)
    ).

% X + KL Op Y + KR as the reified constraint of X Op1 Y + C, or of X Op1
% C when Y is a constant (offset_term/3 gives 0 and the constant in KR),
% or Y Op1 C when X is.
relation_goal(Op, X, Y, KL, KR, Goal, C) :-
    (   integer(Y) -> value_goal(Op, X, KL, KR, Goal, C)
    ;   integer(X) -> value_goal_rev(Op, Y, KL, KR, Goal, C)
    ;   pair_goal(Op, X, Y, KL, KR, Goal, C)
    ).

value_goal(=<, X, KL, KR, 'b<=>x=<c'(X, C), C) :- C is KR - KL.
value_goal(<, X, KL, KR, 'b<=>x=<c'(X, C), C) :- C is KR - KL - 1.
value_goal(=, X, KL, KR, 'b<=>x=c'(X, C), C) :- C is KR - KL.
value_goal(\=, X, KL, KR, 'b<=>x\\=c'(X, C), C) :- C is KR - KL.

% KL Op Y + KR.
value_goal_rev(=<, Y, KL, KR, 'b<=>x>=c'(Y, C), C) :- C is KL - KR.
value_goal_rev(<, Y, KL, KR, 'b<=>x>=c'(Y, C), C) :- C is KL - KR + 1.
value_goal_rev(=, Y, KL, KR, 'b<=>x=c'(Y, C), C) :- C is KL - KR.
value_goal_rev(\=, Y, KL, KR, 'b<=>x\\=c'(Y, C), C) :- C is KL - KR.

pair_goal(=<, X, Y, KL, KR, 'b<=>x=<y+c'(X, Y, C), C) :- C is KR - KL.
pair_goal(<, X, Y, KL, KR, 'b<=>x=<y+c'(X, Y, C), C) :- C is KR - KL - 1.
pair_goal(=, X, Y, KL, KR, 'b<=>x=y+c'(X, Y, C), C) :- C is KR - KL.
pair_goal(\=, X, Y, KL, KR, 'b<=>x\\=y+c'(X, Y, C), C) :- C is KR - KL.

bool(B) :- narrow_interval(B, 0, 1).

% B = 1 exactly when Sum(Ts) + K Op 0.
reify_linear(Op, Ts0, K0, B) :-
    bool(B),
    fold_bound(Ts0, Ts, K0, K),
    (   Ts == []
    ->  ( holds(Op, K) -> B = 1 ; B = 0 )
    ;   reified_indexical(Op, Ts, K, Goal)
    ->  post_reified(Goal, B)
    ;   reify_terms(Op, Ts, K, B)
    ).

% The forms X Op Y + C and X Op C that indexicals reify.
reified_indexical(Op, Ts, K, Goal) :-
    reified_pair(Ts, K, X, Y, C),
    C >= -33554432, C =< 33554431,
    reified_goal(Op, X, Y, C, Goal).

reified_pair([1-X], K, X, 0, C) :- C is -K.
reified_pair([-1-X], K, 0, X, C) :- C is -K.
reified_pair([1-X, -1-Y], K, X, Y, C) :- C is -K.
reified_pair([-1-X, 1-Y], K, Y, X, C) :- C is -K.

reified_goal(=<, X, Y, C, 'b<=>x=<y+c'(X, Y, C)).
reified_goal(=, X, Y, C, 'b<=>x=y+c'(X, Y, C)).
reified_goal(\=, X, Y, C, 'b<=>x\\=y+c'(X, Y, C)).

reify_terms(Op, Ts, K, B) :-
    term_vars(Ts, Vs),
    minmax_events(Vs, Evs),
    post_global(reified(Op, Ts, K, B), '$reified_linear'(Op, Ts, K, B), [val(B)|Evs]).

reified_actions(Op, Ts, K, B, As) :-
    (   integer(B)
    ->  As = [exit],
        (   B =:= 1 -> lin_post(Op, Ts, K)
        ;   negation(Op, Ts, K, Op1, Ts1, K1), lin_post(Op1, Ts1, K1)
        )
    ;   sum_bounds_(Ts, K, K, Lo, Hi),
        (   decided(Op, Lo, Hi, Ts, K, V)
        ->  '$fd_range'(V, V, S), As = [exit, in_set(B, S)]
        ;   As = []
        )
    ).

negation(=<, Ts, K, =<, Ts1, K1) :- negate_terms(Ts, Ts1), K1 is 1 - K.
negation(=, Ts, K, \=, Ts, K).
negation(\=, Ts, K, =, Ts, K).

negate_terms([], []).
negate_terms([C-V|Ts], [D-V|Ns]) :- D is -C, negate_terms(Ts, Ns).

% The least and greatest value of Sum(Ts) + K.
sum_bounds_([], Lo, Hi, Lo, Hi).
sum_bounds_([C-V|Ts], Lo0, Hi0, Lo, Hi) :-
    fd_bounds(V, Min, Max),
    (   C > 0 -> scaled(Min, C, L), scaled(Max, C, H)
    ;   scaled(Max, C, L), scaled(Min, C, H)
    ),
    vadd(Lo0, L, Lo1), vadd(Hi0, H, Hi1),
    sum_bounds_(Ts, Lo1, Hi1, Lo, Hi).

scaled(inf, C, V) :- !, ( C > 0 -> V = inf ; V = sup ).
scaled(sup, C, V) :- !, ( C > 0 -> V = sup ; V = inf ).
scaled(X, C, V) :- V is X*C.

vadd(inf, _, inf) :- !.
vadd(sup, _, sup) :- !.
vadd(_, inf, inf) :- !.
vadd(_, sup, sup) :- !.
vadd(A, B, C) :- C is A + B.

decided(=<, Lo, Hi, _, _, V) :-
    (   vle(Hi, 0) -> V = 1
    ;   integer(Lo), Lo > 0 -> V = 0
    ).
decided(=, Lo, Hi, Ts, K, V) :-
    (   Lo == 0, Hi == 0 -> V = 1
    ;   integer(Lo), Lo > 0 -> V = 0
    ;   integer(Hi), Hi < 0 -> V = 0
    ;   misses(Ts, K) -> V = 0
    ).
decided(\=, Lo, Hi, Ts, K, V) :- decided(=, Lo, Hi, Ts, K, V0), V is 1 - V0.

% One variable left whose domain lacks the value the sum needs.
misses(Ts, K) :-
    fold_bound(Ts, [C-X], K, K1),
    (   0 =\= K1 mod C -> true
    ;   V is -K1 // C,
        fd_dom_record(X, dom(S, _, _, _)),
        \+ ( integer(V), V >= -33554432, V =< 33554431, '$fd_dom_contains'(S, V) )
    ).

% --- Global constraints -----------------------------------------------------

% sum/3 and scalar_product/4 give their terms to the linear form
% directly, in the order the relation would read them.
sum(Vs, Op, E) :-
    must_be_list(Vs, sum/3),
    sum_relation(Op, Rel, Side),
    (   Side =:= 1
    ->  sum_terms(Vs, 1, Ps0, Ps1, 0, K0), lin(E, -1, Ps1, [], K0, K1)
    ;   lin(E, 1, Ps0, Ps1, 0, K0), sum_terms(Vs, -1, Ps1, [], K0, K1)
    ),
    normal_form(Rel, Ps0, K1, Op1, Ts, K),
    lin_post(Op1, Ts, K).

scalar_product(Cs, Vs, Op, E) :-
    must_be_list(Cs, scalar_product/4),
    must_be_list(Vs, scalar_product/4),
    coefficients(Cs, Vs),
    sum_relation(Op, Rel, Side),
    (   Side =:= 1
    ->  product_terms(Cs, Vs, 1, Ps0, Ps1, 0, K0), lin(E, -1, Ps1, [], K0, K1)
    ;   lin(E, 1, Ps0, Ps1, 0, K0), product_terms(Cs, Vs, -1, Ps1, [], K0, K1)
    ),
    normal_form(Rel, Ps0, K1, Op1, Ts, K),
    lin_post(Op1, Ts, K).

% The relation of the linear form, and the sign of the side of the sum:
% X #>= Y is Y =< X.
sum_relation(Op, _, _) :- var(Op), !, throw(error(instantiation_error, _)).
sum_relation(#=, =, 1) :- !.
sum_relation(#\=, \=, 1) :- !.
sum_relation(#<, <, 1) :- !.
sum_relation(#=<, =<, 1) :- !.
sum_relation(#>, <, -1) :- !.
sum_relation(#>=, =<, -1) :- !.
sum_relation(Op, _, _) :- throw(error(domain_error(clpfd_relation, Op), _)).

sum_terms([], _, Ps, Ps, K, K).
sum_terms([V|Vs], S, Ps0, Ps, K0, K) :- lin(V, S, Ps0, Ps1, K0, K1), sum_terms(Vs, S, Ps1, Ps, K1, K).

coefficients([], []) :- !.
coefficients([C|Cs], [_|Vs]) :- !, integer_arg(C), coefficients(Cs, Vs).
coefficients(Cs, Vs) :- throw(error(domain_error(same_length, Cs-Vs), _)).

product_terms([], [], _, Ps, Ps, K, K).
product_terms([C|Cs], [V|Vs], S, Ps0, Ps, K0, K) :-
    SC is S*C,
    lin(V, SC, Ps0, Ps1, K0, K1),
    product_terms(Cs, Vs, S, Ps1, Ps, K1, K).

integer_arg(C) :- var(C), !, throw(error(instantiation_error, _)).
integer_arg(C) :- integer(C), !.
integer_arg(C) :- throw(error(type_error(integer, C), _)).

all_different(Vs) :-
    must_be_list(Vs, all_different/1),
    all_vars(Vs, all_different/1),
    dom_mutables(Vs, Ms),
    items_events(Vs, Ms, Items, Evs),
    create_mutable(Items, SM),
    post_global(all_different(SM), all_different(Vs), Evs).

all_distinct(Vs) :-
    var_items(Vs, all_distinct/1, Items),
    length(Vs, N),
    hints(Vs, Hs),
    create_mutable(state(N, Items, Hs), SM),
    dom_events(Vs, Evs),
    post_global(all_distinct(SM), all_distinct(Vs), Evs).

assignment(Xs, Ys) :-
    must_be_list(Xs, assignment/2),
    must_be_list(Ys, assignment/2),
    all_vars(Xs, assignment/2),
    all_vars(Ys, assignment/2),
    length(Xs, N),
    (   length(Ys, N) -> true ; throw(error(domain_error(same_length, Xs-Ys), _)) ),
    (   N =:= 0 -> true
    ;   Xs ins 1..N, Ys ins 1..N,
        var_items(Xs, assignment/2, XItems),
        var_items(Ys, assignment/2, YItems),
        hints(Xs, Hs),
        create_mutable(state(N, XItems, YItems, Hs), SM),
        append(Xs, Ys, Vs),
        dom_events(Vs, Evs),
        post_global(assignment(SM), assignment(Xs, Ys), Evs)
    ).

all_vars([], _).
all_vars([V|Vs], PI) :-
    (   var(V) -> true ; integer(V) -> true ; fd_must_be_var_or_int(V, PI) ),
    all_vars(Vs, PI).

% The items i(Var, DomMutable) that the matching propagators take.
var_items(Vs, PI, Items) :-
    must_be_list(Vs, PI),
    all_vars(Vs, PI),
    dom_mutables(Vs, Ms),
    items(Vs, Ms, Items).

items([], [], []).
items([V|Vs], [M|Ms], [i(V, M)|Is]) :- items(Vs, Ms, Is).

% The items and the val(V) events.
items_events([], [], [], []).
items_events([V|Vs], [M|Ms], [i(V, M)|Is], [val(V)|Es]) :- items_events(Vs, Ms, Is, Es).

hints([], []).
hints([_|Vs], [none|Hs]) :- hints(Vs, Hs).

% element(I, Vs, V): V is the I-th of Vs.
element(I, Vs, V) :-
    must_be_list(Vs, element/3),
    all_vars([I, V|Vs], element/3),
    length(Vs, N),
    N > 0,
    I in 1..N,
    Es = [dom(I), dom(V)|Es1],
    dom_events(Vs, Es1),
    post_global(element(I, Vs, V), element(I, Vs, V), Es).

element_actions(I, Vs, V, As) :-
    (   integer(I)
    ->  nth1(I, Vs, X), 'x=y+c'(V, X, 0), As = [exit]
    ;   fd_dom_record(I, dom(SI, _, _, _)),
        fd_dom_record(V, dom(SV, _, _, _)),
        element_scan(Vs, 1, SI, SV, [], Keep, [], Union),
        '$fd_dom_intersection'(SV, Union, SV1),
        list_to_fdset(Keep, SI1),
        As = [in_set(I, SI1), in_set(V, SV1)]
    ).

element_scan([], _, _, _, K, K, U, U).
element_scan([X|Xs], J, SI, SV, K0, K, U0, U) :-
    (   '$fd_dom_contains'(SI, J),
        fd_dom_record(X, dom(SX, _, _, _)),
        '$fd_dom_intersect'(SX, SV, Code), Code =\= 1
    ->  '$fd_dom_union'(U0, SX, U1), K1 = [J|K0]
    ;   U1 = U0, K1 = K0
    ),
    J1 is J + 1,
    element_scan(Xs, J1, SI, SV, K1, K, U1, U).

% A descending list of values as a set.
list_to_fdset(Vs, S) :- list_to_fdset(Vs, [], S).
list_to_fdset([], S, S).
list_to_fdset([V|Vs], S0, S) :- '$fd_dom_insert'(S0, V, S1), list_to_fdset(Vs, S1, S).

% --- Labeling ---------------------------------------------------------------

label(Vs) :- labeling([], Vs).

labeling(Opts, Vs) :-
    must_be_list(Opts, labeling/2),
    must_be_list(Vs, labeling/2),
    (   labeling_vars(Vs)
    ->  label_options(Opts, leftmost, Sel, up, Ord, step, Br, none, Opt)
    ;   all_vars(Vs, labeling/2),
        label_options(Opts, leftmost, Sel, up, Ord, step, Br, none, Opt),
        finite_vars(Vs)
    ),
    (   Opt == none -> label_vars(Sel, Vs, Ord, Br)
    ;   optimise(Opt, Vs, Sel, Ord, Br)
    ).

label_options([], S, S, O, O, B, B, X, X).
label_options([O|Os], S0, S, O0, Ord, B0, B, X0, X) :-
    (   var(O) -> throw(error(instantiation_error, _))
    ;   label_option(O, Kind)
    ->  (   Kind == select -> label_options(Os, O, S, O0, Ord, B0, B, X0, X)
        ;   Kind == order -> label_options(Os, S0, S, O, Ord, B0, B, X0, X)
        ;   Kind == branch -> label_options(Os, S0, S, O0, Ord, O, B, X0, X)
        ;   label_options(Os, S0, S, O0, Ord, B0, B, O, X)
        )
    ;   throw(error(domain_error(labeling_option, O), _))
    ).

label_option(leftmost, select).
label_option(ff, select).
label_option(ffc, select).
label_option(min, select).
label_option(max, select).
label_option(up, order).
label_option(down, order).
label_option(step, branch).
label_option(enum, branch).
label_option(bisect, branch).
label_option(min(_), optimise).
label_option(max(_), optimise).
label_option(minimize(_), optimise).
label_option(maximize(_), optimise).

% Every variable of finite domain, in one pass; when one is not, the
% checks above say which error.
labeling_vars([]).
labeling_vars([V|Vs]) :-
    (   integer(V) -> true
    ;   var(V),
        '$get_attributes'(V, A, _), nonvar(A),
        A = v(_, _, '$mutable'(dom(_, L, H, _), _), _),
        integer(L), integer(H)
    ),
    labeling_vars(Vs).

finite_vars([]).
finite_vars([V|Vs]) :-
    (   integer(V) -> true
    ;   '$get_attributes'(V, A, _), nonvar(A),
        A = v(_, _, '$mutable'(dom(_, L, H, _), _), _),
        integer(L), integer(H) -> true
    ;   throw(error(instantiation_error, _))
    ),
    finite_vars(Vs).

% The options are read once: label_vars/4 dispatches on the selection
% and each loop calls the branching of Br and Ord, made one atom, with no
% further tests. The loops hand the chosen variable's domain record to
% the branching, read once per step.
label_vars(Sel, Vs, Ord, Br) :-
    branching(Br, Ord, B),
    label_sel(Sel, Vs, B).

label_sel(Sel, Vs, B) :-
    (   Sel == leftmost -> label_left(Vs, B)
    ;   Sel == ff -> label_ff(Vs, B)
    ;   label_keyed(Vs, Sel, B)
    ).

branching(step, up, step_up).
branching(step, down, step_down).
branching(enum, up, enum_up).
branching(enum, down, enum_down).
branching(bisect, up, bisect_up).
branching(bisect, down, bisect_down).

% The domain record of a variable being labelled (it has one: labeling/2
% checked).
var_dom(V, D) :- '$get_attributes'(V, A, _), A = v(_, _, '$mutable'(D, _), _).

% The leftmost unbound variable; it stays first until it is bound, as a
% branch may only narrow it.
label_left([], _).
label_left([V|Vs], B) :- label_left(V, Vs, B).

label_left(V, Vs, B) :-
    (   var(V) -> var_dom(V, D), choice(B, V, D), label_left(V, Vs, B)
    ;   label_left(Vs, B)
    ).

% The leftmost variable of the smallest domain, found and the bound ones
% dropped in one pass; a domain of two values is the smallest an unbound
% variable has, so the scan stops at the first.
label_ff(Vs0, B) :-
    first_unbound(Vs0, Vs),
    label_ff_(Vs, B).

label_ff_([], _).
label_ff_([V|Rest], B) :-
    var_dom(V, D0),
    D0 = dom(_, _, _, S),
    (   S =:= 2 -> X = V, D = D0, Next = [V|Rest]
    ;   ff_best(Rest, V, D0, S, X, D, Us), Next = [V|Us]
    ),
    choice(B, X, D),
    label_ff(Next, B).

% The list from the first unbound variable on, [] when there is none.
first_unbound([], []).
first_unbound([V|Vs], Us) :- ( var(V) -> Us = [V|Vs] ; first_unbound(Vs, Us) ).

ff_best([], X, D, _, X, D, []).
ff_best([V|Vs], X0, D0, S0, X, D, Us) :-
    (   var(V)
    ->  Us = [V|Us1],
        var_dom(V, D1),
        D1 = dom(_, _, _, S),
        (   S >= S0 -> ff_best(Vs, X0, D0, S0, X, D, Us1)
        ;   S =:= 2 -> X = V, D = D1, Us1 = Vs
        ;   ff_best(Vs, V, D1, S, X, D, Us1)
        )
    ;   ff_best(Vs, X0, D0, S0, X, D, Us)
    ).

dom_size(V, S) :-
    (   '$get_attributes'(V, A, _), nonvar(A) -> A = v(_, _, '$mutable'(dom(_, _, _, S), _), _)
    ;   S = sup
    ).

% ffc, min and max: the leftmost variable of the least key.
label_keyed(Vs0, Sel, B) :-
    first_unbound(Vs0, Vs),
    label_keyed_(Vs, Sel, B).

label_keyed_([], _, _).
label_keyed_([V|Rest], Sel, B) :-
    var_key(Sel, V, K),
    best_var(Rest, Sel, V, K, X, Vs1),
    var_dom(X, D),
    choice(B, X, D),
    label_keyed([V|Vs1], Sel, B).

best_var([], _, X, _, X, []).
best_var([V|Vs], Sel, X0, K0, X, Us) :-
    (   var(V)
    ->  Us = [V|Us1],
        var_key(Sel, V, K),
        (   K @< K0 -> best_var(Vs, Sel, V, K, X, Us1) ; best_var(Vs, Sel, X0, K0, X, Us1) )
    ;   best_var(Vs, Sel, X0, K0, X, Us)
    ).

var_key(ffc, V, S-C) :- dom_size(V, S), constraint_count(V, N), C is -N.
var_key(min, V, L) :- fd_bounds(V, L, _).
var_key(max, V, K) :- fd_bounds(V, _, H), K is -H.

constraint_count(V, N) :-
    (   '$get_attributes'(V, A, _), nonvar(A) -> A = v(_, _, _, '$mutable'(lists(N, _, _, _, _, _, _), _))
    ;   N = 0
    ).

% choice(Branching, X, Dom): the choices for X of domain record Dom. In a
% branch and bound search, bb(B, Dir, Z), the objective Z is first bound
% by the best value found so far, which may narrow X or fix it.
choice(bb(B, Dir, Z), X, _) :-
    bb_bound(Dir, Z),
    (   var(X) -> var_dom(X, D), choice(B, X, D) ; true ).
choice(step_up, X, dom(_, L, H, _)) :-
    (   '$fd_in_interval'(X, L, L, I, IT, G, GT)
    ;   L1 is L + 1, '$fd_in_interval'(X, L1, H, I, IT, G, GT)
    ),
    (   I == IT, G == GT -> true ; propagate(I, IT, G, GT) ).
choice(step_down, X, dom(_, L, H, _)) :-
    (   '$fd_in_interval'(X, H, H, I, IT, G, GT)
    ;   H1 is H - 1, '$fd_in_interval'(X, L, H1, I, IT, G, GT)
    ),
    (   I == IT, G == GT -> true ; propagate(I, IT, G, GT) ).
choice(enum_up, X, dom(S, _, _, _)) :- set_member(S, V), narrow_interval(X, V, V).
choice(enum_down, X, dom(S, _, _, _)) :- reverse(S, R), set_member_down(R, V), narrow_interval(X, V, V).
choice(bisect_up, X, dom(_, L, H, _)) :-
    M is (L + H) div 2,
    (   narrow_interval(X, L, M) ; M1 is M + 1, narrow_interval(X, M1, H) ).
choice(bisect_down, X, dom(_, L, H, _)) :-
    M is (L + H) div 2,
    (   M1 is M + 1, narrow_interval(X, M1, H) ; narrow_interval(X, L, M) ).

set_member([[L|H]|Is], V) :- ( between(L, H, V) ; set_member(Is, V) ).
set_member_down([[L|H]|Is], V) :- ( down_from(H, L, V) ; set_member_down(Is, V) ).

down_from(H, L, V) :- H >= L, ( V = H ; H1 is H - 1, down_from(H1, L, V) ).

% Branch and bound finds the best value of the expression; then the
% labelings come in order of their value, the best first.
optimise(Opt, Vs, Sel, Ord, Br) :-
    opt_expr(Opt, Dir, E),
    (   var(E) -> Z = E ; Z #= E ),
    nb_setval('$clpfd_best', none),
    (   bb_search(Dir, Z, Vs, Sel, Ord, Br), fail ; true ),
    nb_getval('$clpfd_best', Best),
    Best \== none,
    (   Dir == min -> Z #>= Best, label_left([Z], step_up)
    ;   Z #=< Best, label_left([Z], step_down)
    ),
    label_vars(Sel, Vs, Ord, Br).

% One search: each labeling that fixes Z better than the best so far
% makes the new best, and the search goes on from there, every step bound
% by it, in place of starting again from the top.
bb_search(Dir, Z, Vs, Sel, Ord, Br) :-
    branching(Br, Ord, B),
    label_sel(Sel, Vs, bb(B, Dir, Z)),
    integer(Z),
    nb_getval('$clpfd_best', B0),
    (   B0 == none -> true ; Dir == min -> Z < B0 ; Z > B0 ),
    nb_setval('$clpfd_best', Z).

% Z better than the best so far, when there is one.
bb_bound(Dir, Z) :-
    nb_getval('$clpfd_best', B0),
    (   B0 == none -> true
    ;   Dir == min -> B1 is B0 - 1, B1 >= -33554432, narrow_interval(Z, inf, B1)
    ;   B1 is B0 + 1, B1 =< 33554431, narrow_interval(Z, B1, sup)
    ).

opt_expr(min(E), min, E).
opt_expr(minimize(E), min, E).
opt_expr(max(E), max, E).
opt_expr(maximize(E), max, E).

% --- Statistics -------------------------------------------------------------

fd_statistics(Key, Value) :- stat_key(Key, N), !, '$fd_statistics'(N, Value).
fd_statistics(Key, _) :- var(Key), !, throw(error(instantiation_error, _)).
fd_statistics(Key, _) :- throw(error(domain_error(fd_statistics_key, Key), _)).

stat_key(resumptions, 0).
stat_key(entailments, 1).
stat_key(prunings, 2).
stat_key(backtracks, 3).
stat_key(constraints, 4).

fd_statistics :-
    (   stat_key(K, _), fd_statistics(K, V), format('~w: ~w~n', [K, V]), fail
    ;   true
    ).

% --- Residual goals ---------------------------------------------------------

fincon:attribute_goals(X, Gs0, Gs) :-
    '$get_attributes'(X, A, _), nonvar(A),
    A = v(_, _, '$mutable'(dom(Set, _, _, _), _), '$mutable'(Lists, _)),
    (   Set == [[inf|sup]] -> Gs1 = Gs0 ; set_to_dom(Set, D), Gs0 = [X in D|Gs1] ),
    lists_goals(Lists, Goals),
    shown_goals(Goals, Gs1, Gs).

shown_goals([], Gs, Gs).
shown_goals([G|Gs], [S|Ss0], Ss) :- shown_goal(G, S), !, shown_goals(Gs, Ss0, Ss).
shown_goals([_|Gs], Ss0, Ss) :- shown_goals(Gs, Ss0, Ss).

shown_goal(ix(_, Args, _, _, B, _, _), B #<==> S) :- reified_goal(Args, G), !, shown_indexical(G, S).
shown_goal(ix(_, Args, _, _, _, _, _), S) :- shown_indexical(Args, S).
shown_goal('$fdg'(_, S, _, _), D) :- shown_global(S, D).

shown_global('$linear'(Op, Ts, K), S) :- !, shown_form(Op, Ts, K, S).
shown_global('$reified_linear'(Op, Ts, K, B), B #<==> S) :- !, shown_form(Op, Ts, K, S).
shown_global(S, S).

% Sum(Ts) + K Op 0, bound variables taken as their values.
shown_form(Op, Ts0, K0, S) :-
    fold_bound(Ts0, Ts, K0, K),
    R is -K,
    (   Ts == [] -> shown_op(Op, 0, R, S) ; shown_linear(Ts, Op, R, S) ).

shown_indexical('x=<y+c'(X, Y, C), X #=< E) :- plus_c(Y, C, E).
shown_indexical('x=y+c'(X, Y, C), X #= E) :- plus_c(Y, C, E).
shown_indexical('x\\=y+c'(X, Y, C), X #\= E) :- plus_c(Y, C, E).
shown_indexical('x=a*y'(X, A, Y), X #= A*Y).
shown_indexical('z=abs(x)'(Z, X), Z #= abs(X)).
shown_indexical('x>=c'(X, C), X #>= C).
shown_indexical('x+y=c'(X, Y, C), X + Y #= C).
shown_indexical('x+y=<c'(X, Y, C), X + Y #=< C).
shown_indexical('x+y>=c'(X, Y, C), X + Y #>= C).

reified_goal('b<=>x=<y+c'(X, Y, C), 'x=<y+c'(X, Y, C)).
reified_goal('b<=>x=y+c'(X, Y, C), 'x=y+c'(X, Y, C)).
reified_goal('b<=>x\\=y+c'(X, Y, C), 'x\\=y+c'(X, Y, C)).
reified_goal('b<=>x=c'(X, C), 'x=y+c'(X, 0, C)).
reified_goal('b<=>x\\=c'(X, C), 'x\\=y+c'(X, 0, C)).
reified_goal('b<=>x=<c'(X, C), 'x=<y+c'(X, 0, C)).
reified_goal('b<=>x>=c'(X, C), 'x>=c'(X, C)).

plus_c(Y, C, E) :- integer(Y), !, E is Y + C.
plus_c(Y, 0, Y) :- !.
plus_c(Y, C, Y - D) :- C < 0, !, D is -C.
plus_c(Y, C, Y + C).

% --- Indexicals -------------------------------------------------------------

% The library's constraints defined by indexicals, by kind: 0 the
% constraint, 1 its negation (both tell), 2 and 3 the checks whether the
% negation or the constraint is entailed (they ask). fixed(Y) is val(Y)
% for an indexical that must suspend on Y's bounds.
indexical_def('x=<y+c'(X, Y, C), 0, [X in inf..(max(Y)+C), Y in (min(X)-C)..sup]).
indexical_def('x=y+c'(X, Y, C), 0, [X in dom(Y)+C, Y in dom(X)-C]).
indexical_def('x\\=y+c'(X, Y, C), 0, [X in \(val(Y)+C), Y in \(val(X)-C)]).
indexical_def('x+y=c'(X, Y, C), 0, [X in C - dom(Y), Y in C - dom(X)]).
indexical_def('x+y=<c'(X, Y, C), 0, [X in inf..(C - min(Y)), Y in inf..(C - min(X))]).
indexical_def('x+y>=c'(X, Y, C), 0, [X in (C - max(Y))..sup, Y in (C - max(X))..sup]).
indexical_def('z=abs(x)'(Z, X), 0, [Z in (dom(X) \/ (0 - dom(X))) /\ (0..sup), X in dom(Z) \/ (0 - dom(Z))]).
indexical_def('x=a*y'(X, A, Y), 0, [X in (min(Y)*A)..(max(Y)*A), Y in (min(X)/>A)..(max(X)/<A)]).
indexical_def('b<=>x=<y+c'(X, Y, C), 0, [X in inf..(max(Y)+C), Y in (min(X)-C)..sup]).
indexical_def('b<=>x=<y+c'(X, Y, C), 1, [X in (min(Y)+C+1)..sup, Y in inf..(max(X)-C-1)]).
indexical_def('b<=>x=<y+c'(X, Y, C), 2, [X in (max(Y)+C+1)..sup]).
indexical_def('b<=>x=<y+c'(X, Y, C), 3, [X in inf..(min(Y)+C)]).
indexical_def('b<=>x=y+c'(X, Y, C), 0, [X in dom(Y)+C, Y in dom(X)-C]).
indexical_def('b<=>x=y+c'(X, Y, C), 1, [X in \(fixed(Y)+C), Y in \(fixed(X)-C)]).
indexical_def('b<=>x=y+c'(X, Y, C), 2, [X in \(dom(Y)+C)]).
indexical_def('b<=>x=y+c'(X, Y, C), 3, [X in fixed(Y)+C]).
indexical_def('b<=>x\\=y+c'(X, Y, C), 0, [X in \(fixed(Y)+C), Y in \(fixed(X)-C)]).
indexical_def('b<=>x\\=y+c'(X, Y, C), 1, [X in dom(Y)+C, Y in dom(X)-C]).
indexical_def('b<=>x\\=y+c'(X, Y, C), 2, [X in fixed(Y)+C]).
indexical_def('b<=>x\\=y+c'(X, Y, C), 3, [X in \(dom(Y)+C)]).
indexical_def('b<=>x=c'(X, C), 0, [X in {C}]).
indexical_def('b<=>x=c'(X, C), 1, [X in \{C}]).
indexical_def('b<=>x=c'(X, C), 2, [X in \{C}]).
indexical_def('b<=>x=c'(X, C), 3, [X in {C}]).
indexical_def('b<=>x\\=c'(X, C), 0, [X in \{C}]).
indexical_def('b<=>x\\=c'(X, C), 1, [X in {C}]).
indexical_def('b<=>x\\=c'(X, C), 2, [X in {C}]).
indexical_def('b<=>x\\=c'(X, C), 3, [X in \{C}]).
indexical_def('b<=>x=<c'(X, C), 0, [X in inf..C]).
indexical_def('b<=>x=<c'(X, C), 1, [X in (C+1)..sup]).
indexical_def('b<=>x=<c'(X, C), 2, [X in (C+1)..sup]).
indexical_def('b<=>x=<c'(X, C), 3, [X in inf..C]).
indexical_def('b<=>x>=c'(X, C), 0, [X in C..sup]).
indexical_def('b<=>x>=c'(X, C), 1, [X in inf..(C-1)]).
indexical_def('b<=>x>=c'(X, C), 2, [X in inf..(C-1)]).
indexical_def('b<=>x>=c'(X, C), 3, [X in C..sup]).

install_indexicals :-
    (   indexical_def(Head, Kind, Ixs),
        functor(Head, Name, Arity),
        compile_indexicals(Ixs, Head, Kind, Codes),
        length(Codes, N),
        '$fd_install'(Name/Arity, clpfd, Kind, N, Codes),
        fail
    ;   true
    ).

compile_indexicals([], _, _, []).
compile_indexicals([Ix|Ixs], Head, Kind, [C|Cs]) :-
    compile_indexical(Ix, Head, Kind, C),
    compile_indexicals(Ixs, Head, Kind, Cs).

% X in R as the ix/7 term that $fd_install/5 takes: a tell for kinds 0
% and 1, an ask (which also reads the target's domain) for 2 and 3.
compile_indexical(X in R, Head, Kind, ix(Deps, ND, T, Code, CL, Lits, NL)) :-
    Head =.. [_|Args],
    arg_number(X, Args, T),
    (   Kind < 2 -> ix_tell(R, Args, T, Items, [], Reads, []), Flag = 8
    ;   value_ask(R, R1) -> ix_ask(R1, Args, Items, [], Reads, [val(T)]), Flag = 16
    ;   ix_ask(R, Args, Items, [], Reads, [dom(T)]), Flag = 16
    ),
    literals(Items, Code, [], Lits0),
    reverse(Lits0, Lits),
    length(Code, CL),
    length(Lits, NL),
    dependencies(Reads, Flag, Deps),
    length(Deps, ND).

% An ask of fixed(Y), fixed(Y) + T or fixed(Y) - T, a range of one value
% at most and of none until Y is fixed, is entailed only once its target
% and Y are fixed: it reads both as values (the same code), and waits on
% their values in place of every change of their domains. So is an ask of
% {C}, C an argument, once its target is fixed.
value_ask(fixed(Y), val(Y)).
value_ask(fixed(Y) + T, val(Y) + T).
value_ask(fixed(Y) - T, val(Y) - T).
value_ask({C}, {C}) :- var(C).

arg_number(X, Args, N) :- arg_number(Args, X, 0, N).
arg_number([A|As], X, N0, N) :- ( A == X -> N = N0 ; N1 is N0 + 1, arg_number(As, X, N1, N) ).

% The tell, by the form of the range; the flag says the target is not read.
% A bound may be an argument, a variable here: inf and sup are found by ==.
ix_tell(R, Args, T, C0, C, Rd0, Rd) :-
    ix_tell_(R, Args, Op, C0, [Op, F|C], Rd0, Rd),
    (   reads_var(Rd0, Rd, T) -> F = 0 ; F = 1 ).

reads_var(Rd0, Rd, T) :- Rd0 \== Rd, Rd0 = [R|Rd1], ( arg(1, R, T) -> true ; reads_var(Rd1, Rd, T) ).

ix_tell_(A..B, Args, 46, C0, C, Rd0, Rd) :- A == inf, !, ix_term(B, Args, C0, C, Rd0, Rd).
ix_tell_(A..B, Args, 47, C0, C, Rd0, Rd) :- B == sup, !, ix_term(A, Args, C0, C, Rd0, Rd).
ix_tell_(A..B, Args, 48, C0, C, Rd0, Rd) :- !,
    ix_term(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, C, Rd1, Rd).
ix_tell_(\{T}, Args, 49, C0, C, Rd0, Rd) :- !, ix_term(T, Args, C0, C, Rd0, Rd).
ix_tell_({T}, Args, 51, C0, C, Rd0, Rd) :- !, ix_term(T, Args, C0, C, Rd0, Rd).
ix_tell_(\R, Args, 50, C0, C, Rd0, Rd) :- !, ix_range(R, Args, C0, C, Rd0, Rd).
ix_tell_(R, Args, 52, C0, C, Rd0, Rd) :- ix_range(R, Args, C0, C, Rd0, Rd).

range_expr(E) :- nonvar(E), range_expr_(E).

range_expr_(_.._).
range_expr_(dom(_)).
range_expr_(val(_)).
range_expr_(fixed(_)).
range_expr_({_}).
range_expr_(_/\_).
range_expr_(_\/_).
range_expr_(\_).
range_expr_(R+_) :- range_expr(R).
range_expr_(R-_) :- range_expr(R).
range_expr_(_-R) :- range_expr(R).
range_expr_(R mod _) :- range_expr(R).

ix_range(A..B, Args, C0, C, Rd0, Rd) :- !,
    ix_term(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [4|C], Rd1, Rd).
ix_range(dom(Y), Args, C0, C, [dom(N)|Rd], Rd) :- !, arg_number(Y, Args, N), short_op(N, 29, 30, C0, C).
ix_range(val(Y), Args, C0, C, [val(N)|Rd], Rd) :- !,
    arg_number(Y, Args, N), short_op(N, 33, 34, C0, C1), short_op(N, 37, 38, C1, [14|C]).
ix_range(fixed(Y), Args, C0, C, [min(N), max(N)|Rd], Rd) :- !,
    arg_number(Y, Args, N), short_op(N, 33, 34, C0, C1), short_op(N, 37, 38, C1, [14|C]).
ix_range({T}, Args, C0, C, Rd0, Rd) :- !, ix_term(T, Args, C0, [0|C], Rd0, Rd).
ix_range(A/\B, Args, C0, C, Rd0, Rd) :- !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_range(B, Args, C1, [17|C], Rd1, Rd).
ix_range(A\/B, Args, C0, C, Rd0, Rd) :- !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_range(B, Args, C1, [13|C], Rd1, Rd).
ix_range(\A, Args, C0, C, Rd0, Rd) :- !, ix_range(A, Args, C0, [9|C], Rd0, Rd).
ix_range(A+B, Args, C0, C, Rd0, Rd) :- range_expr(B), !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_range(B, Args, C1, [74|C], Rd1, Rd).
ix_range(A+B, Args, C0, C, Rd0, Rd) :- !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [5|C], Rd1, Rd).
ix_range(A-B, Args, C0, C, Rd0, Rd) :- range_expr(A), range_expr(B), !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_range(B, Args, C1, [75|C], Rd1, Rd).
ix_range(A-B, Args, C0, C, Rd0, Rd) :- range_expr(A), !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [6|C], Rd1, Rd).
ix_range(A-B, Args, C0, C, Rd0, Rd) :- !,
    ix_range(B, Args, C0, C1, Rd0, Rd1), ix_term(A, Args, C1, [73|C], Rd1, Rd).
ix_range(A mod B, Args, C0, C, Rd0, Rd) :- !,
    ix_range(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [7|C], Rd1, Rd).

ix_term(A, Args, C0, C, Rd, Rd) :- var(A), !, arg_number(A, Args, N), short_op(N, 25, 26, C0, C).
ix_term(K, _, [41, lit(K)|C], C, Rd, Rd) :- integer(K), !.
ix_term(inf, _, [41, inf|C], C, Rd, Rd) :- !.
ix_term(sup, _, [41, sup|C], C, Rd, Rd) :- !.
ix_term(min(Y), Args, C0, C, [min(N)|Rd], Rd) :- !, arg_number(Y, Args, N), short_op(N, 33, 34, C0, C).
ix_term(max(Y), Args, C0, C, [max(N)|Rd], Rd) :- !, arg_number(Y, Args, N), short_op(N, 37, 38, C0, C).
ix_term(card(Y), Args, C0, C, [dom(N)|Rd], Rd) :- !, arg_number(Y, Args, N), short_op(N, 65, 66, C0, C).
ix_term(A+B, Args, C0, C, Rd0, Rd) :- !,
    ix_term(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [19|C], Rd1, Rd).
ix_term(A-B, Args, C0, C, Rd0, Rd) :- !,
    ix_term(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [20|C], Rd1, Rd).
ix_term(A mod B, Args, C0, C, Rd0, Rd) :- !,
    ix_term(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [24|C], Rd1, Rd).
ix_term(A*B, Args, C0, C, Rd0, Rd) :- !, ix_scale(A, B, Args, 21, 42, C0, C, Rd0, Rd).
ix_term(A/>B, Args, C0, C, Rd0, Rd) :- !, ix_scale(A, B, Args, 23, 44, C0, C, Rd0, Rd).
ix_term(A/<B, Args, C0, C, Rd0, Rd) :- !, ix_scale(A, B, Args, 22, 43, C0, C, Rd0, Rd).

% T op K with K an integer or an argument.
ix_scale(A, K, Args, OpC, _, C0, C, Rd0, Rd) :- integer(K), !, ix_term(A, Args, C0, [OpC, lit(K)|C], Rd0, Rd).
ix_scale(A, K, Args, _, OpA, C0, C, Rd0, Rd) :- arg_number(K, Args, N), ix_term(A, Args, C0, [OpA, N|C], Rd0, Rd).

% An operation on argument or variable N: the short opcodes for 0, 1, 2.
short_op(N, _, Short, [Op|C], C) :- N =< 2, !, Op is Short + N.
short_op(N, Long, _, [Long, N|C], C).

% The ask of a range, by its form (inf and sup found as by ix_tell_/7).
ix_ask(A..B, Args, C0, C, Rd0, Rd) :- A == inf, !, ix_term(B, Args, C0, [54|C], Rd0, Rd).
ix_ask(A..B, Args, C0, C, Rd0, Rd) :- B == sup, !, ix_term(A, Args, C0, [55|C], Rd0, Rd).
ix_ask(A..B, Args, C0, C, Rd0, Rd) :- !,
    ix_term(A, Args, C0, C1, Rd0, Rd1), ix_term(B, Args, C1, [56|C], Rd1, Rd).
ix_ask(\{T}, Args, C0, C, Rd0, Rd) :- !, ix_term(T, Args, C0, [57|C], Rd0, Rd).
ix_ask({T}, Args, C0, C, Rd0, Rd) :- !, ix_term(T, Args, C0, [59|C], Rd0, Rd).
ix_ask(\R, Args, C0, C, Rd0, Rd) :- !, ix_range(R, Args, C0, [58|C], Rd0, Rd).
ix_ask(R, Args, C0, C, Rd0, Rd) :- ix_range(R, Args, C0, [60|C], Rd0, Rd).

% The literal integers of the code in a table, each named by its place.
literals([], [], Ls, Ls).
literals([I|Is], [W|Ws], Ls0, Ls) :-
    (   nonvar(I), I = lit(K)
    ->  literal_index(Ls0, K, Ls1, N), W = t(N)
    ;   W = I, Ls1 = Ls0
    ),
    literals(Is, Ws, Ls1, Ls).

literal_index(Ls, K, Ls, N) :- nth0(I, Ls, K0), K0 == K, !, length(Ls, L), N is L - 1 - I.
literal_index(Ls, K, [K|Ls], N) :- length(Ls, N).

% One dependency per variable read, with the events of all its reads.
dependencies(Reads, Flag, Deps) :-
    read_pairs(Reads, Ps),
    keysort(Ps, Sorted),
    dep_merge(Sorted, Flag, Deps).

read_pairs([], []).
read_pairs([R|Rs], [N-(B-V)|Ps]) :- R =.. [F, N], read_event(F, B, V), read_pairs(Rs, Ps).

% Event bits (dom 1, min 2, max 4), and whether the read is of a fixed
% value only: a variable read only so gets bit 8 in a tell, 16 in an
% ask, which the indexical does not suspend on ($fd_mon_vars/2 names it).
read_event(dom, 1, 0).
read_event(min, 2, 0).
read_event(max, 4, 0).
read_event(val, 6, 1).

dep_merge([], _, []).
dep_merge([N-(B-V)|Ps], F, Ds) :- dep_merge_(Ps, N, B, V, F, Ds).
dep_merge_([M-(B1-V1)|Ps], N, B, V, F, Ds) :- M == N, !,
    B2 is B \/ B1, V2 is V /\ V1, dep_merge_(Ps, N, B2, V2, F, Ds).
dep_merge_(Ps, N, B, V, F, [d(N, B1)|Ds]) :-
    B1 is B \/ F*V,
    dep_merge(Ps, F, Ds).

:- install_indexicals.

% queue_indexicals/4 links exactly the definitions whose tells read a
% value: linking a P that is no propagator fails.
reads_value(T) :- compound(T), ( T = val(_) -> true ; T =.. [_|As], member(A, As), reads_value(A) -> true ).

:- forall(indexical_def(Head, 0, Ixs),
          (   reads_value(Ixs) -> \+ queue_indexicals(Head, [p], _, _)
          ;   queue_indexicals(Head, [p], _, _)
          )).
% reified_asks/5 has a clause for every reified constraint, which links
% on X's value exactly the ask that waits on values, by its kind.
:- forall(indexical_def(Head, 2, [_ in R2]),
          (   indexical_def(Head, 3, [_ in R3]),
              ( value_ask(R2, _) -> W = p2 ; value_ask(R3, _) -> W = p3 ; W = none ),
              \+ \+ ( Head =.. [_, X|_],
                      reified_asks(Head, [p2], [p3], _, _),
                      '$get_attributes'(X, A, _),
                      (   W == none -> var(A)
                      ;   A = v(_, _, _, '$mutable'(Lists, _)),
                          arg(7, Lists, Vals),
                          memberchk(_-W, Vals),
                          \+ ( member(_-O, Vals), O \== W )
                      )
                    )
          )).

