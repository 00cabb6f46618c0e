% The test resource built from C, loaded, called with every argument type,
% calling back into Prolog, unloaded and loaded again. Run with QV_PATH
% naming a fresh directory and TESTRES_SOURCE the C file.

foreign_resource(testres, [init(tr_init),
    tr_add, tr_half, tr_same_atom, tr_upper, tr_field, tr_address, tr_join, tr_pair,
    tr_outputs, tr_unset, tr_unset_text, tr_all_members, tr_second_member, tr_first_closed,
    tr_outer_refused, tr_down, tr_take, tr_throw, tr_refs, tr_ref_checks, tr_queue,
    tr_event_runs, tr_unload_inside, tr_replace_builtin]).

foreign(tr_add, c, tr_add(+integer, +integer, [-integer])).
foreign(tr_half, c, tr_half(+float, [-float])).
foreign(tr_same_atom, c, tr_same_atom(+atom, [-atom])).
foreign(tr_upper, c, tr_upper(+string, [-string])).
foreign(tr_field, c, tr_field(+string(8), -string(8))).
foreign(tr_address, c, tr_address(+address, [-address])).
foreign(tr_join, c, tr_join(+codes, +codes, [-codes])).
foreign(tr_pair, c, tr_pair(+term, [-term])).
foreign(tr_outputs, c, tr_outputs(-integer, -float, -atom, -string, -codes, -term)).
foreign(tr_unset, c, tr_unset(-integer)).
foreign(tr_unset_text, c, tr_unset_text(-string)).
foreign(tr_all_members, c, tr_all_members(+term, +term)).
foreign(tr_second_member, c, tr_second_member(+term, +term)).
foreign(tr_first_closed, c, tr_first_closed(+term, +term)).
foreign(tr_outer_refused, c, tr_outer_refused(+term, [-integer])).
foreign(tr_down, c, tr_down(+integer, [-integer])).
foreign(tr_take, c, tr_take(+term)).
foreign(tr_throw, c, tr_throw(+term)).
foreign(tr_refs, c, tr_refs([-integer])).
foreign(tr_ref_checks, c, tr_ref_checks([-integer])).
foreign(tr_queue, c, tr_queue(+integer, [-integer])).
foreign(tr_event_runs, c, tr_event_runs([-integer])).
foreign(tr_unload_inside, c, tr_unload_inside([-term])).
foreign(tr_replace_builtin, c, tr_replace_builtin([-integer])).

down(N, R) :- M is N - 1, tr_down(M, R).
thrower :- throw(my_ball(f(X, X), "s")).
try_unload(E) :- catch(unload_foreign_resource(testres), error(E, _), true).

show(Label, Goal) :-
    catch(( Goal -> R = yes(Goal) ; R = no ), E, R = caught(E)),
    write(Label), write(': '), writeq(R), nl.

main :-
    getenv('TESTRES_SOURCE', Source),
    load_foreign_files(testres, [Source], []),
    show(add, tr_add(2, 3, _)),
    show(add_big, tr_add(1099511627781, 1, _)),
    NaN is nan,
    Inf is inf,
    Inputs = [_, a, 1099511627781, 1180591620717411303424, 1.0e30, NaN, Inf, -9223372036854775808.0],
    forall(member(I, Inputs), show(add_input, tr_add(I, 1, _))),
    % Inputs and results on both sides of the small-integer range, and a
    % result that must match an output argument already bound.
    Edges = [33554430-1-_, 33554431-1-_, -33554432-(-1)-_, 33554432-(-1)-_, 2-3-5, 2-3-6, 2-3-5.0],
    forall(member(A-B-C, Edges), show(add_edge, tr_add(A, B, C))),
    show(add_float, tr_add(3.9, 1, _)),
    show(half, tr_half(5, _)),
    show(half_atom, tr_half(a, _)),
    show(atom, tr_same_atom(hello, _)),
    show(atom_int, tr_same_atom(1, _)),
    show(upper, tr_upper(hello, _)),
    show(field, tr_field(abc, _)),
    show(address, tr_address(0, _)),
    show(join, tr_join("ab", "cd", _)),
    show(join_bad, tr_join(ab, "cd", _)),
    show(pair, tr_pair(g(Y, Y), _)),
    show(outputs, tr_outputs(_, _, _, _, _, _)),
    show(outputs_mismatch, tr_outputs(1, _, _, _, _, _)),
    show(unset, tr_unset(_)),
    show(unset_text, tr_unset_text(_)),
    show(members, tr_all_members([1, 2, 3], _)),
    show(second, (tr_second_member([a, b, c], X2), X2 == b)),
    show(closed, (tr_first_closed([a, b, c], X3), var(X3))),
    show(outer, tr_outer_refused([1, 2], _)),
    show(down, tr_down(3, _)),
    show(take, tr_take(_)),
    show(throw, tr_throw(ball(1))),
    show(raw_throw, raw_throw(raw(2))),
    show(refs, tr_refs(_)),
    show(ref_checks, tr_ref_checks(_)),
    show(queue, (tr_queue(3, A), true, tr_event_runs(R), A-R == 3-3)),
    show(unload_inside, tr_unload_inside(_)),
    show(replace_builtin, (tr_replace_builtin(0), atom_length(abc, 3))),
    show(unload, unload_foreign_resource(testres)),
    show(gone, tr_add(1, 2, _)),
    show(raw_gone, raw_throw(x)),
    show(unload_again, unload_foreign_resource(testres)),
    reload(1000),
    show(reloaded, (load_foreign_resource(testres), tr_add(20, 22, _))).

reload(0) :- !.
reload(N) :-
    load_foreign_resource(testres),
    tr_add(N, 1, _),
    unload_foreign_resource(testres),
    M is N - 1,
    reload(M).
