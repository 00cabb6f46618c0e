% The run-time evaluator: arithmetic on terms known only when the program
% runs (is/2 and the comparisons called as goals, and the functions that
% compiled code leaves to it: sign/1, ^/2). It
% follows the standard: each function evaluates its arguments and then
% computes with compiled arithmetic, which the compiler maps onto the
% engine's evaluable functions. Nesting is limited as in the engine's own
% evaluator, so that a deep expression is an error, not an exhausted
% stack.

'$std_eval'(E, V) :- '$std_eval'(E, V, 0).

'$std_eval'(E, V, _) :- number(E), !, V = E.
'$std_eval'(E, _, _) :- var(E), !,
    throw(error(instantiation_error, context('$eval'(E), 1))).
'$std_eval'(E, _, D) :- D > 20000, !,
    '$bounded_term'(E, B),
    throw(error(system_error('arithmetic expression nested too deeply'), context('$eval'(B), 1))).
'$std_eval'(E, V, D) :- D1 is D + 1, '$std_apply'(E, V, D1).

'$std_args'([], [], _).
'$std_args'([E|Es], [V|Vs], D) :- '$std_eval'(E, V, D), '$std_args'(Es, Vs, D).

% The operands of a function defined on integers only: a float is a type
% error, where the engine's functions would truncate it.
'$std_integers'(Es, Vs, D) :- '$std_args'(Es, Vs, D), '$std_all_integers'(Vs).

'$std_all_integers'([]).
'$std_all_integers'([V|Vs]) :-
    (   integer(V) -> '$std_all_integers'(Vs)
    ;   throw(error(type_error(integer, V), context('$eval'(V), 1)))
    ).

