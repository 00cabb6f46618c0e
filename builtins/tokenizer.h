// The tokenizer under the Prolog reader: one token per call of
// $read_token/5, read from the current input stream and classified by the
// character-class table; and the reader's two small helpers.
#ifndef TOLVANE_BUILTINS_TOKENIZER_H
#define TOLVANE_BUILTINS_TOKENIZER_H

#include <cstddef>
#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// How a token ended (the fifth argument of $read_token/5). With the
// end-of-file statuses the token is [].
enum token_status : int32_t {
    TOKEN_READ = 0,              // the next character is the fourth argument
    TOKEN_ATOM_OR_CLOSE = 1,     // an atom, or a closing ) ] }
    TOKEN_EOF = 255,             // end of file before any token
    TOKEN_EOF_LINE_COMMENT = 254,
    TOKEN_EOF_BLOCK_COMMENT = 253,
    TOKEN_EOF_QUOTED = 252,
    TOKEN_EOF_STRING = 251,
    TOKEN_EOF_CHAR_CODE = 250,   // right after 0'
};

// Tokens are assembled in a buffer of this size on the machine stack; a
// longer one moves to a block that doubles as it fills.
constexpr size_t TOKEN_BUFFER_BYTES = 512;

// The small integer that stands for a variable name in var(Hash, Name, V).
int32_t variable_name_hash(const char* name, size_t length);

// The kinds of token the scanner gives.
enum token_kind {
    TK_WORD,     // the constant in word ([], punctuation)
    TK_ATOM,     // atom(word)
    TK_NAME,     // atom(A), A the buffer's text
    TK_NUMBER,   // number(N), N the text from text_at in radix (else the whole text as an atom)
    TK_CODE,     // number(value)
    TK_STRING,   // string(Codes of the buffer)
    TK_VAR,      // var(Hash, Codes of the buffer, _)
    TK_BAD,      // syntax_error(Message): text that is no token, word the message atom
};

// A token kept until the clause has been read: the record, then its text
// and a NUL, in the clause buffer. The list is built only after the last
// read, so that no term is held across one.
struct kept_token {
    uint8_t kind;
    uint8_t negative;  // neg(N): a "-" directly followed by this number
    uint8_t radix;
    uint8_t unused;
    uint32_t word;     // TK_WORD, TK_ATOM: the word; TK_CODE: the value; TK_NUMBER: the text's start
    uint32_t length;
};

// $read_token(Char, AfterName, Token, Next, Status).
int bip_read_token(worker* w);
// The Char of the two natives below when no character has been read yet.
constexpr int32_t FIRST_CHAR_UNREAD = -2;
// $read_clause_tokens(Stream, Char, Limit, Tokens, End, Lines): the tokens
// of one clause of the input stream Stream, from Char (read already, or
// FIRST_CHAR_UNREAD: read first, as get0/2 would) up to its end token, as
// $read_token/5
// gives them, except that a "-" directly followed by a number and that
// number are one token neg(N). End is end after the end token (the
// character after it consumed when it is layout, else put back),
// eof(Status) when the file ended first (the end put back), or
// too_large(Size) when Limit is an integer and the clause ran past that
// many characters: its tokens are then read to its end but not given.
// Lines holds Index-Line pairs: the line of the first token and of each
// token (counted from 0, the end token included) that starts a later
// line than the one before it. Sizes count the characters after the first
// token.
int bip_read_clause_tokens(worker* w);
// $read_clause_term(Stream, Char, Limit, DoubleQuotes, Tokens, End, Lines):
// the same, except that a clause the native parser reads
// (builtins/clause_parser.h) comes as End = term(Term, Vars), with Tokens
// [] and Lines [0-Line]; DoubleQuotes is the flag's value. With Char
// FIRST_CHAR_UNCHECKED, Stream is taken as the caller gave it: when it
// names no input stream, or one at its end, nothing is read and the
// outputs are [], retry and [], so that the caller can take the path
// that raises the errors and applies the eof_action.
constexpr int32_t FIRST_CHAR_UNCHECKED = -3;
int bip_read_clause_term(worker* w);
// $read_init/0: fails when -f was given.
int bip_read_init(worker* w);
// $prompt(Old, New).
int bip_prompt(worker* w);

constexpr int32_t ERR_TOKEN_NOT_INTEGER = 0x401;
constexpr int32_t ERR_TOKEN_NOT_ATOM = 0x201;

#endif
