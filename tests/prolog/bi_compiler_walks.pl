% The compiler's native walks: $cv_ids/3 lists the I of each '$cv'(I) in
% the order a depth-first walk meets them (not looking into one, passing
% over boxes), onto a tail; $cv_functor_in/1 finds a compound of one
% argument whose name begins with $cv. Long lists and deep nesting are
% walked without growing the machine stack. $cv_member/2 and
% $cv_key_value/3 look an element or a key up by ==, never binding the
% list's terms, the first pair of a key giving its value ($cv_key_value/4
% a default when there is none), $cv_ids_at/3 the ids of the pairs whose
% location is a register; $cv_number_list/3 binds a list of
% distinct variables to '$cv'(N0), '$cv'(N0 + 1) ...; $cv_key_put/4
% puts a pair first in place of the key's first one. $cv_table/4 gives
% each id's first and last chunk and its count of occurrences, and
% $cv_classify/6 each id's kind and slot (the longest-lived first), the
% permanent ids and the environment size after each chunk.
% $norm_share/3 binds the Info of each construct of an annotated body to
% the arguments of its local predicate and of its condition's own.
% $cv_clause_code/10 gives a classified clause's code (the chunk
% compiler), and fails for arguments of no such form: an id out of range,
% an info out of order, an unknown goal, a call by a variable's name.
% $cv_compile/8 compiles a whole clause whose variables stand for
% themselves, leaving one with a term named $cv... to the Prolog form
% (other) and failing for goals of no such form.
% $cv_goals/3 makes the cuts after a call cuts to a level saved first,
% ends goals that hold a call in one, and cuts them into chunks after
% each call; $cv_final_forms/2 gives code its alloc forms, the first
% call's form (with the slots that later code makes unbound first) and
% its combined pairs.
% $norm_annotate/4 annotates a clause body as norm_annotate/4 does, along
% a long conjunction too, and fails for constructs nested too deeply.
% $norm_arg_order/3 orders a local predicate's arguments by the places of
% the head's variables, and $norm_plain_arith/2 gives the goal item of an
% arithmetic goal whose expressions hold no function that the normaliser
% rewrites, failing for any other.
% $code_operands/8 gives the items of an instruction's operands of the
% kinds listed (none for none at all), their bytes and counter words, and
% fails for a box or an operand of no such form.

main :- cases.

