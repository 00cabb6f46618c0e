% Making atoms from text, where most of the atoms made exist already:
% sub_atom/5 enumerating the short sub-atoms of a text, and format/3
% writing a short text into an atom.
atom_text(sub_atom, N) :- sub_atoms(N).
atom_text(format, N) :- formats(N).

sub_atoms(0) :- !.
sub_atoms(N) :-
    (   sub_atom(abcdefghijklmnopqrstuvwxyz0123456789, _, L, _, S), L =< 3, atom(S), fail
    ;   true
    ),
    N1 is N - 1,
    sub_atoms(N1).

formats(0) :- !.
formats(N) :-
    K is N mod 1000,
    format(atom(_), '~w-~a-~d', [f(K), name, K]),
    N1 is N - 1,
    formats(N1).
