% '$constraint_list'(Mark, L): the attributed variables made after the
% variable Mark, the part above the newest choicepoint first, each part
% in the order the variables were made; boxes and structures on the way
% are passed over.

main :-
    freeze(Before, true),
    mark(M1),
    freeze(A, true), X is 2.0 ** 0.5, T = f(B, X, 123456789012345),
    freeze(B, true), dif(C, a),
    '$constraint_list'(M1, L1),
    show(in_order, L1, [A, B, C]),
    mark(M2),
    '$constraint_list'(M2, L2),
    show(none_after, L2, []),
    parts(Before),
    T = f(_, _, _).

% Variables made before and after a choicepoint.
parts(Before) :-
    mark(M),
    freeze(D, true),
    member(_, [x, y]),
    freeze(E, true),
    '$constraint_list'(M, L),
    !,
    show(newest_part_first, L, [E, D]),
    \+ ( member(V, L), V == Before ).

% A mark on the global stack: the argument of a new structure.
mark(V) :- functor(T, m, 1), arg(1, T, V).

show(Name, Got, Want) :- ( Got == Want -> R = ok ; R = Got ), write(Name), write(': '), writeq(R), nl.
