% Every error code that the built-ins record, provoked, and the standard
% error term that '$cerror'/3 makes of it: case(Code, Goal, Formal). Codes
% that no goal of a program reaches are left out: those of the C
% interface's argument conversions, of the resource loader and of fatal
% errors.

main :-
    (   case(Code, G, Want), check(Code, G, Want), fail
    ;   deep_context
    ).

check(Code, G, Want) :-
    catch(( call(G) -> Got = succeeded ; Got = failed ), error(F, _), Got = F),
    write(Code), put(0' ),
    (   Got = Want -> write(ok) ; write(got(Got)) ),
    nl.

case(0, functor(_, _, 1), instantiation_error).
case(0, _ =.. [foo|_], instantiation_error).
case(0, _ is _ + 1, instantiation_error).
case(0, _ < 1, instantiation_error).
case(16'101, functor(_, foo(a), 1), type_error(atomic, foo(a))).
case(16'201, functor(_, 3, 1), type_error(atom, 3)).
case(16'201, _ =.. [5, a], type_error(atom, 5)).
case(16'201, _ =.. [foo(a), b], type_error(atom, foo(a))).
case(16'201, _ =.. [foo(a)], type_error(atomic, foo(a))).
case(16'301, '$unget'(a), type_error(integer, a)).
case(16'401, functor(_, foo, a), type_error(integer, a)).
case(16'401, _ is 'ARG FUNCTION'(a, f(x)), type_error(integer, a)).
case(16'103, functor(_, foo, 256), representation_error(max_arity)).
case(16'103, ( length(L, 256), _ =.. [foo|L] ), representation_error(max_arity)).
case(16'104, ( '$open'('/dev/null', read, 0, S), get0(S, _), get0(S, _) ),
     permission_error(input, past_end_of_stream, '$stream'(_))).
case(16'106, get0(user_output, _), permission_error(input, stream, user_output)).
case(16'202, '$unget'(300), representation_error(character_code)).
case(16'206, put(user_input, 0'a), permission_error(output, stream, user_input)).
case(16'302, _ is 1 // 0, evaluation_error(zero_divisor)).
case(16'302, _ is 1 mod 0, evaluation_error(zero_divisor)).
case(16'303, _ is integer(inf), evaluation_error(undefined)).
case(16'402, _ is msb(0), evaluation_error(undefined)).
case(16'403, _ is 1 << (1 << 40), evaluation_error(int_overflow)).
case(16'502, functor(_, foo, -1), domain_error(not_less_than_zero, -1)).
case(16'602, _ is foo + 1, type_error(evaluable, foo/0)).
case(16'602, _ is [1, 2], type_error(evaluable, '.'/2)).
case(16'602, 1 =:= a, type_error(evaluable, a/0)).
case(16'702, _ =.. [foo|bar], type_error(list, [foo|bar])).
case(16'702, _ =.. a, type_error(list, a)).
case(16'702, _ =.. [], domain_error(non_empty_list, [])).
case(16'802, get_mutable(_, foo), type_error(mutable, foo)).
case(16'902, put(foo, 0'a), existence_error(stream, foo)).
case(16'902, put(3, 0'a), domain_error(stream_or_alias, 3)).
case(16'902, put(_, 0'a), instantiation_error).
case(16'e02, _ is asin(2), evaluation_error(undefined)).
case(16'f02, _ is acoth(0.5), evaluation_error(undefined)).
case(16'1002, _ is acosh(0.5), evaluation_error(undefined)).
case(16'1102, _ is log(0, 8), evaluation_error(undefined)).
case(16'1202, _ is sqrt(-1), evaluation_error(undefined)).

% An error in an expression of a million levels, compiled and at run
% time: the context is cut off where it would be deep.
deep_context :-
    deep(1000000, E),
    catch(_ is E, error(F, context(G, _)), true),
    write(F), nl,
    bounded(G),
    Goal = (_ is E),
    catch(call(Goal), error(F2, context(G2, _)), true),
    write(F2), nl,
    bounded(G2).

bounded(G) :-
    depth(G, 0, D),
    (   D < 300 -> write(bounded) ; write(unbounded(D)) ), nl.

deep(0, foo) :- !.
deep(N, 1 + E) :- N1 is N - 1, deep(N1, E).

depth(T, D0, D) :- compound(T), !, D1 is D0 + 1, T =.. [_|As], depth_args(As, D1, D1, D).
depth(_, D, D).
depth_args([], _, D, D).
depth_args([A|As], D0, M0, M) :- depth(A, D0, M1), M2 is max(M0, M1), depth_args(As, D0, M2, M).
