% The text of one clause, and where its tokens start.
%
% '$read_clause_text'(S, Convert, Codes, End) reads the characters of one
% clause from stream S up to and including its end token (a "." that no
% symbol character precedes, followed by layout, a "%" or the end of the
% input): Codes is the text, End end, or eof when the input ended first.
% The layout character after the end token is taken, as the reader does.
% Quoted atoms, strings, 0'c, R'digits and comments are passed over whole,
% so that a "." inside them ends nothing. With Convert true, every character
% outside them goes through the char_conversion/2 table. A NUL character
% that stands for itself in quotes or after 0' is given as its escape
% \0\, which the tokenizer reads the same way, and one in a comment as a
% space; elsewhere it stays, for the caller to report.
%
% '$token_place'(S, K, Line, Column) reads stream S from where it stands
% to the start of token K of the clause there (counting from 0, "-" and
% the number directly after it as one token, as the reader does) and
% gives the line and column of its first character (both from 1).

'$read_clause_text'(S, Convert, Codes, End) :-
    '$ct_get'(S, C),
    '$ct_plain'(C, 0' , S, Convert, Codes, End).

% Prev is the code before C outside quotes and comments.
'$ct_plain'(-1, _, _, _, [], eof) :- !.
'$ct_plain'(C0, Prev, S, Convert, Codes, End) :-
    '$ct_convert'(Convert, C0, C),
    '$ct_plain_code'(C, Prev, S, Convert, Codes, End).

'$ct_plain_code'(0'., Prev, S, _, [0'.|Codes], End) :-
    \+ '$ct_symbol_char'(Prev),
    '$ct_peek'(S, N),
    '$ct_ends_clause'(N),
    !,
    (   N >= 0, N =< 32 -> '$ct_get'(S, L), Codes = [L] ; Codes = [] ),
    End = end.
'$ct_plain_code'(Q, _, S, Convert, [Q|Codes], End) :-
    '$ct_quote'(Q),
    !,
    '$ct_get'(S, C),
    '$ct_quoted'(C, Q, S, Convert, Codes, End).
'$ct_plain_code'(0'%, _, S, Convert, [0'%|Codes], End) :- !,
    '$ct_get'(S, C),
    '$ct_line_comment'(C, S, Convert, Codes, End).
