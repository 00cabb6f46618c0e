% Writing while the space is full: a term nested a million deep (which the
% Prolog writer recurses over) and a list of a million elements (which the
% native writer checks with a work stack as deep as the term, not as long
% as the list). The deep term fills the local stack, a resource error the
% program catches, and the same again; the long list needs no room. Once
% the space has room again every write works.
main :-
    nest(1000000, Deep),
    numlist(1, 1000000, Long),
    fill_space(Refs),
    open('/dev/null', write, S),
    forall(writing(Name), exhaust(Name, S, Deep, Long)),
    forall(writing(Name), exhaust(Name, S, Deep, Long)),
    erase_all(Refs),
    forall(writing(Name), exhaust(Name, S, Deep, Long)),
    close(S),
    write(after), nl.

exhaust(Name, S, Deep, Long) :-
    catch(( writing(Name, S, Deep, Long) -> Result = true ; Result = false ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

writing(deep). writing(long). writing(deep_q). writing(long_q). writing(format).
writing(deep, S, T, _) :- write(S, T).
writing(long, S, _, L) :- write(S, L).
writing(deep_q, S, T, _) :- writeq(S, T).
writing(long_q, S, _, L) :- print(S, L).
writing(format, S, T, L) :- format(S, "~q ~w", [L, T]).

nest(0, a) :- !.
nest(N, f(T)) :- N1 is N - 1, nest(N1, T).
