% Error terms for the errors that built-ins record: '$cerror'/3 runs in
% place of the built-in that failed with an error, reads the recorded code
% and text and throws error(Formal, context(Goal, ArgNo)). The low byte of
% a code is its class, the rest its detail.

'$cerror'(Goal, ArgNo, Culprit) :-
    '$cerror_data'(Code, Message),
    '$error_formal'(Code, Message, Culprit, Formal),
    throw(error(Formal, context(Goal, ArgNo))).

'$error_formal'(0, _, _, instantiation_error) :- !.
'$error_formal'(5, Message, _, system_error(Message)) :- !.
'$error_formal'(-1, Message, _, system_error(Message)) :- !.
'$error_formal'(Code, _, Culprit, Formal) :-
    Class is Code /\ 255,
    Detail is Code >> 8,
    '$class_formal'(Class, Detail, Culprit, Formal0),
    !,
    Formal = Formal0.
'$error_formal'(Code, Message, Culprit, system_error(Code, Message, Culprit)).

% Class 1: an argument of the wrong type.
'$class_formal'(1, Detail, Culprit, type_error(Type, Culprit)) :- '$error_type'(Detail, Type).
% Class 2: a value outside its domain, or an arithmetic evaluation fault.
'$class_formal'(2, 2, Culprit, representation_error(character_code, Culprit)).
'$class_formal'(2, 3, _, evaluation_error(zero_divisor)).
'$class_formal'(2, 4, _, evaluation_error(undefined)).
'$class_formal'(2, 6, Culprit, type_error(evaluable, Indicator)) :- '$evaluable_indicator'(Culprit, Indicator).
'$class_formal'(2, 9, Culprit, existence_error(stream, Culprit)).
'$class_formal'(2, Detail, _, evaluation_error(undefined)) :- Detail >= 14, Detail =< 18.
% Class 3: a number that cannot be represented.
'$class_formal'(3, 3, _, evaluation_error(undefined)).
'$class_formal'(3, 4, Culprit, representation_error(shift_count, Culprit)).
% Class 4: an operation that is not permitted.
'$class_formal'(4, 1, Culprit, permission_error(input, past_end_of_stream, Culprit)).
'$class_formal'(4, 4, Culprit, permission_error(unload, foreign_resource, Culprit)).
% Class 6: a stream of the wrong direction.
'$class_formal'(6, 1, Culprit, permission_error(input, stream, Culprit)).
'$class_formal'(6, 2, Culprit, permission_error(output, stream, Culprit)).

'$error_type'(1, callable).
'$error_type'(2, atom).
'$error_type'(3, integer).
'$error_type'(4, integer).
'$error_type'(5, float).
'$error_type'(6, variable).
'$error_type'(7, float).

'$evaluable_indicator'(T, N/A) :- callable(T), !, functor(T, N, A).
'$evaluable_indicator'(T, T).