t(c('$cv_ids'(f('$cv'(3), g('$cv'(1), '$cv'(3)), [a, '$cv'(0)]), L, T), L-T, [[3, 1, 3, 0|T]-T])).
t(c('$cv_ids'(f(1.5, 100000000000000000000, "text", '$cv'(2), X), L, []), L-X, [[2]-_])).
t(c('$cv_ids'(_, L, [9]), L, [[9]])).
t(c('$cv_ids'(atom, L, []), L, [[]])).
t(c('$cv_ids'('$cv'(a), _, []), fail)).
t(c('$cv_ids'(f('$cv'(1, 2), '$cvx'(4)), L, []), L, [[]])).
t(c('$cv_ids'(f('$cv'(1)), [2], []), fail)).
t(c((numlist(0, 99999, Is), cvs(Is, Cs), '$cv_ids'(Cs, L, []), L == Is), true)).
t(c((nest(100000, '$cv'(7), T), '$cv_ids'(g(T, T), L, [])), L, [[7, 7]])).
t(c('$cv_functor_in'(f(a, g('$cvx'(1)))), true)).
t(c('$cv_functor_in'('$cv'(_)), true)).
t(c('$cv_functor_in'(f('$cv'(1, 2), cv(1), '$c'(1), [1.5, "s"])), fail)).
t(c('$cv_functor_in'(_), fail)).
t(c((numlist(1, 100000, Is), append(Is, ['$cv_'(a)], L), '$cv_functor_in'(L)), true)).
t(c((nest(100000, end, T), '$cv_functor_in'(T)), fail)).
t(c('$cv_member'(3, [1, 2, 3]), true)).
t(c('$cv_member'(f(a), [g, f(a)]), true)).
t(c('$cv_member'(X, [Y, X]), X-Y, [_-_])).
t(c('$cv_member'(a, [_, b]), fail)).
t(c('$cv_member'(a, [b|_]), fail)).
t(c('$cv_member'(a, []), fail)).
t(c('$cv_key_value'([1-x(0), 2-y(1), 2-y(2)], 2, V), V, [y(1)])).
t(c('$cv_key_value'([1-x(0), 2-y(1)], 2, y(N)), N, [1])).
t(c('$cv_key_value'([1-x(0), 2-y(1)], 2, x(_)), fail)).
t(c('$cv_key_value'([_, _-a, 3], 5, _), fail)).
t(c('$cv_key_value'([_, 5-a, 3], 5, V), V, [a])).
t(c('$cv_key_value'([1-a|_], 5, _), fail)).
t(c('$cv_key_value'([1-x(0), 2-y(1), 2-y(2)], 2, none, V), V, [y(1)])).
t(c('$cv_key_value'([1-x(0)], 2, none, V), V, [none])).
t(c('$cv_key_value'([1-x(0)], 1, none, y(_)), fail)).
t(c('$cv_key_value'([1-x(0)], 2, none, x(_)), fail)).
t(c('$cv_ids_at'([4-x(1, yes), 5-y(1), 6-x(2, no), 7-x(1, no), a, 8-yinit(1)], 1, Ids), Ids, [[4, 7]])).
t(c('$cv_ids_at'([4-x(1, yes)], 3, Ids), Ids, [[]])).
t(c('$cv_ids_at'([4-x(1, yes)|_], 1, _), fail)).
t(c((numlist(1, 100000, Is), findall(I-x(0, no), member(I, Is), Ls), '$cv_ids_at'(Ls, 0, Ids), length(Ids, N)), N, [100000])).
t(c(('$cv_number_list'([X, Y, Z], 3, N), T = f(X, Y, Z)), T-N, [f('$cv'(3), '$cv'(4), '$cv'(5))-6])).
t(c('$cv_number_list'([], 0, N), N, [0])).
t(c('$cv_number_list'([X, a], 0, _), fail)).
t(c('$cv_number_list'([X, X], 0, _), fail)).
t(c('$cv_number_list'([_|_], 0, _), fail)).
t(c((length(Vs, 100000), '$cv_number_list'(Vs, 0, N), last(Vs, L)), N-L, [100000-'$cv'(99999)])).
t(c((numlist(1, 100000, Is), findall(I-I, member(I, Is), Ps), '$cv_key_value'(Ps, 99999, V)), V, [99999])).
t(c('$cv_key_put'([1-a, 2-b, 3-c, 2-d], 2, e, L), L, [[2-e, 1-a, 3-c, 2-d]])).
t(c('$cv_key_put'([1-a, 2-b], 1, x(R), L), L, [[1-x(R), 2-b]])).
t(c('$cv_key_put'([1-a], 5, y(0), L), L, [[5-y(0), 1-a]])).
t(c('$cv_key_put'([], 5, y(0), L), L, [[5-y(0)]])).
t(c('$cv_key_put'([1-a], 3, _, _), fail)).
t(c('$cv_key_put'([1-a, b, 2-c], 2, d, _), fail)).
t(c('$cv_key_put'([1-a|_], 2, d, _), fail)).
t(c((numlist(1, 100000, Is), findall(I-I, member(I, Is), Ps), '$cv_key_put'(Ps, 99999, v, [P|L]),
     length(L, N), last(L, Last)), P-N-Last, [(99999-v)-99999-(100000-100000)])).
t(c('$cv_table'(3, [f('$cv'(0)), '$cv'(1)], [[u('$cv'(1), '$cv'(0))], [g('$cv'(2))], [h('$cv'(0), '$cv'(2))]], L), L,
    [[info(0, _, _, 0, 2, 3), info(1, _, _, 0, 0, 2), info(2, _, _, 1, 2, 2)]])).
t(c(('$cv_table'(2, ['$cv'(1), '$cv'(0)], [[]], [info(_, K, S, _, _, _)|_]), var(K), var(S), K \== S), true)).
t(c('$cv_table'(0, [a], [[b]], L), L, [[]])).
t(c('$cv_table'(2, ['$cv'(0)], [[]], _), fail)).
t(c('$cv_table'(1, ['$cv'(0)], [[x('$cv'(1))]], _), fail)).
t(c('$cv_table'(1, ['$cv'(a)], [[]], _), fail)).
t(c((numlist(0, 99999, Is), cvs(Is, Cs), '$cv_table'(100000, Cs, [[]], L), last(L, Last)), Last,
    [info(99999, _, _, 0, 0, 1)])).

t(c('$cv_classify'([info(0, K0, S0, 0, 2, 3), info(1, K1, S1, 0, 0, 2), info(2, K2, S2, 1, 2, 2),
                     info(3, K3, S3, 1, 1, 1), info(4, K4, S4, 0, 1, 2)], yes, 3, N, Ids, Sizes),
    [K0-S0, K1-S1, K2-S2, K3-S3, K4-S4]-N-Ids-Sizes,
    [[perm-0, temp-none, perm-1, void-none, perm-2]-3-[0, 2, 4]-[20, 16, 8]])).
