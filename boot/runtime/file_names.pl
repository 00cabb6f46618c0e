% Parts of file names, taken from the text alone: file_base_name/2,
% file_directory_name/2 and file_name_extension/3. Slashes at the end of
% a name do not count, and a run of slashes counts as one; a name that is
% only slashes is the root.

file_base_name(P, B) :-
    '$fname_codes'(P, file_base_name/2, Cs),
    '$fname_split'(Cs, _, BCs),
    atom_codes(B0, BCs),
    B = B0.

file_directory_name(P, D) :-
    '$fname_codes'(P, file_directory_name/2, Cs),
    '$fname_split'(Cs, DCs, _),
    atom_codes(D0, DCs),
    D = D0.

'$fname_codes'(P, PI, _) :- var(P), !, throw(error(instantiation_error, context(PI, 1))).
'$fname_codes'(P, _, Cs) :- atom(P), !, atom_codes(P, Cs).
'$fname_codes'(P, PI, _) :- throw(error(type_error(atom, P), context(PI, 1))).

% '$fname_split'(Name, Directory, Base), all code lists.
'$fname_split'([], ".", []) :- !.
'$fname_split'(Cs, Dir, Base) :-
    reverse(Cs, R0),
    '$fname_drop_slashes'(R0, R),
    (   R == [] -> Dir = "/", Base = "/"
    ;   '$fname_upto_slash'(R, RBase, RDir),
        reverse(RBase, Base),
        '$fname_dir'(RDir, Dir)
    ).

'$fname_drop_slashes'([0'/|R0], R) :- !, '$fname_drop_slashes'(R0, R).
'$fname_drop_slashes'(R, R).

'$fname_upto_slash'([], [], none).
'$fname_upto_slash'([0'/|R], [], R) :- !.
'$fname_upto_slash'([C|R], [C|B], D) :- '$fname_upto_slash'(R, B, D).

'$fname_dir'(none, ".") :- !.
'$fname_dir'(R0, Dir) :-
    '$fname_drop_slashes'(R0, R),
    (   R == [] -> Dir = "/" ; reverse(R, Dir) ).

% file_name_extension(Base, Ext, Name): Ext is given with or without its
% dot. From Name: the text after the last dot of its last part; a given
% Ext must be that one. To Name: Base itself when it has that extension
% already or Ext is empty.
file_name_extension(B, E, N) :- nonvar(N), !,
    '$fname_codes'(N, file_name_extension/3, Cs),
    (   nonvar(E)
    ->  '$fname_ext_codes'(E, ECs),
        (   ECs == [] -> B = N
        ;   append(BCs, [0'.|ECs], Cs), atom_codes(B, BCs)
        )
    ;   reverse(Cs, R),
        (   '$fname_ext_split'(R, RE, RB)
        ->  reverse(RE, ECs), reverse(RB, BCs), atom_codes(E, ECs), atom_codes(B, BCs)
        ;   E = '', B = N
        )
    ).
file_name_extension(B, E, _) :- ( var(B) ; var(E) ), !,
    throw(error(instantiation_error, context(file_name_extension/3, 1))).
file_name_extension(B, E, N) :-
    '$fname_codes'(B, file_name_extension/3, BCs),
    '$fname_ext_codes'(E, ECs),
    (   ECs == [] -> N = B
    ;   append(_, [0'.|ECs], BCs) -> N = B
    ;   append(BCs, [0'.|ECs], NCs), atom_codes(N, NCs)
    ).

'$fname_ext_codes'(E, Cs) :-
    '$fname_codes'(E, file_name_extension/3, Cs0),
    (   Cs0 = [0'.|Cs1] -> Cs = Cs1 ; Cs = Cs0 ).

% The reversed text up to the last dot of the last part, and what is
% before the dot.
'$fname_ext_split'([0'.|RB], [], RB) :- !.
'$fname_ext_split'([C|R], [C|RE], RB) :- C =\= 0'/, '$fname_ext_split'(R, RE, RB).
