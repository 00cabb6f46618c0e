% Standard input whose end was given once gives it again to every reader
% (its eof_action is reset), as a pipe's end does in the other common
% systems; a file opened with the default eof_action(error) still refuses
% a read past its end.
main :-
    read(T1), writeq(T1), nl,
    forall(member(G-X, [read(X)-X, read_term(X, [])-X, get_char(X)-X, peek_char(X)-X,
                        get_code(X)-X, read(user_input, X)-X, read(X)-X]),
           ( call(G), writeq(X), nl )),
    File = 'read_past_end.tmp',
    open(File, write, W), write(W, a), close(W),
    open(File, read, S),
    get_char(S, A), get_char(S, B), writeq(A/B), nl,
    catch(get_char(S, C), error(permission_error(Act, Type, _), _), C = Act/Type), writeq(C), nl,
    close(S).
