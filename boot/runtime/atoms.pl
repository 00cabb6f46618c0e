% Atom and number text built-ins over '$atom_chars'/2 and '$number_chars'/2,
% which convert between atoms or numbers and code lists.
%
% An atom's text is bytes, so a character is a one-byte atom and a code is
% 1..255: the engine's atoms cannot hold the byte 0. Number text follows
% the syntax of a number token: optional layout, an optional minus sign,
% then a decimal integer or float, 0'c, 0x, 0o or 0b; anything else is a
% syntax error.

% The first clause of each built-in here takes its common modes in one
% native call ('$text_...', builtins/text_builtins.cpp); the native fails
% for anything else, and the clauses after it decide: the errors and the
% rare modes.

atom_codes(A, L) :- '$text_atom_list'(A, L, codes), !.
atom_codes(A, L) :- atom(A), !, '$atom_chars'(A, L0), L = L0.
atom_codes(A, _) :- nonvar(A), !,
    throw(error(type_error(atom, A), context(atom_codes/2, 1))).
atom_codes(A, L) :-
    '$text_list_codes'(L, codes, atom_codes/2, Cs),
    '$atom_from_codes'(A, Cs, atom_codes/2).

atom_chars(A, L) :- '$text_atom_list'(A, L, chars), !.
atom_chars(A, L) :- atom(A), !,
    '$atom_chars'(A, Cs),
    '$codes_chars'(Cs, L0),
    L = L0.
atom_chars(A, _) :- nonvar(A), !,
    throw(error(type_error(atom, A), context(atom_chars/2, 1))).
atom_chars(A, L) :-
    '$text_list_codes'(L, chars, atom_chars/2, Cs),
    '$atom_from_codes'(A, Cs, atom_chars/2).

char_code(C, Code) :- '$text_char_code'(C, Code), !.
char_code(C, Code) :- atom(C), !,
    '$char_of'(C, X, char_code/2, 1),
    (   var(Code) -> true ; '$code_char'(Code, _, char_code/2, 2) ),
    Code = X.
char_code(C, _) :- nonvar(C), !,
    throw(error(type_error(character, C), context(char_code/2, 1))).
char_code(_, Code) :- var(Code), !,
    throw(error(instantiation_error, context(char_code/2, 2))).
char_code(C, Code) :-
    '$code_char'(Code, C, char_code/2, 2).

% name/2: the text of an atom or a number; from text, the number it reads
% as, else the atom.
name(X, L) :- atomic(X), !,
    (   number(X) -> number_codes(X, L0) ; atom_codes(X, L0) ),
    L = L0.
name(X, _) :- nonvar(X), !,
    throw(error(type_error(atomic, X), context(name/2, 1))).
name(X, L) :-
    '$text_list_codes'(L, codes, name/2, Cs),
    (   catch(number_codes(N, Cs), error(syntax_error(_), _), fail) -> X = N
    ;   '$atom_from_codes'(X, Cs, name/2)
    ).

% char_conversion/2 keeps the table of conversions in the blackboard of
% module '$char_conversion'; a character converted to itself has no entry.
char_conversion(In, Out) :-
    '$conversion_char'(In, 1),
    '$conversion_char'(Out, 2),
    (   In == Out -> ( '$bb_delete'('$char_conversion', In, _) -> true ; true )
    ;   '$bb_put'('$char_conversion', In, Out)
    ).

current_char_conversion(In, Out) :-
    '$may_be_conversion_char'(In, 1),
    '$may_be_conversion_char'(Out, 2),
    (   atom(In) -> '$bb_get'('$char_conversion', In, Out)
    ;   between(1, 255, C),
        char_code(In, C),
        '$bb_get'('$char_conversion', In, Out)
    ).

'$conversion_char'(C, Arg) :- var(C), !,
    throw(error(instantiation_error, context(char_conversion/2, Arg))).
'$conversion_char'(C, Arg) :- '$one_char'(C, char_conversion/2, Arg).

'$may_be_conversion_char'(C, _) :- var(C), !.
'$may_be_conversion_char'(C, Arg) :- '$one_char'(C, current_char_conversion/2, Arg).