% One clause per evaluable function, first-argument indexed.
'$std_apply'(- X, V, D) :- !, '$std_eval'(X, A, D), V is - A.
'$std_apply'(+ X, V, D) :- !, '$std_eval'(X, A, D), V is + A.
'$std_apply'(X + Y, V, D) :- !, '$std_args'([X, Y], [A, B], D), V is A + B.
'$std_apply'(X - Y, V, D) :- !, '$std_args'([X, Y], [A, B], D), V is A - B.
'$std_apply'(X * Y, V, D) :- !, '$std_args'([X, Y], [A, B], D), V is A * B.
'$std_apply'(X / Y, V, D) :- !, '$std_args'([X, Y], [A, B], D), V is A / B.
'$std_apply'(X // Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A // B.
'$std_apply'(X mod Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A mod B.
'$std_apply'(X rem Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A rem B.
'$std_apply'(X div Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A div B.
'$std_apply'(min(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is min(A, B).
'$std_apply'(max(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is max(A, B).
'$std_apply'(abs(X), V, D) :- !, '$std_eval'(X, A, D), V is abs(A).
'$std_apply'(sign(X), V, D) :- !, '$std_eval'(X, A, D), '$sign'(A, V).
'$std_apply'(X ^ Y, V, D) :- !, '$std_args'([X, Y], [A, B], D), '$power'(A, B, V).
'$std_apply'(X ** Y, V, D) :- !, '$std_args'([X, Y], [A, B], D), V is A ** B.
'$std_apply'(exp(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is exp(A, B).
'$std_apply'(X >> Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A >> B.
'$std_apply'(X << Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A << B.
'$std_apply'(X /\ Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A /\ B.
'$std_apply'(X \/ Y, V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is A \/ B.
'$std_apply'(xor(X, Y), V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is xor(A, B).
'$std_apply'('#'(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is '#'(A, B).
'$std_apply'(\ X, V, D) :- !, '$std_integers'([X], [A], D), V is \ A.
'$std_apply'(msb(X), V, D) :- !, '$std_integers'([X], [A], D), V is msb(A).
'$std_apply'(gcd(X, Y), V, D) :- !, '$std_integers'([X, Y], [A, B], D), V is gcd(A, B).
'$std_apply'(integer(X), V, D) :- !, '$std_eval'(X, A, D), V is integer(A).
'$std_apply'(float(X), V, D) :- !, '$std_eval'(X, A, D), V is float(A).
'$std_apply'(float_integer_part(X), V, D) :- !, '$std_eval'(X, A, D), V is float_integer_part(A).
'$std_apply'(float_fractional_part(X), V, D) :- !, '$std_eval'(X, A, D), V is float_fractional_part(A).
'$std_apply'(truncate(X), V, D) :- !, '$std_eval'(X, A, D), V is truncate(A).
'$std_apply'(floor(X), V, D) :- !, '$std_eval'(X, A, D), V is floor(A).
'$std_apply'(ceiling(X), V, D) :- !, '$std_eval'(X, A, D), V is ceiling(A).
'$std_apply'(round(X), V, D) :- !, '$std_eval'(X, A, D), V is round(A).
'$std_apply'(sqrt(X), V, D) :- !, '$std_eval'(X, A, D), V is sqrt(A).
'$std_apply'(sin(X), V, D) :- !, '$std_eval'(X, A, D), V is sin(A).
'$std_apply'(cos(X), V, D) :- !, '$std_eval'(X, A, D), V is cos(A).
'$std_apply'(tan(X), V, D) :- !, '$std_eval'(X, A, D), V is tan(A).
'$std_apply'(cot(X), V, D) :- !, '$std_eval'(X, A, D), V is cot(A).
'$std_apply'(asin(X), V, D) :- !, '$std_eval'(X, A, D), V is asin(A).
'$std_apply'(acos(X), V, D) :- !, '$std_eval'(X, A, D), V is acos(A).
'$std_apply'(atan(X), V, D) :- !, '$std_eval'(X, A, D), V is atan(A).
'$std_apply'(atan2(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is atan2(A, B).
'$std_apply'(acot(X), V, D) :- !, '$std_eval'(X, A, D), V is acot(A).
'$std_apply'(acot2(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is acot2(A, B).
'$std_apply'(sinh(X), V, D) :- !, '$std_eval'(X, A, D), V is sinh(A).
'$std_apply'(cosh(X), V, D) :- !, '$std_eval'(X, A, D), V is cosh(A).
'$std_apply'(tanh(X), V, D) :- !, '$std_eval'(X, A, D), V is tanh(A).
'$std_apply'(coth(X), V, D) :- !, '$std_eval'(X, A, D), V is coth(A).
'$std_apply'(asinh(X), V, D) :- !, '$std_eval'(X, A, D), V is asinh(A).
'$std_apply'(acosh(X), V, D) :- !, '$std_eval'(X, A, D), V is acosh(A).
'$std_apply'(atanh(X), V, D) :- !, '$std_eval'(X, A, D), V is atanh(A).
'$std_apply'(acoth(X), V, D) :- !, '$std_eval'(X, A, D), V is acoth(A).
'$std_apply'(log(X), V, D) :- !, '$std_eval'(X, A, D), V is log(A).
'$std_apply'(log(X, Y), V, D) :- !, '$std_args'([X, Y], [A, B], D), V is log(A, B).
'$std_apply'(exp(X), V, D) :- !, '$std_eval'(X, A, D), V is exp(A).
'$std_apply'(pi, V, _) :- !, V is pi.
'$std_apply'(e, V, _) :- !, V is e.
'$std_apply'(inf, V, _) :- !, V is inf.
'$std_apply'(nan, V, _) :- !, V is nan.
'$std_apply'('IF FUNCTION', V, _) :- !, V is 'IF FUNCTION'.
'$std_apply'('ARG FUNCTION'(N, T), V, _) :- !, V is 'ARG FUNCTION'(N, T).
'$std_apply'('COMPARE FUNCTION'(X, Y), V, _) :- !, V is 'COMPARE FUNCTION'(X, Y).
'$std_apply'([X], V, D) :- !, '$std_eval'(X, V, D).
'$std_apply'(E, _, _) :-
    '$not_evaluable'(E, Formal),
    '$bounded_term'(E, B),
    throw(error(Formal, context('$eval'(B), 1))).

% '$std_pole'(+F): F applied to numbers is defined, where the engine's
% function would give an infinity or NaN at a pole of it.
'$std_pole'(F) :- '$std_at_pole'(F), !,
    throw(error(evaluation_error(undefined), context('$eval'(F), 1))).
'$std_pole'(_).

'$std_at_pole'(log(X)) :- X =:= 0.
'$std_at_pole'(log(B, X)) :- ( X =:= 0 ; B =:= 1 ).
'$std_at_pole'(atanh(X)) :- abs(X) =:= 1.
'$std_at_pole'(acoth(X)) :- abs(X) =:= 1.
'$std_at_pole'(cot(X)) :- X =:= 0.
'$std_at_pole'(coth(X)) :- X =:= 0.
'$std_at_pole'(atan2(Y, X)) :- Y =:= 0, X =:= 0.
'$std_at_pole'(acot2(Y, X)) :- Y =:= 0, X =:= 0.

% sign/1: an integer's is an integer, a float's a float (NaN's is NaN).
'$sign'(X, S) :- integer(X), !, ( X > 0 -> S = 1 ; X < 0 -> S = -1 ; S = 0 ).
'$sign'(X, S) :- ( X > 0 -> S = 1.0 ; X < 0 -> S = -1.0 ; X =:= 0 -> S = 0.0 ; S = X ).

% ^/2: integers give an integer, by repeated squaring; a negative exponent
% is an error unless the base is 1 or -1 (or 0, a division by zero). A
% result of more than 2^27 binary digits is refused before it is computed,
% as a left shift that large is.
% A float on either side gives the float power.
'$power'(X, Y, V) :- integer(X), integer(Y), !, '$int_power'(X, Y, V).
'$power'(X, Y, V) :- V is X ** Y.

'$int_power'(X, Y, V) :- Y >= 0, !,
    (   abs(X) > 1, msb(abs(X)) * Y > 1 << 27
    ->  throw(error(system_error('integer too large'), context('$eval'(X ^ Y), 1)))
    ;   '$int_power'(X, Y, 1, V)
    ).
'$int_power'(1, _, 1) :- !.
'$int_power'(-1, Y, V) :- !, ( Y /\ 1 =:= 0 -> V = 1 ; V = -1 ).
'$int_power'(0, Y, _) :- !,
    throw(error(evaluation_error(zero_divisor), context('$eval'(0 ^ Y), 1))).
'$int_power'(X, Y, _) :-
    throw(error(type_error(float, X), context('$eval'(X ^ Y), 1))).

'$int_power'(_, 0, P, P) :- !.
'$int_power'(X, Y, P0, P) :-
    (   Y /\ 1 =:= 1 -> P1 is P0 * X ; P1 = P0 ),
    Y1 is Y >> 1,
    (   Y1 =:= 0 -> P = P1 ; X1 is X * X, '$int_power'(X1, Y1, P1, P) ).
