% call/1..8: goals that name a predicate run straight away, the rest
% (variables, control constructs, errors) as the general path makes them;
% both must answer alike. Each case prints the answers of its goal (the
% bindings of its template), or the error it raises.

main :-
    forall(case(Name, T, G), show(Name, T, G)),
    forall(context_case(Name, G), show_context(Name, G)),
    unknown_cases,
    wake_cases,
    cut_cases,
    debug_case.

show(Name, T, G) :-
    writeq(Name), write(': '),
    catch(( findall(T, G, Ts), writeq(Ts) ), error(E, _), ( write('error '), writeq(E) )),
    nl.

% The contexts of the errors are this system's own (call/N and the
% argument, the module-qualified predicate of an existence error).
show_context(Name, G) :-
    writeq(Name), write(': '),
    catch(( G, write(succeeded) ), error(_, C), writeq(C)),
    nl.

p0 :- write(p0), nl.
p1(X) :- X = 1.
p8(A, B, C, D, E, F, G, H) :- L = [A, B, C, D, E, F, G, H], sum_list(L, 36).
twice(G, X, Y) :- call(G, X, Z), call(G, Z, Y).
add(X, Y, Z) :- Z is X + Y.
left_conj(G, A, (A, G)).
choice(a).
choice(b).
choice(c).
first_choice(X) :- choice(X), !.
:- dynamic(fact/2).
fact(1, one).
fact(2, two).

case(atom_goal, x, call(p0)).
case(atom_extra, X, call(p1, X)).
case(atom_extras, X, call(=, X, a)).
case(arity_8, ok, call(p8(1), 2, 3, 4, 5, 6, 7, 8)).
case(arity_8_partial, ok, call(p8(1, 2, 3, 4), 5, 6, 7, 8)).
case(arity_8_fails, ok, call(p8(1, 2, 3, 4), 5, 6, 7, 9)).
case(call_7, L, call(append([1]), [2], L)).
case(library_pred, X, call(succ, 1, X)).
case(library_partial, X, call(plus(2), 3, X)).
case(nested_call, X, call(call, call(succ, 4), X)).
case(meta_pred_arg, Y, call(twice, add(10), 1, Y)).
case(meta_findall, L, call(findall(X), choice(X), L)).
case(meta_maplist, L, call(maplist(succ), [1, 2, 3], L)).
case(meta_forall, ok, call(forall(choice(X)), atom(X))).
case(meta_once, X, call(once, choice(X))).
case(backtracking, X, call(choice, X)).
case(own_cut, X, call(first_choice, X)).
case(dynamic_pred, X-Y, call(fact, X, Y)).
case(dynamic_partial, Y, call(fact(2), Y)).
case(run_time_goal, X, ( G =.. [succ, 7], call(G, X) )).
case(qualified, X, call(user:succ, 1, X)).
case(qualified_twice, X, call(user:user:succ, 1, X)).
case(qualified_library, L, call(lists:append([a]), [b], L)).
case(conj_by_extras, X-Y, call(',', X = 1, Y = 2)).
case(disj_by_extras, X, call(;, X = 1, X = 2)).
case(if_by_extras, X, call(->, true, X = 1)).
case(not_by_extras, ok, call(\+, fail)).
case(not_by_extras_fails, ok, call(\+, true)).
case(conj_goal, X, call((choice(X), X \== a))).
case(conj_partial, X, call(','(choice(X)), X \== b)).
case(cut_goal, X, call((choice(X), !))).
case(cut_disj, ok, call((!, fail ; true))).
case(cut_atom, ok, call(!)).
case(var_goal, ok, call(_)).
case(var_goal_extra, ok, call(_, a)).
case(var_qualified, ok, call(user:_, a)).
case(number_goal, ok, call(1, a)).
case(float_goal, ok, call(2.5)).
case(body_not_callable, ok, call((true, 1))).
case(undefined, ok, call(no_such_pred, a)).
case(undefined_qualified, ok, call(no_such_module:no_such_pred)).
% Conjunctions: each part runs as call/1 of it would.
case(conj_library_leaf, X, call((succ(1, Y), plus(Y, 1, X)))).
case(conj_qualified_var, ok, call((true, user:_))).
case(conj_var_part, X, ( G = choice(X), call((true, G)) )).
case(conj_deep_left, ok, ( length(L, 100), maplist(=(true), L), foldl(left_conj, L, true, G), call(G) )).
case(findall_conj_library, L, findall(X, (choice(Y), atom_length(Y, X)), L)).
case(maplist_closure, L, maplist(add(1), [1, 2], L)).
case(maplist_atoms, L, ( length(L, 3), maplist(=(z), L) )).
case(foldl_closure, S, foldl(add, [1, 2, 3], 0, S)).
case(include_closure, L, include(integer, [a, 1, b, 2], L)).
case(exclude_closure, L, exclude(integer, [a, 1, b, 2], L)).

context_case(var_extra, call(_, a)).
context_case(var_8, call(_, 1, 2, 3, 4, 5, 6, 7)).
context_case(number_extra, call(1, a)).
context_case(number_1, call(2.5)).
context_case(var_1, call(_)).
context_case(undefined, call(no_such_pred, a)).
context_case(undefined_extras, call(no_such_pred(1), 2, 3)).
context_case(undefined_qualified, call(no_such_module:no_such_pred)).
context_case(conj_undefined, call((true, no_such_pred(1)))).
context_case(conj_not_callable, call((true, 1))).
context_case(findall_conj_undefined, findall(x, (true, no_such_pred), _)).

unknown_cases :-
    forall(member(Flag, [fail, warning, error]),
           (   set_prolog_flag(unknown, Flag),
               catch(( call(no_such_pred, 1) -> R = true ; R = false ), error(E, _), R = E),
               writeq(Flag-R), nl
           )),
    set_prolog_flag(unknown, error).

% Goals woken by a binding that the called predicate makes run before
% what follows the call.
wake_cases :-
    freeze(X, ( write(woken(X)), nl )),
    call(=, X, 1),
    write(after_call), nl,
    freeze(Y, ( write(woken(Y)), nl )),
    maplist(=(2), [Y]),
    write(after_maplist), nl,
    dif(Z, 3),
    (   call(=, Z, 3) -> write(dif_ignored) ; write(dif_held) ),
    nl.

% The cut of a called goal is local to the call.
cut_cases :-
    (   cut_then_fail -> write(cut_is_local) ; write(cut_escaped) ),
    nl.

cut_then_fail :- call(!), fail.
cut_then_fail.

% Traced, the leaves of call/N still show their ports.
debug_case :-
    leash(off),
    trace,
    call(succ, 1, X),
    call((succ(X, Y), atom(a))),
    notrace,
    writeq(X-Y), nl.
