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

// $read_token(Char, AfterName, Token, Next, Status).
int bip_read_token(worker* w);
// $read_clause_tokens(Stream, Char, Limit, Tokens, End, Lines): the tokens
// of one clause of the input stream Stream, from Char (read already) up to
// its end token, as $read_token/5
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
// $read_init/0: fails when -f was given.
int bip_read_init(worker* w);
// $prompt(Old, New).
int bip_prompt(worker* w);

constexpr int32_t ERR_TOKEN_NOT_INTEGER = 0x401;
constexpr int32_t ERR_TOKEN_NOT_ATOM = 0x201;

#endif
