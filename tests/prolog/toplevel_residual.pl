% Answers whose variables still carry constraints, through the top level
% (no main/0; the queries are in toplevel_residual.in): showing an answer
% binds, wakes and fails nothing, and the goals that constrain its
% variables follow the bindings (freeze/2, dif/2, put_attr/3, and a
% module's own attribute_goals//1, here colour's); and syntax errors,
% shown with the line and the place where they were found.

attribute_goals(X) --> { get_attr(X, colour, C) }, [colour(X, C)].

colour(X, C) :- put_attr(X, colour, C).

attr_unify_hook(C, Y) :- ( var(Y) -> put_attr(Y, colour, C) ; true ).