'$ct_plain_code'(0'/, _, S, Convert, [0'/|Codes], End) :-
    '$ct_peek'(S, 0'*),
    !,
    '$ct_get'(S, _),
    Codes = [0'*|Codes1],
    '$ct_get'(S, C),
    '$ct_block_comment'(C, 0' , S, Convert, Codes1, End).
'$ct_plain_code'(D, Prev, S, Convert, [D|Codes], End) :-
    D >= 0'0, D =< 0'9,
    \+ '$ct_alnum'(Prev),
    !,
    '$ct_get'(S, C),
    V is D - 0'0,
    '$ct_number'(C, V, 1, S, Convert, Codes, End).
'$ct_plain_code'(C, _, S, Convert, [C|Codes], End) :-
    '$ct_get'(S, N),
    '$ct_plain'(N, C, S, Convert, Codes, End).

% Reads that give -1 at the end, also of a stream that raises an error
% for its first read there (a text in memory).
'$ct_get'(S, C) :- '$eof'(S), !, C = -1.
'$ct_get'(S, C) :- get_code(S, C).

'$ct_peek'(S, C) :- '$eof'(S), !, C = -1.
'$ct_peek'(S, C) :- peek_code(S, C).

'$ct_ends_clause'(-1).
'$ct_ends_clause'(0'%).
'$ct_ends_clause'(N) :- N >= 0, N =< 32.

% A back quote is a symbol character, as the tokenizer classes it.
'$ct_quote'(0'').
'$ct_quote'(0'").

% Inside quotes Q: a backslash takes the escape it opens with it; the
% closing quote goes back to plain text (a doubled quote opens again).
'$ct_quoted'(-1, _, _, _, [], eof) :- !.
'$ct_quoted'(0'\\, Q, S, Convert, [0'\\|Codes], End) :- !,
    '$ct_escape'(S, Codes, Codes1, N),
    '$ct_quoted'(N, Q, S, Convert, Codes1, End).
'$ct_quoted'(Q, Q, S, Convert, [Q|Codes], End) :- !,
    '$ct_get'(S, N),
    '$ct_plain'(N, 0'a, S, Convert, Codes, End).
'$ct_quoted'(0, Q, S, Convert, [0'\\, 0'0, 0'\\|Codes], End) :- !,
    '$ct_get'(S, N),
    '$ct_quoted'(N, Q, S, Convert, Codes, End).
'$ct_quoted'(C, Q, S, Convert, [C|Codes], End) :-
    '$ct_get'(S, N),
    '$ct_quoted'(N, Q, S, Convert, Codes, End).

% After a backslash: the character it escapes, or the digits of a
% hexadecimal or octal escape with the backslash that closes them, which
% a quote or a full stop may follow without being escaped. N is the
% character after the escape (-1 at the end of the input).
'$ct_escape'(S, Codes, Rest, N) :-
    '$ct_get'(S, C),
    (   C < 0 -> Codes = Rest, N = -1
    ;   Codes = [C|Codes1],
        '$ct_get'(S, N0),
        (   C =:= 0'x -> '$ct_escape_digits'(N0, hex, S, Codes1, Rest, N)
        ;   C >= 0'0, C =< 0'7 -> '$ct_escape_digits'(N0, octal, S, Codes1, Rest, N)
        ;   Rest = Codes1, N = N0
        )
    ).

'$ct_escape_digits'(C, Base, S, [C|Codes0], Codes, N) :- '$ct_escape_digit'(Base, C), !,
    '$ct_get'(S, C1),
    '$ct_escape_digits'(C1, Base, S, Codes0, Codes, N).
'$ct_escape_digits'(0'\\, _, S, [0'\\|Codes], Codes, N) :- !, '$ct_get'(S, N).
'$ct_escape_digits'(C, _, _, Codes, Codes, C).

'$ct_escape_digit'(octal, C) :- C >= 0'0, C =< 0'7.
'$ct_escape_digit'(hex, C) :- C >= 0'0, C =< 0'9.
'$ct_escape_digit'(hex, C) :- C >= 0'a, C =< 0'f.
'$ct_escape_digit'(hex, C) :- C >= 0'A, C =< 0'F.

'$ct_line_comment'(-1, _, _, [], eof) :- !.
'$ct_line_comment'(0'\n, S, Convert, [0'\n|Codes], End) :- !,
    '$ct_get'(S, N),
    '$ct_plain'(N, 0' , S, Convert, Codes, End).
'$ct_line_comment'(C0, S, Convert, [C|Codes], End) :-
    '$ct_nul_blank'(C0, C),
    '$ct_get'(S, N),
    '$ct_line_comment'(N, S, Convert, Codes, End).

'$ct_block_comment'(-1, _, _, _, [], eof) :- !.
'$ct_block_comment'(0'/, 0'*, S, Convert, [0'/|Codes], End) :- !,
    '$ct_get'(S, N),
    '$ct_plain'(N, 0' , S, Convert, Codes, End).
'$ct_block_comment'(C0, _, S, Convert, [C|Codes], End) :-
    '$ct_nul_blank'(C0, C),
    '$ct_get'(S, N),
    '$ct_block_comment'(N, C, S, Convert, Codes, End).

% A number's digits, V the value and N the count of them so far. After
% one or two digits a quote is read as the tokenizer reads it: of the
% value 0 it starts a character code (0'c), of a radix from 2 to 36 an
% integer's digits (16'1F, with no closing quote); else it opens a
% quoted atom after the number.
'$ct_number'(C, V, N, S, Convert, [C|Codes], End) :-
    C >= 0'0, C =< 0'9,
    !,
    V1 is 10 * V + C - 0'0,
    N1 is N + 1,
    '$ct_get'(S, C1),
    '$ct_number'(C1, V1, N1, S, Convert, Codes, End).
'$ct_number'(0'', V, N, S, Convert, [0''|Codes], End) :-
    N =< 2,
    !,
    '$ct_get'(S, C),
    (   V =:= 0 -> '$ct_char_literal'(C, S, Convert, Codes, End)
    ;   V >= 2, V =< 36 -> '$ct_plain'(C, 0'a, S, Convert, Codes, End)
    ;   '$ct_quoted'(C, 0'', S, Convert, Codes, End)
    ).
'$ct_number'(C, _, _, S, Convert, Codes, End) :-
    '$ct_plain'(C, 0'0, S, Convert, Codes, End).

% After 0': the character itself, an escape, or a quote written twice.
'$ct_char_literal'(-1, _, _, [], eof) :- !.
'$ct_char_literal'(0'\\, S, Convert, [0'\\|Codes], End) :- !,
    '$ct_escape'(S, Codes, Codes1, N),
    '$ct_plain'(N, 0'a, S, Convert, Codes1, End).
'$ct_char_literal'(0'', S, Convert, [0''|Codes], End) :-
    '$ct_peek'(S, 0''),
    !,
    '$ct_get'(S, _),
    Codes = [0''|Codes1],
    '$ct_get'(S, N),
    '$ct_plain'(N, 0'a, S, Convert, Codes1, End).
'$ct_char_literal'(0, S, Convert, [0'\\, 0'0, 0'\\|Codes], End) :- !,
    '$ct_get'(S, N),
    '$ct_plain'(N, 0'a, S, Convert, Codes, End).
'$ct_char_literal'(C, S, Convert, [C|Codes], End) :-
    '$ct_get'(S, N),
    '$ct_plain'(N, 0'a, S, Convert, Codes, End).

'$ct_nul_blank'(0, 0' ) :- !.
'$ct_nul_blank'(C, C).

'$ct_convert'(true, C0, C) :-
    C0 > 0,
    char_code(Ch0, C0),
    '$bb_get'('$char_conversion', Ch0, Ch),
    !,
    char_code(Ch, C).
'$ct_convert'(_, C, C).

'$ct_symbol_char'(C) :- memberchk(C, "+-*/\\^<>=~:.?@#&$`").

'$ct_alnum'(C) :- C >= 0'a, C =< 0'z, !.
'$ct_alnum'(C) :- C >= 0'A, C =< 0'Z, !.
'$ct_alnum'(C) :- C >= 0'0, C =< 0'9, !.
'$ct_alnum'(0'_).

% --- Where a token starts ------------------------------------------------------------

'$token_place'(S, K, Line, Column) :-
    '$input'(Old, S),
    catch(( '$ct_get'(S, C), '$token_walk'(C, S, K, Line, Column) ), Ball, true),
    '$input'(_, Old),
    (   var(Ball) -> true ; throw(Ball) ).

'$token_walk'(C0, S, K, Line, Column) :-
    '$token_layout'(C0, S, C),
    (   ( K =:= 0 ; C < 0 )
    ->  '$stream_count'(S, _, L, Col),
        Line is L + 1,
        Column is max(Col, 1)
    ;   '$read_token'(C, 0, Tok, Next0, _),
        '$token_negative'(Tok, Next0, Next),
        K1 is K - 1,
        '$token_walk'(Next, S, K1, Line, Column)
    ).

% A "-" directly before a number is one token with it.
'$token_negative'(atom(-), N0, N) :- N0 >= 0'0, N0 =< 0'9, !,
    '$read_token'(N0, 0, _, N, _).
'$token_negative'(_, N, N).

% Layout and comments before a token; C is its first character.
'$token_layout'(C0, S, C) :- C0 >= 0, C0 =< 32, !,
    '$ct_get'(S, C1),
    '$token_layout'(C1, S, C).
'$token_layout'(0'%, S, C) :- !,
    '$token_to_line_end'(S),
    '$ct_get'(S, C1),
    '$token_layout'(C1, S, C).
'$token_layout'(0'/, S, C) :- '$ct_peek'(S, 0'*), !,
    '$ct_get'(S, _),
    '$token_block_end'(S, 0' ),
    '$ct_get'(S, C1),
    '$token_layout'(C1, S, C).
'$token_layout'(C, _, C).

'$token_to_line_end'(S) :-
    '$ct_get'(S, C),
    (   C < 0 ; C =:= 0'\n ),
    !.
'$token_to_line_end'(S) :- '$token_to_line_end'(S).

'$token_block_end'(S, Prev) :-
    '$ct_get'(S, C),
    (   C < 0 -> true
    ;   Prev =:= 0'*, C =:= 0'/ -> true
    ;   '$token_block_end'(S, C)
    ).
