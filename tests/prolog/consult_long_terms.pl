% Clauses whose terms push more than a call's heap margin: a first
% argument of a long list (the run of unify instructions before the
% clause's heap check), a structure around one, the list elsewhere in the
% head and in a body goal. Each loads, and calling it builds or matches
% the whole term. Lists of structures too: each element waits in a
% register while the list is matched or built, so they need registers
% reused along the list.
main :-
    File = 'fixtures/consult/long_terms_scratch.pl',
    open(File, write, S),
    upto(40000, L),
    upto(2000, L2000),
    structs(L2000, LS),
    forall(member(C, [first(L), wrapped(f(L, end)), second(x, L), (built(X) :- X = L),
                      (called(N) :- length(L, N)),
                      first_s(LS), second_s(x, LS), (built_s(Y) :- Y = LS),
                      (called_s(Z, M) :- length([Z|LS], M))]),
           ( writeq(S, C), write(S, '.'), nl(S) )),
    close(S),
    consult(File),
    first(A), length(A, NA), last(A, LA),
    wrapped(f(B, E)), length(B, NB),
    second(x, C2), length(C2, NC),
    built(D), length(D, ND),
    called(NE),
    write([NA, LA, NB, E, NC, ND, NE]), nl,
    ( first(L) -> write(matched) ; write(not_matched) ), nl,
    upto(39999, Short),
    ( first(Short) -> write(matched) ; write(not_matched) ), nl,
    first_s(FS), second_s(x, SS), built_s(BS), called_s(z, NS),
    ( FS == LS, SS == LS, BS == LS -> write(same) ; write(differ) ), nl,
    write(NS), nl,
    ( first_s(LS) -> write(matched) ; write(not_matched) ), nl,
    upto(1999, Short2000), structs(Short2000, Short1), append(Short1, [f(2000, [0])], Other),
    ( second_s(x, Other) -> write(matched) ; write(not_matched) ), nl.

structs([], []).
structs([I|Is], [f(I, [I])|Fs]) :- structs(Is, Fs).

upto(N, L) :- upto(1, N, L).
upto(I, N, []) :- I > N, !.
upto(I, N, [I|L]) :- I1 is I + 1, upto(I1, N, L).
