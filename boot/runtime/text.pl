% Case and character classes of text: upcase_atom/2, downcase_atom/2,
% char_type/2 and code_type/2. A character is a byte (the engine's atoms
% hold bytes), classed as ASCII: bytes above 127, the parts of UTF-8
% sequences, are in no class and keep their case.

% The first clauses take an atom, and a character or code of a named type,
% in one native call each (builtins/text_builtins.cpp); the clauses after
% them decide everything else.
upcase_atom(A, U) :- '$text_cased'(A, upper, U, U0), !, U = U0.
upcase_atom(A, U) :- '$text_case'(A, U, upper, upcase_atom/2).
downcase_atom(A, L) :- '$text_cased'(A, lower, L, L0), !, L = L0.
downcase_atom(A, L) :- '$text_case'(A, L, lower, downcase_atom/2).

'$text_case'(A, _, _, PI) :- var(A), !, throw(error(instantiation_error, context(PI, 1))).
'$text_case'(A, R, Case, PI) :-
    '$text_atomic_codes'(A, Cs, PI),
    '$may_be_atom'(R, PI, 2),
    '$text_case_codes'(Cs, Case, Cs1),
    atom_codes(R0, Cs1),
    R = R0.

'$text_atomic_codes'(A, Cs, _) :- atom(A), !, atom_codes(A, Cs).
'$text_atomic_codes'(A, Cs, _) :- number(A), !, number_codes(A, Cs).
'$text_atomic_codes'(A, _, PI) :- throw(error(type_error(atomic, A), context(PI, 1))).

'$text_case_codes'([], _, []).
'$text_case_codes'([C|Cs], Case, [D|Ds]) :-
    '$text_convert'(Case, C, D),
    '$text_case_codes'(Cs, Case, Ds).

'$text_convert'(upper, C, D) :- C >= 0'a, C =< 0'z, !, D is C - 32.
'$text_convert'(lower, C, D) :- C >= 0'A, C =< 0'Z, !, D is C + 32.
'$text_convert'(_, C, C).

% char_type(C, Type) and code_type(C, Type): with C unbound, every
% character (code) of the type; with Type unbound, every type of C.
char_type(C, T) :- '$text_char_type'(C, T, char, B), !, B == true.
char_type(C, T) :-
    '$text_char_arg'(C, char_type/2),
    '$text_type_arg'(T, char_type/2),
    (   var(C) -> between(1, 255, K), char_code(C, K) ; char_code(C, K) ),
    '$text_type'(T, K, char).

code_type(C, T) :- '$text_char_type'(C, T, code, B), !, B == true.
code_type(C, T) :-
    '$text_code_arg'(C, code_type/2),
    '$text_type_arg'(T, code_type/2),
    (   var(C) -> between(1, 255, K), C = K
    ;   atom(C) -> char_code(C, K)
    ;   K = C
    ),
    '$text_type'(T, K, code).

'$text_char_arg'(C, _) :- var(C), !.
'$text_char_arg'(C, _) :- atom(C), atom_length(C, 1), !.
'$text_char_arg'(C, PI) :- throw(error(type_error(character, C), context(PI, 1))).

'$text_code_arg'(C, _) :- var(C), !.
'$text_code_arg'(C, _) :- integer(C), C >= 0, C =< 255, !.
'$text_code_arg'(C, _) :- atom(C), atom_length(C, 1), !.
'$text_code_arg'(C, PI) :- integer(C), !,
    throw(error(representation_error(character_code), context(PI, 1))).
'$text_code_arg'(C, PI) :- throw(error(type_error(character, C), context(PI, 1))).

'$text_type_arg'(T, _) :- var(T), !.
'$text_type_arg'(T, _) :- '$text_type_name'(T), !.
'$text_type_arg'(T, PI) :- throw(error(domain_error(char_type, T), context(PI, 2))).

'$text_type_name'(alpha).
'$text_type_name'(alnum).
'$text_type_name'(digit).
'$text_type_name'(digit(_)).
'$text_type_name'(space).
'$text_type_name'(white).
'$text_type_name'(upper).
'$text_type_name'(upper(_)).
'$text_type_name'(lower).
'$text_type_name'(lower(_)).
'$text_type_name'(punct).
'$text_type_name'(csym).
'$text_type_name'(csymf).
'$text_type_name'(graph).
'$text_type_name'(end_of_line).
'$text_type_name'(to_lower(_)).
'$text_type_name'(to_upper(_)).

% '$text_type'(Type, Code, Kind): Code is of Type; the other character
% of a type's argument is a character or a code as Kind says.
'$text_type'(alpha, K, _) :- '$text_letter'(K).
'$text_type'(alnum, K, _) :- ( '$text_letter'(K) -> true ; '$text_digit'(K) ).
'$text_type'(digit, K, _) :- '$text_digit'(K).
'$text_type'(digit(W), K, _) :- '$text_digit'(K), W is K - 0'0.
'$text_type'(space, K, _) :- '$text_space'(K).
'$text_type'(white, K, _) :- ( K =:= 32 -> true ; K =:= 9 ).
'$text_type'(upper, K, _) :- '$text_upper'(K).
'$text_type'(upper(L), K, Kind) :- '$text_upper'(K), K1 is K + 32, '$text_other'(Kind, K1, L).
'$text_type'(lower, K, _) :- '$text_lower'(K).
'$text_type'(lower(U), K, Kind) :- '$text_lower'(K), K1 is K - 32, '$text_other'(Kind, K1, U).
'$text_type'(punct, K, _) :- '$text_graph'(K), \+ '$text_letter'(K), \+ '$text_digit'(K).
'$text_type'(csym, K, _) :- ( '$text_letter'(K) -> true ; '$text_digit'(K) -> true ; K =:= 0'_ ).
'$text_type'(csymf, K, _) :- ( '$text_letter'(K) -> true ; K =:= 0'_ ).
'$text_type'(graph, K, _) :- '$text_graph'(K).
'$text_type'(end_of_line, K, _) :- K >= 10, K =< 13.
'$text_type'(to_lower(L), K, Kind) :- '$text_convert'(lower, K, K1), '$text_other'(Kind, K1, L).
'$text_type'(to_upper(U), K, Kind) :- '$text_convert'(upper, K, K1), '$text_other'(Kind, K1, U).

'$text_other'(code, K, K).
'$text_other'(char, K, C) :- char_code(C, K).

'$text_letter'(K) :- '$text_upper'(K), !.
'$text_letter'(K) :- '$text_lower'(K).
'$text_upper'(K) :- K >= 0'A, K =< 0'Z.
'$text_lower'(K) :- K >= 0'a, K =< 0'z.
'$text_digit'(K) :- K >= 0'0, K =< 0'9.
'$text_space'(K) :- ( K >= 9, K =< 13 ; K =:= 32 ), !.
'$text_graph'(K) :- K > 32, K < 127.
