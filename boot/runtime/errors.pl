% Error terms for the errors that built-ins record: '$cerror'/3 runs in
% place of the built-in that failed with an error, reads the recorded code
% and text and throws error(Formal, context(Goal, ArgNo)), Formal being
% the standard's error term for the code. The low byte of a code is its
% class, the rest its detail:
%
%   0        an argument unbound              instantiation_error
%   -1, 5    a fatal error, an unwinding that finds no catcher, a fault
%            with a message text               system_error(Message)
%   class 1  an argument of the wrong type: detail 1 atomic, 2 atom,
%            3 and 4 integer, 7 float, 8 bdd, 9 list, 10 pair
%                                              type_error(Type, Culprit);
%            detail 6, a variable needed       uninstantiation_error(Culprit)
%   class 2  detail 2 a character code out of range
%                                              representation_error(character_code)
%            3 a zero divisor                  evaluation_error(zero_divisor)
%            4 msb of a number below 1, 14-18 outside a float function's
%            domain                            evaluation_error(undefined)
%            5 a negative arity                domain_error(not_less_than_zero, A)
%            6 not a number                    type_error(evaluable, Name/Arity)
%            7 =.. without a list              type_error(list, L), or
%                                              domain_error(non_empty_list, [])
%            8 not a mutable term              type_error(mutable, Culprit)
%            9 not a stream                    existence_error(stream, S) for
%            an atom or a stream term, domain_error(stream_or_alias, S) else
%            19 a foreign declaration refused   domain_error(foreign_declaration, D)
%   class 3  detail 1 more than 255 arguments representation_error(max_arity)
%            3 an infinite or NaN float made an integer
%                                              evaluation_error(undefined)
%            4 a shift count beyond one digit  evaluation_error(int_overflow)
%            5 a count that is no small integer representation_error(max_integer),
%                                              or min_integer below zero
%            6 a float result too large        evaluation_error(float_overflow)
%   class 4  detail 1 reading past the end     permission_error(input, past_end_of_stream, S)
%            4 unloading a resource in use     permission_error(unload, foreign_resource, R)
%            5 a resource replacing a built-in permission_error(modify, static_procedure, P)
%   class 6  detail 1 not an input stream      permission_error(input, stream, S)
%            2 not an output stream            permission_error(output, stream, S)
%   class 7  detail 1 a built-in predicate that this system does not
%            provide yet                       existence_error(procedure, Name/Arity)
%   class 8  an area that the space cannot hold: detail 1 live data
%                                              resource_error(memory),
%            2 the local stack                 resource_error(local_stack),
%            3 the trail                       resource_error(trail_stack),
%            4 the choicepoints                resource_error(choice_stack),
%            5 the atom table                  resource_error(atoms)
%
% Any other code gives system_error(Code, Message, Culprit). An unbound
% culprit where a term was needed is an instantiation error. The goal in
% the context is a bounded copy: deep arguments (an arithmetic expression
% of a million levels) are cut off, so that the ball stays small.

'$cerror'(Goal, ArgNo, Culprit) :-
    '$cerror_data'(Code, Message),
    '$cerror'(Code, Message, Goal, ArgNo, Culprit).

% Memory runs out wherever the program happens to allocate: the error
% names no goal.
'$cerror'(Code, _, _, _, _) :-
    Code /\ 255 =:= 8,
    Detail is Code >> 8,
    '$cerror_resource'(Detail, Resource),
    !,
    throw(error(resource_error(Resource), _)).
'$cerror'(Code, Message, Goal, ArgNo, Culprit) :-
    '$error_formal'(Code, Message, Goal, Culprit, Formal),
    '$bounded_term'(Goal, Bounded),
    throw(error(Formal, context(Bounded, ArgNo))).

'$cerror_resource'(1, memory).
'$cerror_resource'(2, local_stack).
'$cerror_resource'(3, trail_stack).
'$cerror_resource'(4, choice_stack).
'$cerror_resource'(5, atoms).

'$error_formal'(0, _, _, _, instantiation_error) :- !.
'$error_formal'(5, Message, _, _, system_error(Message)) :- !.
'$error_formal'(-1, Message, _, _, system_error(Message)) :- !.
'$error_formal'(Code, _, Goal, Culprit, Formal) :-
    Class is Code /\ 255,
    Detail is Code >> 8,
    '$class_formal'(Class, Detail, Goal, Culprit, Formal0),
    !,
    Formal = Formal0.
'$error_formal'(Code, Message, _, Culprit, system_error(Code, Message, Culprit)).