'$one_char'(C, _, _) :- atom(C), atom_length(C, 1), !.
'$one_char'(C, PI, Arg) :-
    throw(error(representation_error(character), context(PI, Arg))).

atom_length(A, N) :- '$text_atom_length'(A, N, N0), !, N = N0.
atom_length(A, _) :- var(A), !,
    throw(error(instantiation_error, context(atom_length/2, 1))).
atom_length(A, _) :- \+ atom(A), !,
    throw(error(type_error(atom, A), context(atom_length/2, 1))).
atom_length(A, N) :-
    '$may_be_natural'(N, atom_length/2, 2),
    '$atom_chars'(A, Cs),
    length(Cs, N).

atom_concat(A1, A2, A3) :- '$text_concat'(A1, A2, A3), !.
atom_concat(A1, A2, A3) :-
    '$may_be_atom'(A1, atom_concat/3, 1),
    '$may_be_atom'(A2, atom_concat/3, 2),
    '$may_be_atom'(A3, atom_concat/3, 3),
    '$atom_concat'(A1, A2, A3).

'$atom_concat'(A1, A2, A3) :- atom(A1), atom(A2), !,
    '$atom_chars'(A1, C1),
    '$atom_chars'(A2, C2),
    append(C1, C2, C3),
    '$atom_from_codes'(A, C3, atom_concat/3),
    A3 = A.
'$atom_concat'(A1, A2, A3) :- var(A3), !,
    '$atom_concat_unbound'(A1, A2).
'$atom_concat'(A1, A2, A3) :-
    '$atom_chars'(A3, C3),
    '$atom_concat_split'(A1, A2, C3, C1, C2),
    '$atom_chars'(A1, C1),
    '$atom_chars'(A2, C2).

'$atom_concat_unbound'(A1, _) :- var(A1), !,
    throw(error(instantiation_error, context(atom_concat/3, 1))).
'$atom_concat_unbound'(_, _) :-
    throw(error(instantiation_error, context(atom_concat/3, 2))).

% The codes C3 split into C1 and C2: once when a part is given, its length
% fixing the other's; else every split, the last without a choicepoint.
'$atom_concat_split'(A1, _, C3, C1, C2) :- atom(A1), !,
    '$atom_chars'(A1, C1),
    append(C1, C2, C3).
'$atom_concat_split'(_, A2, C3, C1, C2) :- atom(A2), !,
    '$atom_chars'(A2, C2),
    length(C3, N3),
    length(C2, N2),
    K is N3 - N2,
    K >= 0,
    length(C1, K),
    append(C1, C2, C3).
'$atom_concat_split'(_, _, C3, C1, C2) :- '$atom_concat_splits'(C3, C1, C2).

'$atom_concat_splits'(C3, [], C3).
'$atom_concat_splits'([C|C3], [C|C1], C2) :- '$atom_concat_splits'(C3, C1, C2).

sub_atom(Atom, B, L, A, Sub) :- '$text_sub_atom'(Atom, B, L, A, Sub, T), !,
    '$text_sub_answer'(T, Atom, B, L, A, Sub).
sub_atom(Atom, _, _, _, _) :- var(Atom), !,
    throw(error(instantiation_error, context(sub_atom/5, 1))).
sub_atom(Atom, _, _, _, _) :- \+ atom(Atom), !,
    throw(error(type_error(atom, Atom), context(sub_atom/5, 1))).
sub_atom(Atom, B, L, A, Sub) :-
    '$may_be_natural'(B, sub_atom/5, 2),
    '$may_be_natural'(L, sub_atom/5, 3),
    '$may_be_natural'(A, sub_atom/5, 4),
    '$may_be_atom'(Sub, sub_atom/5, 5),
    '$atom_chars'(Atom, Cs),
    length(Cs, N),
    '$sub_atom'(Sub, Cs, N, B, L, A).

% The answers of sub_atom/5 when '$text_sub_atom' found the arguments
% right but has more than one answer to give (T = each): the starts of the
% atom Sub in Atom, or every start and length from the smallest.
'$text_sub_answer'(true, _, _, _, _, _).
'$text_sub_answer'(each, Atom, B, L, A, Sub) :- '$text_sub_each'(Sub, Atom, B, L, A).