t(c('$cv_classify'([info(0, K0, S0, 0, 2, 3), info(1, K1, S1, 0, 0, 1)], no, 3, N, Ids, Sizes),
    [K0-S0, K1-S1]-N-Ids-Sizes, [[temp-none, void-none]-0-[]-[8, 8, 8]])).
t(c('$cv_classify'([], yes, 2, N, Ids, Sizes), N-Ids-Sizes, [0-[]-[8, 8]])).
t(c('$cv_classify'([info(0, _, _, 0, 2, 3)], yes, 2, _, _, _), fail)).
t(c('$cv_classify'([info(0, _, _, 0, 1, 3), x], yes, 2, _, _, _), fail)).
t(c('$cv_classify'([info(0, temp, _, 0, 1, 3)], yes, 2, _, _, _), fail)).
t(c((numlist(0, 99999, Is), findall(info(I, _, _, 0, 1, 2), member(I, Is), Infos),
     '$cv_classify'(Infos, yes, 2, N, Ids, Sizes), last(Infos, info(_, K, S, _, _, _)), last(Ids, LastId)),
    N-K-S-LastId-Sizes, [100000-perm-99999-99999-[400008, 8]])).

t(c('$cv_clause_code'([[unify('$cv'(0), f(a, "s", 1.5))]], ['$cv'(0)], [info(0, temp, none, 0, 0, 2)], [8],
                      compactcode, o, 1, plain, C, S), C-S,
    [[get_structure(0, f/3), unify_constant(a), unify_x_variable(1), unify_large(1.5), get_list(1),
      unify_constant(115), unify_nil, proceed]-ok])).
t(c('$cv_clause_code'([[call(q('$cv'(0), '$cv'(1)))], [call(r('$cv'(1)))]], ['$cv'(0)],
                      [info(0, temp, none, 0, 0, 2), info(1, perm, 0, 0, 1, 2)], [12, 8], profiledcode, o, 1, plain, C, S),
    C-S, [[count_entry(counters), put_y_variable(1, 0), '$first_call'(pred, q/2, 12), dealloc_execute([yu(0)], r/1)]-ok])).
t(c('$cv_clause_code'([[call('$local'(2, ['$cv'(0), a]))]], ['$cv'(0)], [info(0, temp, none, 0, 0, 2)], [8],
                      compactcode, own/2, 3, plain, C, S), C-S, [[put_constant(1, a), execute((own/2/3-2)/2)]-ok])).
