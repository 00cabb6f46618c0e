// The native parser: a clause's kept tokens (builtins/tokenizer.h) into
// its term, as the Prolog parser of boot/runtime/read.pl reads them, for
// the clauses that make up nearly every file. Whatever it does not finish
// (a syntax error, nesting deeper than it recurses, a compound of more
// arguments than a functor holds, a string it cannot turn into an atom or
// characters) goes back to the Prolog parser, which gives the answer or
// the exact error; so this parser never has to report one.
#ifndef TOLVANE_BUILTINS_CLAUSE_PARSER_H
#define TOLVANE_BUILTINS_CLAUSE_PARSER_H

#include <cstddef>

#include "engine/terms.h"

// The term of the tokens (bytes of kept_token records, each followed by
// its text and a NUL) and the closed list of its named variables,
// v(Hash, NameCodes, Var, Seen) in the order they first occur, Seen bound
// to m from a variable's second occurrence on. double_quotes is codes,
// chars or atom. Room is made on the heap first (the first `live` argument
// registers kept), then the term is built without moving the heap, with 8
// words left over for the caller.
enum parse_outcome {
    PARSE_DONE,
    // The Prolog parser must read the tokens; the heap as it was after
    // the room was made.
    PARSE_DECLINED,
    // The space has no room for the term or the parser's working memory:
    // the heap's resource error is noted (engine/memory_error.h), the heap
    // as it was.
    PARSE_NO_ROOM,
};
parse_outcome parse_clause_tokens(const char* kept, size_t bytes, term double_quotes, unsigned live, term* t,
                                  term* vars);

#endif