'$text_sub_each'(Sub, Atom, B, L, A) :- atom(Sub), !,
    atom_length(Atom, N),
    atom_length(Sub, L),
    '$text_occurrence'(Atom, Sub, 0, B),
    A is N - B - L.
'$text_sub_each'(Sub, Atom, B, L, A) :- '$text_sub_pairs'(Atom, B, L, A, Sub).

'$text_occurrence'(Atom, Sub, From, B) :-
    '$text_find'(Atom, Sub, From, B0),
    (   B = B0
    ;   From1 is B0 + 1,
        '$text_occurrence'(Atom, Sub, From1, B)
    ).

'$sub_atom'(Sub, Cs, N, B, L, A) :- atom(Sub), !,
    '$atom_chars'(Sub, SubCs),
    length(SubCs, L),
    Last is N - L,
    '$sub_start'(B, A, L, N, Last),
    '$skip_codes'(B, Cs, Rest),
    append(SubCs, _, Rest),
    A is Last - B.
'$sub_atom'(Sub, Cs, N, B, L, A) :-
    '$sub_start'(B, A, L, N, N),
    '$skip_codes'(B, Cs, Rest),
    Room is N - B,
    '$sub_length'(L, A, Room),
    A is Room - L,
    '$take_codes'(L, Rest, SubCs),
    '$atom_chars'(Sub, SubCs).

% The start B, from B itself, from L and A, or every start up to Last.
'$sub_start'(B, _, _, _, Last) :- integer(B), !, B =< Last.
'$sub_start'(B, A, L, N, _) :- integer(A), integer(L), !, B is N - L - A, B >= 0.
'$sub_start'(B, _, _, _, Last) :- '$between'(0, Last, B).

'$sub_length'(L, _, Room) :- integer(L), !, L =< Room.
'$sub_length'(L, A, Room) :- integer(A), !, L is Room - A, L >= 0.
'$sub_length'(L, _, Room) :- '$between'(0, Room, L).

'$skip_codes'(0, Cs, Cs) :- !.
'$skip_codes'(N, [_|Cs], Rest) :- N1 is N - 1, '$skip_codes'(N1, Cs, Rest).

'$take_codes'(0, _, []) :- !.
'$take_codes'(N, [C|Cs], [C|Ts]) :- N1 is N - 1, '$take_codes'(N1, Cs, Ts).

% --- Numbers -----------------------------------------------------------------

number_codes(N, L) :- '$text_number_list'(N, L, codes), !.
number_codes(N, L) :- '$number_text'(N, L, codes, number_codes/2).

number_chars(N, L) :- '$text_number_list'(N, L, chars), !.
number_chars(N, L) :- '$number_text'(N, L, chars, number_chars/2).

% A ground list is read, also when N is bound; otherwise N is written.
'$number_text'(N, L, Kind, Pred) :- var(N), !,
    '$text_list_codes'(L, Kind, Pred, Cs),
    '$number_from_codes'(Cs, N, Pred).
'$number_text'(N, _, _, Pred) :- \+ number(N), !,
    throw(error(type_error(number, N), context(Pred, 1))).
'$number_text'(N, L, Kind, Pred) :- '$ground_text'(L), !,
    '$text_list_codes'(L, Kind, Pred, Cs),
    '$number_from_codes'(Cs, N, Pred).
'$number_text'(N, L, Kind, Pred) :-
    '$must_be_partial_list'(L, Pred, 2),
    '$number_chars'(N, Cs),
    '$codes_as'(Kind, Cs, L0),
    L = L0.

'$codes_as'(codes, Cs, Cs).
'$codes_as'(chars, Cs, L) :- '$codes_chars'(Cs, L).

atom_number(A, N) :- '$text_atom_number'(A, N), !.
atom_number(A, N) :- atom(A), !,
    '$atom_chars'(A, Cs),
    '$parse_number'(Cs, N0),
    N = N0.
atom_number(A, _) :- nonvar(A), !,
    throw(error(type_error(atom, A), context(atom_number/2, 1))).
