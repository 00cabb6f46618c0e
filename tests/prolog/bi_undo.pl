% Undo goals: '$undo'/1 runs its goal when backtracking passes the point
% where it was called, and refuses what untrailing could not run as a goal.

main :-
    '$make_lightweight_module'('$undo_test', _, 1),
    '$init_module_data'('$undo_test', _, [k(0)]),
    cases.

k(V) :- '$get_module_data'('$undo_test', k, V).
set_k(V) :- '$set_module_data'('$undo_test', k, V).

t(c((set_k(0), ('$undo'('$set_module_data'('$undo_test', k, 1)), fail ; true), k(V)), V, [1])).
t(c((set_k(0), '$undo'('$set_module_data'('$undo_test', k, 2)), k(V)), V, [0])).
t(c((set_k(0), \+ ('$undo'('$set_module_data'('$undo_test', k, 3)), fail), k(V)), V, [3])).
t(c('$undo'(true), true)).
t(c('$undo'(3), fail)).
t(c('$undo'(-7), fail)).
t(c('$undo'(1.5), fail)).
t(c('$undo'(_), fail)).
% A refused goal leaves nothing on the trail to misread.
t(c((('$undo'(3) -> X = yes ; X = no), (Y = a ; Y = b)), X-Y, [no-a, no-b])).
% Backtracking past bindings and a mutable's updates on both sides of an
% undo goal restores every one of them and runs the goal.
t(c((set_k(0), create_mutable(a, M), F = f(X, Y),
     (   X = 1, update_mutable(b, M),
         '$undo'('$set_module_data'('$undo_test', k, 4)),
         Y = 2, update_mutable(c, M), fail
     ;   true
     ),
     get_mutable(V, M), k(K)),
   F-V-K, [f(_, _)-a-4])).
t(c((set_k(0), F = f(X, Y, Z),
     (   X = 1, '$undo'('$set_module_data'('$undo_test', k, 5)), Y = 2,
         '$undo'('$set_module_data'('$undo_test', k, 6)), Z = 3, fail
     ;   true
     ),
     k(K)),
   F-K, [f(_, _, _)-5])).