'$class_formal'(1, 2, _ =.. L, _, type_error(atomic, H)) :-
    nonvar(L), L = [H|T], T == [], compound(H).
'$class_formal'(1, 6, _, Culprit, uninstantiation_error(Culprit)).
'$class_formal'(1, Detail, _, Culprit, type_error(Type, Culprit)) :- '$error_type'(Detail, Type).
'$class_formal'(2, 2, _, _, representation_error(character_code)).
'$class_formal'(2, 3, _, _, evaluation_error(zero_divisor)).
'$class_formal'(2, 4, _, _, evaluation_error(undefined)).
'$class_formal'(2, 5, _, Culprit, domain_error(not_less_than_zero, Culprit)).
'$class_formal'(2, 6, _, Culprit, Formal) :- '$not_evaluable'(Culprit, Formal).
'$class_formal'(2, 7, _ =.. L, _, Formal) :- '$not_a_list'(L, Formal).
'$class_formal'(2, 8, _, Culprit, type_error(mutable, Culprit)).
'$class_formal'(2, 9, _, Culprit, Formal) :- '$not_a_stream'(Culprit, Formal).
'$class_formal'(2, Detail, _, _, evaluation_error(undefined)) :- Detail >= 14, Detail =< 18.
'$class_formal'(2, 19, _, Culprit, domain_error(foreign_declaration, Culprit)).
'$class_formal'(3, 1, _, _, representation_error(max_arity)).
'$class_formal'(3, 3, _, _, evaluation_error(undefined)).
'$class_formal'(3, 4, _, _, evaluation_error(int_overflow)).
'$class_formal'(3, 6, _, _, evaluation_error(float_overflow)).
'$class_formal'(3, 5, _, Culprit, representation_error(R)) :-
    (   Culprit > 0 -> R = max_integer ; R = min_integer ).
'$class_formal'(4, 1, Goal, Culprit, permission_error(input, past_end_of_stream, S)) :-
    '$read_stream'(Goal, Culprit, S).
'$class_formal'(4, 4, _, Culprit, permission_error(unload, foreign_resource, Culprit)).
'$class_formal'(4, 5, _, Culprit, permission_error(modify, static_procedure, Culprit)).
'$class_formal'(6, 1, _, Culprit, permission_error(input, stream, Culprit)).
'$class_formal'(6, 2, _, Culprit, permission_error(output, stream, Culprit)).
'$class_formal'(7, 1, Goal, _, existence_error(procedure, Name/Arity)) :- functor(Goal, Name, Arity).

'$error_type'(1, atomic).
'$error_type'(2, atom).
'$error_type'(3, integer).
'$error_type'(4, integer).
'$error_type'(7, float).
'$error_type'(8, bdd).
'$error_type'(9, list).
'$error_type'(10, pair).

'$not_evaluable'(T, instantiation_error) :- var(T), !.
'$not_evaluable'(T, type_error(evaluable, N/A)) :- callable(T), !, functor(T, N, A).
'$not_evaluable'(T, type_error(evaluable, T)).

'$not_a_list'(L, instantiation_error) :- var(L), !.
'$not_a_list'([], domain_error(non_empty_list, [])) :- !.
'$not_a_list'(L, type_error(list, L)).

'$not_a_stream'(S, instantiation_error) :- var(S), !.
'$not_a_stream'(S, existence_error(stream, S)) :- atom(S), !.
'$not_a_stream'(S, existence_error(stream, S)) :- S = '$stream'(_), !.
'$not_a_stream'(S, domain_error(stream_or_alias, S)).

% A read past the end records no stream: it is the goal's stream
% argument, or the current input for a goal without one.
'$read_stream'(Goal, Culprit, S) :-
    (   Culprit \== 0 -> S = Culprit
    ;   Goal =.. [_, S, _|_] -> true
    ;   '$input'(S, S)
    ).

% A copy of T that shares its variables and keeps at most 256 compound
% terms, depth first; the terms beyond are the atom '...'.
'$bounded_term'(T, B) :- '$bounded_term'(T, B, 256, _).

'$bounded_term'(T, T, N, N) :- var(T), !.
'$bounded_term'(T, T, N, N) :- atomic(T), !.
'$bounded_term'(_, '...', N, N) :- N =< 0, !.
'$bounded_term'(T, B, N0, N) :-
    N1 is N0 - 1,
    T =.. [F|As],
    '$bounded_args'(As, Bs, N1, N),
    B =.. [F|Bs].

'$bounded_args'([], [], N, N).
'$bounded_args'([A|As], [B|Bs], N0, N) :-
    '$bounded_term'(A, B, N0, N1),
    '$bounded_args'(As, Bs, N1, N).
