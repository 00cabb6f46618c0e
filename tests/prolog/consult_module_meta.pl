% The meta-predicates of a library module loaded by a directive, called
% with closures that name the caller's predicates: plain, with arguments
% of their own, qualified, nested; the module's own closures run in it.
:- use_module('fixtures/modules/fm_maps').

main :- forall(meta_case(G), show(G)).

meta_case(map_all(small, [1, 2])).
meta_case(map_all(small, [1, 20])).
meta_case(map_pairs(add(10), [1, 2], _)).
meta_case(map_pairs(user:add(1), [1], _)).
meta_case(map_pairs(nested, [[1], [2, 3]], _)).
meta_case(fold_all(add, [1, 2, 3], 0, _)).
meta_case(keep(small, [1, 20, 3], _)).
meta_case(map_all(no_such_closure, [1])).
meta_case(map_all(_, [1])).
meta_case(doubles([1, 2], _)).
meta_case(map_twice(show_elem, [a, b])).
meta_case(local_sum([1, 2, 3], _)).
meta_case(fm_maps:map_pairs(double, [4], _)).

small(X) :- X < 10.
add(X, Y, Z) :- Z is X + Y.
nested(L, L2) :- map_pairs(add(100), L, L2).
show_elem(X) :- write(X), nl.

show(G) :-
    (   catch(G, error(E, _), (writeq(E), nl, fail)) -> writeq(G) ; write(failed) ),
    nl.
