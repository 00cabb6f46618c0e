% library(clpfd): domains and what the reflection predicates say of them,
% answers with their residual goals, errors, and what backtracking and
% binding do to domains.
:- use_module(library(clpfd)).

show(Label, Goal) :-
    catch(( Goal -> R = yes(Goal) ; R = no ), E, R = caught(E)),
    write(Label), write(': '), print_answer(R), nl.

print_answer(R) :- copy_term(R, C, Gs), numbervars(C-Gs, 0, _), writeq(C), ( Gs == [] -> true ; write(' '), writeq(Gs) ).

main :-
    show(in_range, _X1 in 1..5),
    show(in_union, _X2 in 1..3 \/ 5..7 \/ 10),
    show(in_inf, _X3 in inf..0),
    show(ins, [_X4, _Y4] ins 0..1),
    show(in_empty, _X5 in 3..1),
    show(in_value, 3 in 1..5),
    show(in_outside, 7 in 1..5),
    show(reflection, ( X6 in 2..4 \/ 8..9, fd_min(X6, _Mi), fd_max(X6, _Ma), fd_size(X6, _S),
                       fd_dom(X6, _D), fd_domain(X6, _Set) )),
    show(reflection_free, ( fd_min(_, _Mi7), fd_max(_, _Ma7), fd_size(_, _S7), fd_dom(_, _D7) )),
    show(reflection_frozen, ( freeze(X30, true), fd_min(X30, _Mi30), fd_size(X30, _S30), fd_dom(X30, _D30) )),
    show(reflection_int, ( fd_dom(4, _D8), fd_size(4, _S8) )),
    show(narrow, ( X9 in 0..10, X9 #> 3, X9 #=< 7, X9 #\= 5 )),
    show(equal_bound, ( X10 in 0..10, X10 #= 2*Y10, Y10 in 2..3 )),
    show(residual_pair, ( [X11, Y11] ins 1..3, X11 #\= Y11 )),
    show(residual_lt, ( _X12 #< _Y12 )),
    show(bind_inside, ( X13 in 1..5, X13 = 3 )),
    show(bind_outside, ( X14 in 1..5, X14 = 7 )),
    show(bind_propagates, ( X15 in 1..5, _Y15 #= X15 + 10, X15 = 2 )),
    show(not_equal_value, ( [_X22, Y22] ins 1..3, _X22 #\= Y22, _X22 = 2, fd_dom(Y22, _D22) )),
    show(reified_decided, ( [X23, Y23] ins 1..3, B23 #<==> (X23 #=< Y23), X23 = 3, Y23 = 1, integer(B23) )),
    show(reified_wakes_boolean, ( [X27, Y27] ins 1..3, B27 #<==> (X27 #=< Y27), C27 #= B27 + 1,
                                  X27 = 3, Y27 = 1, integer(C27) )),
    show(reified_told, ( [X24, Y24] ins 1..3, B24 #<==> (X24 #= Y24 + 1), B24 = 1, Y24 = 2, integer(X24) )),
    show(reified_residual, ( [_X25, _Y25] ins 1..3, _B25 #<==> (_X25 #\= _Y25) )),
    % Equality and disequality are entailed once both sides are fixed, in
    % either order, also when a value comes from narrowed bounds.
    show(reified_equal_fixed, ( [X28, Y28] ins 0..3, B28 #<==> (X28 #= Y28 + 1),
                                _C28 #<==> (X28 #\= Y28 + 1), _D28 #<==> (X28 #= 2),
                                Y28 = 1, var(B28), X28 #> 1, X28 #< 3 )),
    show(reified_equal_fixed_x_first, ( [X29, Y29] ins 0..3, _B29 #<==> (X29 #= Y29 + 1),
                                        C29 #<==> (X29 #\= Y29 + 1), X29 = 2, var(C29), Y29 = 1 )),
    show(alias, ( X16 in 1..5, Y16 in 3..9, Z16 #= X16 + 1, X16 = Y16, Z16 #\= 6 )),
    show(alias_booleans, ( X26 in 1..3, B26 #<==> (X26 #= 1), C26 #<==> (X26 #= 2), B26 = C26,
                           findall(X26-B26, label([X26, B26]), _L26) )),
    show(alias_fails, ( X17 in 1..2, Y17 in 3..4, X17 = Y17 )),
    show(backtrack, ( X18 in 1..9, ( X18 #> 5, fail ; true ), fd_dom(X18, _D18) )),
    show(label_restores, ( [X19, Y19] ins 1..3, X19 #< Y19, findall(X19-Y19, label([X19, Y19]), _L19),
                           fd_dom(X19, _DX19), fd_dom(Y19, _DY19) )),
    show(type_in, _ in a),
    show(type_var, a in 1..3),
    show(instantiation, _ in _),
    show(label_infinite, label([_])),
    show(label_bad_option, ( X20 in 1..2, labeling([sideways], [X20]) )),
    show(big_value, _ in 0..100000000),
    show(expression_error, _ #= foo),
    show(sum_unbound_relation, sum([_], _, 3)),
    show(scalar_unbound_relation, scalar_product([1], [_], _, 3)),
    show(sum_bad_relation, sum([_], #==, 3)),
    show(statistics, counted).

% Posting a constraint counts it; reading a counter resets it.
counted :-
    fd_statistics(constraints, _),
    _ #> _,
    fd_statistics(constraints, N), N > 0,
    fd_statistics(constraints, 0).


