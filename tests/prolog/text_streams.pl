% Output captured as text and terms read from text: with_output_to/2,
% format/3 to a sink, term_to_atom/2, read_term_from_atom/3, and
% writeln/1,2 on the way.

main :-
    with_output_to(atom(A), ( write(hello), write(' '), writeq('W') )), writeq(A), nl,
    with_output_to(codes(C), write(ab)), writeq(C), nl,
    with_output_to(chars(Ch), write(ab)), writeq(Ch), nl,
    with_output_to(atom(E), true), writeq(E), nl,
    ( with_output_to(atom(_), fail) -> write(succeeded) ; write(failed) ), nl,
    catch(with_output_to(atom(_), throw(oops)), B, ( write(caught(B)), nl )),
    write(output_restored), nl,
    with_output_to(atom(N), ( member(X, [1, 2]), write(X) )), writeq(N-X), nl,
    with_output_to(atom(O), with_output_to(atom(I), write(in))), writeq(O-I), nl,
    catch(with_output_to(string(_), true), E1, ( print_error(E1) )),
    catch(with_output_to(_, true), E2, ( print_error(E2) )),
    format(atom(F), "~w-~a~n", [x, y]), writeq(F), nl,
    format(codes(FC), "~d", [42]), writeq(FC), nl,
    format(chars(FCh), "~a", [ok]), writeq(FCh), nl,
    term_to_atom(f('A b', [1, 2], - 3, -3, 1 - -1), T1), writeq(T1), nl,
    term_to_atom(T2, 'foo(X, Y, X)'), T2 = foo(P, Q, R), ( P == R, P \== Q -> write(shared) ; write(wrong) ), nl,
    term_to_atom(T3, 'a + b * c % comment'), writeq(T3), nl,
    term_to_atom(T4, 'x.'), writeq(T4), nl,
    catch(term_to_atom(_, 'f('), E3, ( E3 = error(syntax_error(_), _) -> write(syntax_error), nl ; print_error(E3) )),
    catch(term_to_atom(_, _), E4, print_error(E4)),
    read_term_from_atom('g(V, W)', T5, [variable_names(Vs)]), show(T5-Vs),
    writeln(done('A')),
    writeln(user_output, end).

print_error(error(F, _)) :- show(F).

show(T) :- \+ \+ ( numbervars(T, 0, _), writeq(T), nl ).