atom_number(_, N) :- var(N), !,
    throw(error(instantiation_error, context(atom_number/2, 2))).
atom_number(A, N) :- number(N), !,
    '$number_chars'(N, Cs),
    '$atom_chars'(A, Cs).
atom_number(_, N) :-
    throw(error(type_error(number, N), context(atom_number/2, 2))).

'$number_from_codes'(Cs, N, _) :- '$parse_number'(Cs, N0), !, N = N0.
'$number_from_codes'(_, _, Pred) :-
    throw(error(syntax_error(illegal_number), context(Pred, 2))).

% '$parse_number'(Codes, N): the codes are a number token after layout.
'$parse_number'(Cs, N) :-
    '$skip_layout'(Cs, Cs1),
    '$parse_signed'(Cs1, N).

'$skip_layout'([C|Cs], Rest) :- C =< 32, !, '$skip_layout'(Cs, Rest).
'$skip_layout'(Cs, Cs).

'$parse_signed'([0'-, D|Cs], N) :- D >= 0'0, D =< 0'9, !,
    '$parse_unsigned'([D|Cs], N0),
    N is -N0.
'$parse_signed'(Cs, N) :- '$special_float'(Cs), !, '$number_chars'(N, Cs).
'$parse_signed'([D|Cs], N) :- D >= 0'0, D =< 0'9, '$parse_unsigned'([D|Cs], N).

% The float texts of infinities and NaNs that the writer gives.
'$special_float'("+inf").
'$special_float'("-inf").
'$special_float'("+nan").
'$special_float'("-nan").

'$parse_unsigned'([0'0, 39|Cs], N) :- !, '$quoted_code'(Cs, N).
'$parse_unsigned'([0'0, R, D|Cs], N) :- '$radix_prefix'(R, Radix), '$digit'(D, Radix, V), !,
    '$radix_digits'(Cs, Radix, V, N).
'$parse_unsigned'(Cs, N) :- '$decimal_text'(Cs), '$number_chars'(N, Cs).

'$radix_prefix'(0'x, 16).
'$radix_prefix'(0'o, 8).
'$radix_prefix'(0'b, 2).

'$radix_digits'([], _, N, N).
'$radix_digits'([D|Ds], Radix, N0, N) :-
    '$digit'(D, Radix, V),
    N1 is N0 * Radix + V,
    '$radix_digits'(Ds, Radix, N1, N).

'$digit'(D, Radix, V) :- D >= 0'0, D =< 0'9, !, V is D - 0'0, V < Radix.
'$digit'(D, 16, V) :- D >= 0'a, D =< 0'f, !, V is D - 0'a + 10.
'$digit'(D, 16, V) :- D >= 0'A, D =< 0'F, V is D - 0'A + 10.

% Digits, then optionally a fraction and an exponent: the engine's own
% reading of number text, which also takes texts with no digit after an
% exponent's sign away.
'$decimal_text'(Cs) :- '$all_number_chars'(Cs).

'$all_number_chars'([]).
'$all_number_chars'([C|Cs]) :- '$number_char'(C), '$all_number_chars'(Cs).

'$number_char'(C) :- C >= 0'0, C =< 0'9, !.
'$number_char'(0'.).
'$number_char'(0'e).
'$number_char'(0'E).
'$number_char'(0'+).
'$number_char'(0'-).

% The character after 0': a doubled quote, an escape or one character
% (39 is the quote, 92 the backslash).
'$quoted_code'([39, 39], 39) :- !.
'$quoted_code'([92|Cs], N) :- !, '$escape_code'(Cs, N).
'$quoted_code'([C], C) :- C =\= 39.

'$escape_code'([C], N) :- '$escape_letter'(C, N), !.
'$escape_code'([0'x|Cs], N) :- !, append(Hs, [92], Cs), Hs \== [], '$radix_digits'(Hs, 16, 0, N).
'$escape_code'(Cs, N) :- append(Os, [92], Cs), Os \== [], '$radix_digits'(Os, 8, 0, N).

'$escape_letter'(0'a, 7).
'$escape_letter'(0'b, 8).
'$escape_letter'(0't, 9).
'$escape_letter'(0'n, 10).
'$escape_letter'(0'v, 11).
'$escape_letter'(0'f, 12).
'$escape_letter'(0'r, 13).
'$escape_letter'(0'e, 27).
'$escape_letter'(0'd, 127).
'$escape_letter'(92, 92).
'$escape_letter'(39, 39).
'$escape_letter'(34, 34).
'$escape_letter'(96, 96).

% --- atomic_list_concat/2,3 ----------------------------------------------

atomic_list_concat(L, A) :- '$text_join'(L, '', A0), !, A = A0.
atomic_list_concat(L, A) :-
    '$must_be_list'(L, atomic_list_concat/2, 1),
    '$atomics_codes'(L, [], atomic_list_concat/2, Cs),
    '$atom_from_codes'(A0, Cs, atomic_list_concat/2),
    A = A0.

% Splitting, the usual call with the list unbound, goes first.
atomic_list_concat(L, Sep, A) :- var(L), '$text_split'(L, Sep, A, L0), !, L = L0.
atomic_list_concat(L, Sep, A) :- '$text_join'(L, Sep, A0), !, A = A0.
atomic_list_concat(L, Sep, A) :-
    '$skip_list'(L, _, T), ( var(T) -> true ; T == [] ),
    '$text_split'(L, Sep, A, L0), !,
    L = L0.
atomic_list_concat(_, Sep, _) :- var(Sep), !,
    throw(error(instantiation_error, context(atomic_list_concat/3, 2))).
atomic_list_concat(_, Sep, _) :- \+ atom(Sep), !,
    throw(error(type_error(atom, Sep), context(atomic_list_concat/3, 2))).
atomic_list_concat(L, Sep, A) :- '$joinable'(L), !,
    '$atom_chars'(Sep, SepCs),
    '$atomics_codes'(L, SepCs, atomic_list_concat/3, Cs),
    '$atom_from_codes'(A0, Cs, atomic_list_concat/3),
    A = A0.
atomic_list_concat(L, _, _) :- '$skip_list'(L, _, T), nonvar(T), T \== [], !,
    throw(error(type_error(list, L), context(atomic_list_concat/3, 1))).
atomic_list_concat(_, _, A) :- var(A), !,
    throw(error(instantiation_error, context(atomic_list_concat/3, 3))).
atomic_list_concat(_, '', _) :- !,
    throw(error(domain_error(non_empty_atom, ''), context(atomic_list_concat/3, 2))).
atomic_list_concat(L, Sep, A) :-
    '$may_be_atom'(A, atomic_list_concat/3, 3),
    '$atom_chars'(Sep, SepCs),
    '$atom_chars'(A, Cs),
    '$split_codes'(Cs, SepCs, Parts),
    '$codes_atoms'(Parts, L0),
    L = L0.

% A proper list of atomic terms.
'$joinable'(L) :- is_list(L), '$all_atomic'(L).

'$all_atomic'([]).
'$all_atomic'([X|Xs]) :- atomic(X), '$all_atomic'(Xs).

% The texts of the list's elements with the separator between them.
'$atomics_codes'([], _, _, []).
'$atomics_codes'([X|Xs], Sep, Pred, Cs) :-
    '$atomic_codes'(X, Pred, Cs0),
    '$atomics_rest'(Xs, Sep, Pred, Cs1),
    append(Cs0, Cs1, Cs).

'$atomics_rest'([], _, _, []).
'$atomics_rest'([X|Xs], Sep, Pred, Cs) :-
    '$atomic_codes'(X, Pred, Cs0),
    '$atomics_rest'(Xs, Sep, Pred, Cs1),
    append(Cs0, Cs1, Cs2),
    append(Sep, Cs2, Cs).

'$atomic_codes'(X, Pred, _) :- var(X), !,
    throw(error(instantiation_error, context(Pred, 1))).
'$atomic_codes'(X, _, Cs) :- atom(X), !, '$atom_chars'(X, Cs).
'$atomic_codes'(X, _, Cs) :- number(X), !, '$number_chars'(X, Cs).
'$atomic_codes'(X, Pred, _) :-
    throw(error(type_error(atomic, X), context(Pred, 1))).

'$split_codes'(Cs, Sep, [Part|Parts]) :-
    '$split_at'(Cs, Sep, Part, Rest),
    '$split_rest'(Rest, Sep, Parts).

'$split_rest'(none, _, []).
'$split_rest'(rest(Cs), Sep, Parts) :- '$split_codes'(Cs, Sep, Parts).

% Part is the codes before the first separator; Rest is rest(After), or
% none when no separator follows.
'$split_at'(Cs, Sep, [], rest(After)) :- append(Sep, After, Cs), !.
'$split_at'([], _, [], none).
'$split_at'([C|Cs], Sep, [C|Part], Rest) :- '$split_at'(Cs, Sep, Part, Rest).

'$codes_atoms'([], []).
'$codes_atoms'([Cs|Css], [A|As]) :- '$atom_chars'(A, Cs), '$codes_atoms'(Css, As).

% --- Text lists ----------------------------------------------------------

% '$text_list_codes'(L, Kind, Pred, Codes): L is a list of codes or chars by
% Kind; Codes its codes.
'$text_list_codes'(L, _, Pred, _) :- var(L), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$text_list_codes'([], _, _, []) :- !.
'$text_list_codes'([X|Xs], Kind, Pred, [C|Cs]) :- !,
    '$text_element'(Kind, X, Pred, C),
    '$text_list_rest'(Xs, [X|Xs], Kind, Pred, Cs).
'$text_list_codes'(L, _, Pred, _) :-
    throw(error(type_error(list, L), context(Pred, 2))).

'$text_list_rest'(L, _, _, Pred, _) :- var(L), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$text_list_rest'([], _, _, _, []) :- !.
'$text_list_rest'([X|Xs], L, Kind, Pred, [C|Cs]) :- !,
    '$text_element'(Kind, X, Pred, C),
    '$text_list_rest'(Xs, L, Kind, Pred, Cs).
'$text_list_rest'(_, L, _, Pred, _) :-
    throw(error(type_error(list, L), context(Pred, 2))).

'$text_element'(_, X, Pred, _) :- var(X), !,
    throw(error(instantiation_error, context(Pred, 2))).
'$text_element'(codes, X, Pred, C) :- integer(X), !, '$code_char'(X, _, Pred, 2), C = X.
'$text_element'(codes, _, Pred, _) :-
    throw(error(representation_error(character_code), context(Pred, 2))).
'$text_element'(chars, X, Pred, C) :- '$char_of'(X, C, Pred, 2).

% A ground list: number_codes/2 and number_chars/2 then read it.
'$ground_text'(L) :- is_list(L), ground(L).

% '$char_of'(X, Code, Pred, Arg): X is a one-character atom.
'$char_of'(X, C, _, _) :- atom(X), '$atom_chars'(X, [C0]), !, C = C0.
'$char_of'(X, _, Pred, Arg) :-
    throw(error(type_error(character, X), context(Pred, Arg))).

% '$code_char'(Code, Char, Pred, Arg): Code is a character code.
'$code_char'(X, _, Pred, Arg) :- \+ integer(X), !,
    throw(error(type_error(integer, X), context(Pred, Arg))).
'$code_char'(X, C, _, _) :- X >= 1, X =< 255, !, '$atom_chars'(C, [X]).
'$code_char'(X, _, Pred, Arg) :-
    throw(error(representation_error(character_code), context(Pred, Arg))).

'$codes_chars'([], []).
'$codes_chars'([C|Cs], [X|Xs]) :- '$atom_chars'(X, [C]), '$codes_chars'(Cs, Xs).

'$atom_from_codes'(A, Cs, _) :- '$atom_chars'(A0, Cs), !, A = A0.
'$atom_from_codes'(_, _, Pred) :-
    throw(error(representation_error(max_atom_length), context(Pred, 0))).

'$may_be_atom'(X, _, _) :- var(X), !.
'$may_be_atom'(X, _, _) :- atom(X), !.
'$may_be_atom'(X, Pred, Arg) :-
    throw(error(type_error(atom, X), context(Pred, Arg))).