t(c('$cv_clause_code'([[call(q('$cv'(1)))]], [], [info(0, void, none, 0, 0, 1)], [8], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_clause_code'([[call(q('$cv'(0)))]], [], [info(1, void, none, 0, 0, 1)], [8], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_clause_code'([[frob(1)]], [], [], [8], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_clause_code'([[unify('$cv'(0), a)]|_], [], [info(0, temp, none, 0, 0, 1)], [8], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_clause_code'([[test(1, [])]], [], [], [8], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_clause_code'([[]], [], [], [8], compactcode, o, 1, elsewhere, _, _), fail)).
t(c((numlist(1, 100000, L), '$cv_clause_code'([[call(q(L))]], [], [], [8], compactcode, o, 1, plain, C, ok), length(C, N)),
    N, [200003])).

t(c('$cv_compile'([X, Y], [call(p(X, Z)), cut, call(q(Z, Y))], compactcode, o, 1, plain, C, S), C-S,
    [[get_choice_x(2), alloc_get_y_variable(1, 0), get_y_variable(2, 1), put_y_variable(1, 2),
      first_call_init([], p/2, 20), cut_y(1), dealloc_execute([y(0), yu(2)], q/2)]-ok])).
t(c('$cv_compile'([X], [unify(X, [a, 1.5|X])], profiledcode, o, 1, plain, C, S), C-S,
    [[count_entry(counters), get_list(0), unify_constant(a), unify_list, unify_x_variable(1), unify_x_local_value(0),
      get_large(1, 1.5), proceed]-ok])).
t(c('$cv_compile'([f('$cv'(1))], [], compactcode, o, 1, plain, C, S), C-S, [[]-other])).
t(c('$cv_compile'([], [frob], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_compile'([], [call(p)|_], compactcode, o, 1, plain, _, _), fail)).
t(c('$cv_goals'([cut, call(p), cut, unify(a, b)], G, C), G-C,
    [[level(L), cut, call(p), cut_to(L), unify(a, b), call(true)]-[[level(L), cut, call(p)], [cut_to(L), unify(a, b), call(true)]]])).
t(c('$cv_goals'([], G, C), G-C, [[]-[[]]])).
t(c('$cv_goals'([call(p), call(q)], G, C), G-C, [[call(p), call(q)]-[[call(p)], [call(q)]]])).
t(c('$cv_goals'([unify(a, b), cut], G, C), G-C, [[unify(a, b), cut]-[[unify(a, b), cut]]])).
t(c('$cv_goals'([a|_], _, _), fail)).
t(c('$cv_final_forms'([get_y_variable(1, 0), unify_void(1), unify_void(2), unify_void(1), '$first_call'(pred, p/1, 12),
                       put_y_variable(2, 3), get_y_variable_trailed(1, 1), put_y_variable(0, 3), get_list(4),
                       unify_x_variable(5), unify_x_variable(6), get_constant(0, a), proceed, cut, proceed], C), C,
    [[alloc_get_y_variable(1, 0), unify_void(4), first_call_init([1, 3], p/1, 12), put_y_variable(2, 3),
      get_y_variable_trailed(1, 1), put_y_variable(0, 3), get_list_unify_x_variable2(4, 5, 6),
      get_constant_proceed(0, a), cut_proceed]])).
t(c('$cv_final_forms'([put_x_value(1, 2), '$first_call'(functor, p/1, 12), unify_y_variable(1), get_nil(0), proceed,
                       cut_x(3), proceed, unify_nil, proceed, unify_constant(b), proceed], C), C,
    [[put_x_value(1, 2), first_call_init_all_by_functor(p/1, 12), unify_y_variable(1), get_nil_proceed(0),
      cut_x_proceed(3), unify_nil_proceed, unify_constant_proceed(b)]])).
t(c('$cv_final_forms'([unify_y_variable(1), '$first_call'(pred, p/1, 8), call([], q/0, 8)], C), C,
    [[alloc_unify_y_variable(1), first_call_init([], p/1, 8), call([], q/0, 8)]])).
t(c('$cv_final_forms'([unify_y_variable(1), '$first_call'(pred, p/1, 8), put_y_variable(1, x)], _), fail)).
t(c('$cv_final_forms'(x, _), fail)).

t(c('$code_operands'([x, y, raw, int], i(1, 2, -1, 70000), 2, B, 0, C, Is, T), B-C-Is-T,
    [12-0-[x(1), y(2), 65535, long(70000)|T]-T])).
t(c('$code_operands'([fn_skip2, counters2, ctx], i(5, _, ctx(12, 3)), 0, B, 4, C, Is, []), B-C-Is,
    [22-6-[builtin(5), 0, 0, counter, counter, long(12), 3]])).
t(c('$code_operands'([const, const, functor, pred, label], i([], a, f/2, p/1, L), 0, B, 0, _, Is, []), B-Is-L,
    [20-[tagged([]), tagged(a), functor(f/2), emul_entry(p/1), label(L)]-L])).
t(c('$code_operands'([ylist, loadlist], i([1, 2], [y(3), yu(4)]), 0, B, 0, _, Is, []), B-Is,
    [12-[2, y(1), y(2), 2, y(3), y_unsafe(4)]])).
t(c('$code_operands'([], proceed, 6, B, 1, C, Is, T), B-C-Is, [6-1-T])).
t(c('$code_operands'([none], i(1, f(x)), 6, B, 1, C, Is, T), B-C-Is, [6-1-T])).
t(c('$code_operands'([x, box], i(1, 2.5), 0, _, 0, _, _, []), fail)).
t(c('$code_operands'([x, x], i(1), 0, _, 0, _, _, []), fail)).
t(c('$code_operands'([loadlist], i([y(1), x(2)]), 0, _, 0, _, _, []), fail)).
t(c('$code_operands'([ctx], i(7), 0, _, 0, _, _, []), fail)).
t(c('$code_operands'([wide], i(7), 0, _, 0, _, _, []), fail)).
t(c((numlist(1, 50000, Ys), '$code_operands'([ylist], i(Ys), 0, B, 0, _, [N|Is], []), length(Is, L), last(Is, Last)),
    B-N-L-Last, [100002-50000-50000-y(50000)])).

t(c('$norm_share'(p(X, Y), _, ('$norm_construct'(ite(X > 0, Z = X, Z = Y), I, false, false), q(Z))),
    X-Y-Z-I, [X-Y-Z-i([X, Y, Z], [])])).
t(c('$norm_share'(p(X), _, ('$norm_construct'(ite((X = a, !), Y = 1, Y = 2), I, false, true), r(Y))),
    X-Y-I, [X-Y-i([X, Y], [X])])).
t(c('$norm_share'(p(X), _, '$norm_construct'(not('$norm_construct'(or(X = W, W = b), I2, false, false)), I1, false, false)),
    X-I1-I2, [X-i([X], [])-i([X], [])])).
t(c('$norm_share'(p, _, (a, b)), true)).
t(c('$norm_share'(p(X), X, X), true)).
t(c((constructs(20000, X, G), '$norm_share'(p(X), _, G), infos_of(G, Is), sort(Is, Distinct)), X-Distinct,
    [X-[i([X], [])]])).

t(c('$norm_annotate'((X > 0 -> !, Y = a ; \+ Y = b), A, H, N), X-Y-A-H-N,
    [X-Y-'$norm_construct'(ite(X > 0, (!, Y = a), '$norm_construct'(not(Y = b), _, false, false)), _, true, true)-true-true])).
t(c('$norm_annotate'((G, (p ; (q -> !)), '$norm_construct'(a, b, c, d)), A, H, N), G-A-H-N,
    [G-(G, '$norm_construct'(or(p, '$norm_construct'(if(q, !), _, true, true)), _, true, true),
        call('$norm_construct'(a, b, c, d)))-true-true])).
t(c('$norm_annotate'(((!, a) -> b ; c), A, H, N), A-H-N,
    ['$norm_construct'(ite((!, a), b, c), _, false, true)-false-true])).
t(c((numlist(1, 20000, Ns), conj(Ns, G), '$norm_annotate'(G, A, H, _), A == G), H, [false])).
t(c('$norm_annotate'(G, _, _, _), fail)) :- nots(2000, G).

t(c('$norm_arg_order'([A, B, C, D], [B, x, D], L), A-B-C-D-L, [A-B-C-D-[B, A, D, C]])).
t(c('$norm_arg_order'([A, B], [B, B, A], L), A-B-L, [A-B-[B, A]])).
t(c('$norm_arg_order'([A, B], [C, A], L), A-B-C-L, [A-B-C-[B, A]])).
t(c('$norm_arg_order'([A, B], [x, f(A)], L), A-B-L, [A-B-[A, B]])).
t(c('$norm_arg_order'([], [_], L), L, [[]])).
t(c('$norm_plain_arith'(X > Y * 2 + abs(-1.5), I), X-Y-I, [X-Y-cmp(74, X, Y * 2 + abs(-1.5))])).
t(c('$norm_plain_arith'(X is [Y] - foo, I), X-Y-I, [X-Y-is(X, [Y] - foo)])).
t(c('$norm_plain_arith'(X =\= 100000000000000000000, I), X-I, [X-cmp(71, X, 100000000000000000000)])).
t(c((member(F, [X mod 2, X rem 2, X div 2, xor(X, 1), truncate(X), floor(X), ceiling(X), round(X),
                 X ** 2, float_integer_part(X), float_fractional_part(X), pi, e, sign(X), X ^ 2,
                 X / 2, log(X), log(2, X), atanh(X), acoth(X), cot(X), coth(X), atan2(X, 1),
                 acot2(X, 1)]),
     '$norm_plain_arith'(_ is 1 + F, _)), fail)).
t(c('$norm_plain_arith'(X < Y, _), fail)) :- nest(100, X, Y).
t(c('$norm_plain_arith'(X = 1, _), fail)).

conj([N], q(N)) :- !.
conj([N|Ns], (q(N), G)) :- conj(Ns, G).

nots(0, true) :- !.
nots(N, \+ G) :- N1 is N - 1, nots(N1, G).

cvs([], []).
cvs([I|Is], ['$cv'(I)|Cs]) :- cvs(Is, Cs).

% f(f(...f(Inner)...)), N deep.
nest(0, T, T) :- !.
nest(N, Inner, f(T)) :- N1 is N - 1, nest(N1, Inner, T).

% N annotated disjunctions of X in a row.
constructs(0, _, true) :- !.
constructs(N, X, ('$norm_construct'(or(X = a, true), _, false, false), G)) :- N1 is N - 1, constructs(N1, X, G).

infos_of(true, []).
infos_of(('$norm_construct'(_, I, _, _), G), [I|Is]) :- infos_of(G, Is).
