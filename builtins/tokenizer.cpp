// $read_token/5: reads one token from the current input stream. The whole
// token is read into a byte buffer first and only then built on the global
// stack, so that no term is held across a read (a read may run the Ctrl-C
// handler) and the heap is grown once per token.
//
// A token or clause that the space has no room for (its buffer cannot
// grow, or its terms do not fit on the heap) is still read to its end, so
// that the next read starts after it; the built-in then fails with the
// heap's resource error noted (engine/memory_error.h), nothing bound.
#include "builtins/tokenizer.h"

#include <cstring>

#include "builtins/clause_parser.h"
#include "engine/char_io.h"
#include "engine/flags.h"
#include "engine/memory_error.h"
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/char_classes.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/stacks.h"
#include "engine/number_text.h"
#include "engine/options.h"
#include "engine/unify.h"

namespace {

// --- The token buffer -----------------------------------------------------------

struct token_buffer {
    char* bytes;
    size_t length;
    size_t capacity;  // one byte is always kept for the closing NUL
    int slot;         // its place among the running calls, -1 when untracked
    char* block;      // the grown block, or null while the local bytes serve
    size_t block_bytes;
    char* local;      // the caller's bytes on the machine stack
    bool out_of_room; // a growth failed: the bytes are incomplete
};

// The grown blocks of the running calls, innermost last. A call can only be
// running under another while that one waits in a read (the Ctrl-C handler
// may read a term), so an entry found not reading, or made before the last
// fatal error (which may have jumped out of a read), belongs to a call that
// is gone, and its block is freed by the next call.
struct running_call {
    char* block;
    size_t bytes;
    bool reading;
    uint32_t epoch;  // fatal_jumps when the call began
};
constexpr unsigned RUNNING_CALLS_MAX = 32;
running_call running[RUNNING_CALLS_MAX];
unsigned running_depth = 0;

void drop_running_above(unsigned depth) {
    while (running_depth > depth) {
        running_call* c = &running[--running_depth];
        if (c->block) block_free(c->block, c->bytes);
        c->block = nullptr;
    }
}

void buffer_init(token_buffer* b, char* local, size_t local_bytes) {
    while (running_depth > 0 &&
           (!running[running_depth - 1].reading || running[running_depth - 1].epoch != fatal_jumps))
        drop_running_above(running_depth - 1);
    b->local = local;
    b->bytes = local;
    b->length = 0;
    b->capacity = local_bytes;
    b->block = nullptr;
    b->block_bytes = 0;
    b->out_of_room = false;
    b->slot = -1;
    if (running_depth < RUNNING_CALLS_MAX) {
        b->slot = int(running_depth);
        running[running_depth++] = running_call{nullptr, 0, false, fatal_jumps};
    }
}

void buffer_release(token_buffer* b) {
    if (b->slot >= 0) {
        // Calls above this one that never came back are gone too.
        drop_running_above(unsigned(b->slot));
    } else if (b->block) {
        block_free(b->block, b->block_bytes);
    }
    b->block = nullptr;
}

// False, the buffer as it was and marked out of room, where the space
// cannot hold the larger block; it is not tried again for this buffer.
bool buffer_grow(token_buffer* b) {
    if (b->out_of_room) return false;
    size_t bigger = 2 * b->capacity;
    void* p = b->block ? block_try_realloc(b->block, b->block_bytes, bigger) : block_try_alloc(bigger);
    if (!p) {
        b->out_of_room = true;
        return false;
    }
    if (!b->block) memcpy(p, b->local, b->length);
    b->block = static_cast<char*>(p);
    b->block_bytes = bigger;
    b->bytes = b->block;
    b->capacity = bigger;
    if (b->slot >= 0) {
        running[b->slot].block = b->block;
        running[b->slot].bytes = bigger;
    }
    return true;
}

// A push into a full buffer, out of the scanners' loops. Out of room, the
// token is only read on to its end: its last byte is still the last one
// pushed, which scan_number may take back.
[[gnu::noinline]] void buffer_push_full(token_buffer* b, int c) {
    if (buffer_grow(b)) b->bytes[b->length++] = char(c);
    else b->bytes[b->length - 1] = char(c);
}

inline void buffer_push(token_buffer* b, int c) {
    if (b->length + 1 >= b->capacity) {
        buffer_push_full(b, c);
        return;
    }
    b->bytes[b->length++] = char(c);
}

// Grows the buffer until more than n bytes are free; false when it ran
// out of room.
[[gnu::noinline]] bool buffer_make_room(token_buffer* b, size_t n) {
    while (b->length + n >= b->capacity)
        if (!buffer_grow(b)) return false;
    return true;
}

// False when the buffer ran out of room (nothing appended).
bool buffer_append(token_buffer* b, const void* bytes, size_t n) {
    if (b->length + n >= b->capacity && !buffer_make_room(b, n)) return false;
    memcpy(b->bytes + b->length, bytes, n);
    b->length += n;
    return true;
}

// --- Reading --------------------------------------------------------------------

struct token_reader {
    stream_record* in;
    FILE* file;   // of the buffered path, or null: the stream's kind cannot change during a read
    definition* caller;
    int slot;     // of the buffer, to mark the waits
    bool thrown;  // the Ctrl-C handler raised an exception during a read
};

// A byte, or -1 at the end of the file. A read error (reading on after the
// end) counts as the end too; after an interrupt raised an exception every
// read gives -1 so that the token ends at once. Only the full path can run
// the Ctrl-C handler, so only it marks the wait.
inline int next_char(token_reader* r, int skip_layout) {
    int c = r->file ? stream_getc_from(r->in, r->file, skip_layout) : READ_FULL_PATH;
    if (c >= 0) return c;
    if (r->thrown) return -1;
    if (c == READ_FULL_PATH) {
        if (r->slot >= 0) running[r->slot].reading = true;
        c = stream_getc_full(r->in, skip_layout, r->caller);
        if (r->slot >= 0) running[r->slot].reading = false;
        if (c >= 0) return c;
    }
    if (c == READ_THROWN) r->thrown = true;
    return -1;
}

void push_back(token_reader* r, int c) {
    if (!r->thrown) unget_char(c, r->in);
}

inline int class_of(int c) { return c < 0 ? CC_OTHER : char_class(c); }
inline bool is_digit_char(int c) { return c >= 0 && char_class(c) == CC_DIGIT; }
inline bool is_alnum_char(int c) {
    if (c < 0) return false;
    int k = char_class(c);
    return k == CC_SMALL || k == CC_CAPITAL || k == CC_DIGIT || k == CC_UNDERSCORE;
}
inline bool is_octal(int c) { return c >= '0' && c <= '7'; }
inline int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
inline bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Before the flag cells exist the flag has its default, on.
bool escapes_on() { return flag_escape == 0 || flag_escape == atom_const(A_ON); }

enum escape_result {
    ESCAPE_VALUE,  // *value is the character the escape stands for
    ESCAPE_AGAIN,  // the escape stands for nothing; *value is the next character, still to be read as usual
    ESCAPE_EOF,    // *value is -1
    ESCAPE_BAD,    // no character: an undefined escape or a code past 255; *value is the next character
};

// The messages of text that is no token.
const char* const BAD_ESCAPE = "undefined escape sequence";
const char* const BAD_CODE = "character code out of range";
const char* const BAD_NUL_IN_ATOM = "NUL character in quoted atom";
const char* const BAD_CHARACTER = "illegal character";

// A numeric escape's value: a character code, or past 255 (kept from
// growing without bound) when no character has it.
constexpr int ESCAPE_CODE_CAP = 0x100;

// The standard closes an octal or hexadecimal escape with a backslash
// ('\101\', '\x41\'); text that leaves it out still reads, the escape
// then ending at the first character that is no digit.
void end_numeric_escape(token_reader* r, int c) {
    if (c != '\\') push_back(r, c);
}

// After a backslash.
escape_result read_escape(token_reader* r, int* value) {
    int c = next_char(r, 0);
    if (c < 0) {
        *value = -1;
        return ESCAPE_EOF;
    }
    if (is_octal(c)) {
        int v = c - '0';
        int d = next_char(r, 0);
        while (is_octal(d)) {
            v = 8 * v + (d - '0');
            if (v > ESCAPE_CODE_CAP) v = ESCAPE_CODE_CAP;
            d = next_char(r, 0);
        }
        end_numeric_escape(r, d);
        *value = v;  // \400 and above fit no character
        return v < ESCAPE_CODE_CAP ? ESCAPE_VALUE : ESCAPE_BAD;
    }
    switch (c) {
    case '^': {
        int d = next_char(r, 0);
        if (is_ascii_letter(d)) {
            *value = d % 32;
        } else if (d == '?') {
            *value = 127;
        } else {
            push_back(r, d);
            *value = '^';
        }
        return ESCAPE_VALUE;
    }
    case 'x': {
        int d = next_char(r, 0);
        if (hex_value(d) < 0) {
            push_back(r, d);
            *value = 'x';
            return ESCAPE_VALUE;
        }
        int v = 0;
        while (hex_value(d) >= 0) {
            v = 16 * v + hex_value(d);
            if (v > ESCAPE_CODE_CAP) v = ESCAPE_CODE_CAP;
            d = next_char(r, 0);
        }
        end_numeric_escape(r, d);
        *value = v;
        return v < ESCAPE_CODE_CAP ? ESCAPE_VALUE : ESCAPE_BAD;
    }
    case 'a': *value = 7; return ESCAPE_VALUE;
    case 'b': *value = 8; return ESCAPE_VALUE;
    case 't': *value = 9; return ESCAPE_VALUE;
    case 'n': *value = 10; return ESCAPE_VALUE;
    case 'v': *value = 11; return ESCAPE_VALUE;
    case 'f': *value = 12; return ESCAPE_VALUE;
    case 'r': *value = 13; return ESCAPE_VALUE;
    case 'e': *value = 27; return ESCAPE_VALUE;
    case 'd': *value = 127; return ESCAPE_VALUE;
    case 'c':
        *value = next_char(r, 1);
        return ESCAPE_AGAIN;
    default:
        break;
    }
    if (char_class(c) == CC_OTHER && c != 0) {
        *value = next_char(r, 0);
        return ESCAPE_AGAIN;
    }
    // The backslash and the quotes stand for themselves; any other
    // character after a backslash is no escape.
    if (c == '\\' || c == '\'' || c == '"' || c == '`') {
        *value = c;
        return ESCAPE_VALUE;
    }
    *value = c;
    return ESCAPE_BAD;
}

// --- Scanning -------------------------------------------------------------------


struct token_scan {
    token_kind kind;
    term word;
    int32_t value;
    int radix;
    size_t text_at;
    int32_t status;
    int next;
    int32_t line, column;  // of the token's first character, both from 1
};

// The token starts at the character just read.
inline void mark_start(const token_reader* r, token_scan* t) {
    const stream_record* k = stream_counts(r->in);
    t->line = k->line_count + 1;
    t->column = k->char_count - k->line_start > 0 ? k->char_count - k->line_start : 1;
}

void give_word(token_scan* t, term word, int32_t status, int next) {
    t->kind = TK_WORD;
    t->word = word;
    t->status = status;
    t->next = next;
}

void give_end(token_scan* t, int32_t status) { give_word(t, ATOM_NIL, status, -1); }

void give_bad(token_scan* t, const char* message, int next) {
    t->kind = TK_BAD;
    t->word = intern_atom(message);
    t->status = TOKEN_READ;
    t->next = next;
}

void give_code(token_scan* t, int32_t value, int next) {
    t->kind = TK_CODE;
    t->value = value;
    t->status = TOKEN_READ;
    t->next = next;
}

// Quoted atoms and strings, after the opening quote. A text with an escape
// that stands for no character, or an atom with a NUL (which no atom can
// hold), is read to its closing quote and given as a bad token.
void scan_quoted(token_reader* r, token_buffer* b, int quote, token_scan* t) {
    bool escapes = escapes_on();
    const char* bad = nullptr;
    int c = next_char(r, 0);
    for (;;) {
        if (c < 0) {
            give_end(t, quote == '"' ? TOKEN_EOF_STRING : TOKEN_EOF_QUOTED);
            return;
        }
        if (c == quote) {
            c = next_char(r, 0);
            if (c != quote) break;
        } else if (c == '\\' && escapes) {
            int v;
            escape_result e = read_escape(r, &v);
            if (e == ESCAPE_BAD && !bad) bad = v < ESCAPE_CODE_CAP ? BAD_ESCAPE : BAD_CODE;
            if (e == ESCAPE_BAD && v >= ESCAPE_CODE_CAP) v = next_char(r, 0);
            if (e != ESCAPE_VALUE) {
                c = v;
                continue;
            }
            c = v;
        }
        if (c == 0 && quote != '"' && !bad) bad = BAD_NUL_IN_ATOM;
        buffer_push(b, c);
        c = next_char(r, 0);
    }
    if (bad) {
        give_bad(t, bad, c);
        return;
    }
    t->kind = quote == '"' ? TK_STRING : TK_NAME;
    t->status = quote == '"' ? TOKEN_READ : TOKEN_ATOM_OR_CLOSE;
    t->next = c;
}

void scan_char_code(token_reader* r, token_scan* t) {
    int c = next_char(r, 0);
    if (c == '\\' && escapes_on()) {
        if (read_escape(r, &c) == ESCAPE_BAD) {
            // An undefined escape's character was read; a numeric one
            // ended at its closing backslash or at the character after it.
            give_bad(t, c < ESCAPE_CODE_CAP ? BAD_ESCAPE : BAD_CODE, next_char(r, 0));
            return;
        }
    }
    if (c < 0) {
        give_end(t, TOKEN_EOF_CHAR_CODE);
        return;
    }
    int next = next_char(r, 0);
    // 0''' is the standard's way to write the quote: the doubled quote
    // stands for one, as inside quoted atoms.
    if (c == '\'' && next == '\'') next = next_char(r, 0);
    give_code(t, c, next);
}

// 0x, 0o and 0b, the "0" in the buffer: an integer in radix 16, 8 or 2
// when a digit of it follows, else the number 0 with the letter as the
// next character (the character after the letter is pushed back).
void scan_prefixed_integer(token_reader* r, token_buffer* b, int letter, token_scan* t) {
    int radix = letter == 'x' ? 16 : letter == 'o' ? 8 : 2;
    int c = next_char(r, 0);
    int v = hex_value(c);
    if (v < 0 || v >= radix) {
        push_back(r, c);
        t->next = letter;
        return;
    }
    buffer_push(b, letter);
    t->radix = radix;
    t->text_at = b->length;
    while (v >= 0 && v < radix) {
        buffer_push(b, c);
        c = next_char(r, 0);
        v = hex_value(c);
    }
    t->next = c;
}

void scan_number(token_reader* r, token_buffer* b, int c, token_scan* t) {
    unsigned digits = 0;
    int32_t base = 0;
    while (is_digit_char(c)) {
        if (digits < 2 && c >= '0' && c <= '9') base = 10 * base + (c - '0');
        digits++;
        buffer_push(b, c);
        c = next_char(r, 0);
    }
    t->kind = TK_NUMBER;
    t->radix = 10;
    t->text_at = 0;
    t->status = TOKEN_READ;
    if (c == '\'' && digits <= 2) {
        if (base == 0) {
            scan_char_code(r, t);
        } else if (base >= 2 && base <= 36) {
            buffer_push(b, c);
            t->radix = base;
            t->text_at = b->length;
            c = next_char(r, 0);
            while (is_alnum_char(c)) {
                buffer_push(b, c);
                c = next_char(r, 0);
            }
            t->next = c;
        } else {
            give_code(t, base, c);
        }
        return;
    }
    if (digits == 1 && base == 0 && (c == 'x' || c == 'o' || c == 'b')) {
        scan_prefixed_integer(r, b, c, t);
        return;
    }
    if (c != '.') {
        t->next = c;
        return;
    }
    int d = next_char(r, 0);
    if (!is_digit_char(d)) {
        push_back(r, d);
        t->next = '.';
        return;
    }
    buffer_push(b, '.');
    while (is_digit_char(d)) {
        buffer_push(b, d);
        d = next_char(r, 0);
    }
    if (d != 'e' && d != 'E') {
        t->next = d;
        return;
    }
    buffer_push(b, d);
    int x = next_char(r, 0);
    if (x == '-' || x == '+') {
        buffer_push(b, x);
        x = next_char(r, 0);
    }
    if (is_digit_char(x)) {
        while (is_digit_char(x)) {
            buffer_push(b, x);
            x = next_char(r, 0);
        }
        t->next = x;
        return;
    }
    push_back(r, x);
    t->next = static_cast<unsigned char>(b->bytes[--b->length]);
}

// Symbol-character atoms, the first characters already in the buffer.
void scan_symbols(token_reader* r, token_buffer* b, int c, token_scan* t) {
    while (c >= 0 && char_class(c) == CC_SYMBOL) {
        buffer_push(b, c);
        c = next_char(r, 0);
    }
    t->kind = TK_NAME;
    t->status = TOKEN_ATOM_OR_CLOSE;
    t->next = c;
}

// Gives false at the end of the file inside the comment.
bool skip_block_comment(token_reader* r) {
    int prev = 0;
    for (;;) {
        int c = next_char(r, 0);
        if (c < 0) return false;
        if (prev == '*' && c == '/') return true;
        prev = c;
    }
}

void scan_token(token_reader* r, token_buffer* b, int ch, bool after_name, token_scan* t) {
    for (;;) {
        mark_start(r, t);
        if (ch < 0) {
            give_end(t, TOKEN_EOF);
            return;
        }
        if (ch == '(' && after_name) {
            give_word(t, atom_const(A_LPAREN), TOKEN_READ, next_char(r, 1));
            return;
        }
        switch (char_class(ch)) {
        case CC_SMALL:
        case CC_CAPITAL:
        case CC_UNDERSCORE: {
            bool name = char_class(ch) == CC_SMALL;
            int c = ch;
            while (is_alnum_char(c)) {
                buffer_push(b, c);
                c = next_char(r, 0);
            }
            t->kind = name ? TK_NAME : TK_VAR;
            t->status = name ? TOKEN_ATOM_OR_CLOSE : TOKEN_READ;
            t->next = c;
            return;
        }
        case CC_DIGIT:
            scan_number(r, b, ch, t);
            return;
        case CC_SYMBOL: {
            int c = next_char(r, 0);
            if (ch == '.' && (class_of(c) == CC_OTHER || c == '%')) {
                give_word(t, atom_const(A_DOT), TOKEN_READ, c);
                return;
            }
            if (ch == '/' && c == '*') {
                if (!skip_block_comment(r)) {
                    give_end(t, TOKEN_EOF_BLOCK_COMMENT);
                    return;
                }
                ch = next_char(r, 1);
                after_name = false;
                continue;
            }
            buffer_push(b, ch);
            scan_symbols(r, b, c, t);
            return;
        }
        case CC_SOLO:
            t->kind = TK_ATOM;
            t->word = atom_const(A_CUT);
            t->status = TOKEN_ATOM_OR_CLOSE;
            t->next = next_char(r, 0);
            return;
        case CC_SEMICOLON:
            t->kind = TK_ATOM;
            t->word = atom_const(A_SEMICOLON);
            t->status = TOKEN_ATOM_OR_CLOSE;
            t->next = next_char(r, 0);
            return;
        case CC_LPAREN:
            give_word(t, atom_const(A_SPACE_LPAREN), TOKEN_READ, next_char(r, 1));
            return;
        case CC_LBRACKET:
            give_word(t, atom_const(A_LBRACKET), TOKEN_READ, next_char(r, 1));
            return;
        case CC_LBRACE:
            give_word(t, atom_const(A_LBRACE), TOKEN_READ, next_char(r, 1));
            return;
        case CC_COMMA:
            give_word(t, atom_const(A_COMMA), TOKEN_READ, next_char(r, 1));
            return;
        case CC_BAR:
            give_word(t, atom_const(A_BAR), TOKEN_READ, next_char(r, 1));
            return;
        case CC_RPAREN:
            give_word(t, atom_const(A_RPAREN), TOKEN_ATOM_OR_CLOSE, next_char(r, 0));
            return;
        case CC_RBRACKET:
            give_word(t, atom_const(A_RBRACKET), TOKEN_ATOM_OR_CLOSE, next_char(r, 0));
            return;
        case CC_RBRACE:
            give_word(t, atom_const(A_RBRACE), TOKEN_ATOM_OR_CLOSE, next_char(r, 0));
            return;
        case CC_PERCENT: {
            int c;
            do c = next_char(r, 0);
            while (c >= 0 && c != '\n');
            if (c < 0) {
                give_end(t, TOKEN_EOF_LINE_COMMENT);
                return;
            }
            ch = next_char(r, 1);
            after_name = false;
            continue;
        }
        case CC_QUOTE:
        case CC_DQUOTE:
            scan_quoted(r, b, ch, t);
            return;
        default:  // layout, but a NUL, which is no character of a text
            if (ch == 0) {
                give_bad(t, BAD_CHARACTER, next_char(r, 0));
                return;
            }
            ch = next_char(r, 1);
            after_name = false;
            continue;
        }
    }
}

// --- The common tokens straight from the file's buffer --------------------------

// A clause of a file is mostly names, variables, integers, short quoted
// texts and the layout between them. While the stream takes the buffered
// path, those are read from the bytes already in its FILE's buffer with
// no call per character: a run is measured first, and only taken (and
// counted) when it and the character after it are all there; anything
// else is left to scan_token, with nothing read.

constexpr uint32_t ALNUM_CLASSES = 1u << CC_SMALL | 1u << CC_CAPITAL | 1u << CC_DIGIT | 1u << CC_UNDERSCORE;
inline bool in_classes(uint32_t classes, unsigned char c) { return (classes >> char_class(c)) & 1; }

inline size_t buffered_bytes(token_reader* r, const unsigned char** at) {
    return r->file && !r->thrown ? stream_buffered_run(r->in, r->file, at) : 0;
}

// Layout before a token, as scan_token passes over it; ch is read. Gives
// the first character that is not layout, or layout still to pass when
// the buffer ran out.
int pass_buffered_layout(token_reader* r, int ch, bool* after_name) {
    const unsigned char* at;
    while (ch > 0 && char_class(ch) == CC_OTHER && buffered_bytes(r, &at)) {
        ch = stream_take_buffered_char(r->in, r->file);
        *after_name = false;
    }
    return ch;
}

// The character after a punctuation token that scan_token gives with the
// layout after it passed.
int next_past_layout(token_reader* r) {
    const unsigned char* at;
    while (buffered_bytes(r, &at)) {
        int c = stream_take_buffered_char(r->in, r->file);
        if (!is_skipped_layout(c)) return c;
    }
    return next_char(r, 1);
}

// What scan_token makes of a punctuation character by its class: its
// word, and whether the layout after it is passed; none for the others.
struct punctuation {
    term word;
    bool skip_layout;
};
constexpr punctuation punctuation_of_class(int cls) {
    switch (cls) {
    case CC_BAR: return {atom_const(A_BAR), true};
    case CC_COMMA: return {atom_const(A_COMMA), true};
    case CC_LPAREN: return {atom_const(A_SPACE_LPAREN), true};
    case CC_LBRACE: return {atom_const(A_LBRACE), true};
    case CC_LBRACKET: return {atom_const(A_LBRACKET), true};
    case CC_RPAREN: return {atom_const(A_RPAREN), false};
    case CC_RBRACE: return {atom_const(A_RBRACE), false};
    case CC_RBRACKET: return {atom_const(A_RBRACKET), false};
    default: return {0, false};
    }
}

// The token from ch, read already, into b (empty) and t, when it is one
// of the common kinds and wholly in the buffer; false otherwise, with
// nothing read.
bool scan_buffered_token(token_reader* r, token_buffer* b, int ch, bool after_name, token_scan* t) {
    const unsigned char* at;
    size_t n = ch >= 0 ? buffered_bytes(r, &at) : 0;
    if (!n) return false;
    mark_start(r, t);
    int cls = char_class(ch);
    punctuation p = punctuation_of_class(cls);
    if (p.word) {
        bool open_args = ch == '(' && after_name;
        t->kind = TK_WORD;
        t->word = open_args ? atom_const(A_LPAREN) : p.word;
        t->status = p.skip_layout ? TOKEN_READ : TOKEN_ATOM_OR_CLOSE;
        int c = stream_take_buffered_char(r->in, r->file);
        t->next = p.skip_layout && is_skipped_layout(c) ? next_past_layout(r) : c;
        return true;
    }
    // A token longer than the buffer's room takes the general path.
    size_t room = b->capacity - b->length - 2;
    if (n > room) n = room;
    char* to = b->bytes + b->length;
    size_t k = 0;
    switch (cls) {
    case CC_SMALL:
    case CC_CAPITAL:
    case CC_UNDERSCORE:
    case CC_DIGIT: {
        to[0] = char(ch);
        uint32_t classes = cls == CC_DIGIT ? 1u << CC_DIGIT : ALNUM_CLASSES;
        while (k < n && in_classes(classes, at[k])) {
            to[k + 1] = char(at[k]);
            k++;
        }
        if (k == n) return false;
        if (cls == CC_DIGIT) {
            // Floats, 0'c, radix and 0x-style integers: scan_number.
            int c = at[k];
            if (c == '.' || c == '\'' || (k == 0 && ch == '0' && (c == 'x' || c == 'o' || c == 'b'))) return false;
            t->kind = TK_NUMBER;
            t->radix = 10;
            t->text_at = 0;
            t->status = TOKEN_READ;
        } else {
            t->kind = cls == CC_SMALL ? TK_NAME : TK_VAR;
            t->status = cls == CC_SMALL ? TOKEN_ATOM_OR_CLOSE : TOKEN_READ;
        }
        b->length += k + 1;
        break;
    }
    case CC_QUOTE:
    case CC_DQUOTE:
        // Without escapes, newlines or doubled quotes: scan_quoted.
        while (k < n && at[k] != ch && at[k] != '\\' && at[k] != '\n' && at[k] != 0) {
            to[k] = char(at[k]);
            k++;
        }
        if (k + 1 >= n || at[k] != ch || at[k + 1] == ch) return false;
        t->kind = ch == '"' ? TK_STRING : TK_NAME;
        t->status = ch == '"' ? TOKEN_READ : TOKEN_ATOM_OR_CLOSE;
        b->length += k;
        k++;  // the closing quote
        break;
    default:
        return false;
    }
    stream_take_buffered(r->in, r->file, k);
    t->next = stream_take_buffered_char(r->in, r->file);
    return true;
}

// --- Building the token ---------------------------------------------------------

constexpr unsigned LIVE_ARGS = 5;  // the built-in's arguments survive heap growth

// The heap words that build_token may take for a token of that kind and
// text length, beyond TOKEN_MARGIN_WORDS, which the conversions want free
// once for all the tokens built in one go. A number's box takes fewer than
// a word per four digits.
inline uint64_t token_words(token_kind kind, size_t length) {
    switch (kind) {
    case TK_WORD: return 0;
    case TK_NUMBER: return 10 + length / 4;
    case TK_STRING: return 2 + 2 * uint64_t(length);
    case TK_VAR: return 4 + 2 * uint64_t(length);
    default: return 2;
    }
}
constexpr uint64_t TOKEN_MARGIN_WORDS = 160;

// Room for `words` at the heap top, the built-in's arguments kept; false,
// with the heap's resource error noted, where the space cannot hold them.
bool make_token_room(uint64_t words) {
    if (!heap_words_short(engine_worker, words)) return true;
    if (words > UINT32_MAX / 4) {
        give_up_with_error(ERR_NO_MEMORY);
        return false;
    }
    return try_ensure_heap_space(uint32_t(words), LIVE_ARGS);
}

// An atom of the text: cut at a NUL byte and to the atom table's limit; 0,
// with the heap's resource error noted, where the space has no room for it.
term text_atom(const char* text, size_t length) {
    size_t n = strnlen(text, length < ATOM_MAX_LENGTH ? length : ATOM_MAX_LENGTH);
    return try_intern_atom_n(text, n);
}

// f(arg) at the heap top; room must have been made.
term push_unary(predefined_atom name, term arg) {
    worker* w = engine_worker;
    eaddr at = w->h;
    cell_at(at) = functor_word(atom_const(name), 1);
    cell_at(at + 4) = arg;
    w->h = at + 8;
    return make_struct(at);
}

// The token's term; text holds its length bytes and a NUL after them.
term build_token(const token_scan* t, const char* text, size_t length) {
    worker* w = engine_worker;
    switch (t->kind) {
    case TK_WORD:
        return t->word;
    case TK_ATOM:
        reserve_heap_words(2, LIVE_ARGS);
        return push_unary(A_ATOM, t->word);
    case TK_NAME: {
        term a = text_atom(text, length);
        if (!a) return 0;
        reserve_heap_words(2, LIVE_ARGS);
        return push_unary(A_ATOM, a);
    }
    case TK_CODE:
        reserve_heap_words(2, LIVE_ARGS);
        return push_unary(A_NUMBER, make_small(t->value));
    case TK_BAD: {
        static term syntax_error_1 = functor_word(intern_atom("syntax_error"), 1);
        reserve_heap_words(2, LIVE_ARGS);
        eaddr at = w->h;
        cell_at(at) = syntax_error_1;
        cell_at(at + 4) = t->word;
        w->h = at + 8;
        return make_struct(at);
    }
    case TK_NUMBER: {
        term n = text_to_number(text + t->text_at, t->radix, LIVE_ARGS);
        if (!n && given_up_error) return 0;  // no room for the number
        if (!n) n = text_atom(text, length);
        if (!n) return 0;
        // x[LIVE_ARGS] carries the number through the growth.
        w->x[LIVE_ARGS] = n;
        if (heap_words_short(w, 4)) ensure_heap_space(4, LIVE_ARGS + 1);
        return push_unary(A_NUMBER, w->x[LIVE_ARGS]);
    }
    case TK_STRING:
    case TK_VAR: {
        // x[LIVE_ARGS] carries the list through the growth.
        w->x[LIVE_ARGS] = string_to_code_list(length, text, ATOM_NIL, LIVE_ARGS);
        if (heap_words_short(w, 4)) ensure_heap_space(4, LIVE_ARGS + 1);
        term codes = w->x[LIVE_ARGS];
        if (t->kind == TK_STRING) return push_unary(A_STRING, codes);
        eaddr at = w->h;
        cell_at(at) = functor_word(atom_const(A_VAR), 3);
        cell_at(at + 4) = make_small(variable_name_hash(text, length));
        cell_at(at + 8) = codes;
        cell_at(at + 12) = global_ref(at + 12);
        w->h = at + 16;
        return make_struct(at);
    }
    }
    return ATOM_NIL;
}

// The caller passes new variables, which this binds without a trail entry;
// anything else is unified, so that an older variable is still undone on
// backtracking and a given value is checked.
int give_output(term arg, term value) {
    term v = deref(arg);
    if (is_unbound_ref(v) && !is_attr_ref(v)) {
        bind_variable(v, value);
        return 1;
    }
    return unify_terms(v, value);
}

void reader_init(token_reader* r, stream_record* in, const token_buffer* b) {
    r->in = in;
    r->file = stream_buffered_file(in);
    r->caller = special_preds[SP_READ_TOKEN_5] ? special_pred_def(SP_READ_TOKEN_5) : nullptr;
    r->slot = b->slot;
    r->thrown = false;
}

int check_small(term t, int32_t low, int32_t high, unsigned argno, int32_t* out) {
    if (is_ref(t)) {
        set_error_state(0, "", make_small(0));
        return raise_error("$read_token", 5, argno);
    }
    if (!is_small(t)) {
        set_error_state(ERR_TOKEN_NOT_INTEGER, "", t);
        return raise_error("$read_token", 5, argno);
    }
    int32_t v = small_value(t);
    if (v < low || v > high) {
        set_error_state(ERR_CHAR_RANGE, "", t);
        return raise_error("$read_token", 5, argno);
    }
    *out = v;
    return 1;
}

}  // namespace

int32_t variable_name_hash(const char* name, size_t length) {
    uint32_t h = 0;
    for (size_t i = 0; i < length; i++) h = (h + static_cast<unsigned char>(name[i])) * 4;
    return int32_t((h >> 2) & 0x3ffffff) - (1 << 25);
}

int bip_read_token(worker* w) {
    int32_t ch, after_name;
    if (!check_small(deref(w->x[0]), -1, 255, 1, &ch)) return 0;
    if (!check_small(deref(w->x[1]), INT32_MIN, INT32_MAX, 2, &after_name)) return 0;
    if (!current_input) return 0;

    token_buffer b;
    char local[TOKEN_BUFFER_BYTES];
    buffer_init(&b, local, sizeof local);
    token_reader r;
    reader_init(&r, current_input, &b);
    token_scan t = {};
    scan_token(&r, &b, ch, after_name == 1, &t);
    if (r.thrown) {
        buffer_release(&b);
        return 0;
    }
    b.bytes[b.length] = 0;
    if (b.out_of_room || !make_token_room(token_words(t.kind, b.length) + TOKEN_MARGIN_WORDS)) {
        if (b.out_of_room) give_up_with_error(ERR_NO_MEMORY);
        buffer_release(&b);
        return 0;
    }
    term token = build_token(&t, b.bytes, b.length);
    buffer_release(&b);
    if (!token) return 0;
    return give_output(w->x[2], token) && give_output(w->x[3], make_small(t.next)) &&
           give_output(w->x[4], make_small(t.status));
}

// --- A clause's tokens in one call ----------------------------------------------

namespace {

// Nothing is kept when the buffer has no room for it: the buffer is then
// out of room, which the clause's reader checks once, at its end.
void keep_token(token_buffer* kept, const token_scan* t, const token_buffer* text, bool negative) {
    kept_token k = {};
    k.kind = uint8_t(t->kind);
    k.negative = negative;
    k.radix = uint8_t(t->radix);
    k.word = t->kind == TK_CODE ? uint32_t(t->value) : t->kind == TK_NUMBER ? uint32_t(t->text_at) : t->word;
    k.length = uint32_t(text->length);
    size_t need = sizeof k + text->length + 1;
    // A short text is copied as a whole word block, which the compiler
    // inlines: the text buffer always has that many bytes, and the kept
    // buffer is made to.
    constexpr size_t SHORT_TEXT = 16;
    if (kept->length + need + SHORT_TEXT >= kept->capacity && !buffer_make_room(kept, need + SHORT_TEXT)) return;
    char* at = kept->bytes + kept->length;
    memcpy(at, &k, sizeof k);
    if (text->length <= SHORT_TEXT) memcpy(at + sizeof k, text->bytes, SHORT_TEXT);
    else memcpy(at + sizeof k, text->bytes, text->length);
    at[sizeof k + text->length] = 0;
    kept->length += need;
}

// Index-Line pairs, kept as the clause is read: an entry for the first
// token and one for each token that starts a later line than the one
// before it (none when the buffer is out of room).
void keep_line(token_buffer* lines, uint32_t index, int32_t line, int32_t* last) {
    if (index > 0 && line == *last) return;
    int32_t pair[2] = {int32_t(index), line};
    if (buffer_append(lines, pair, sizeof pair)) *last = line;
}

// x0 holds the list, x1 its last cell (x2 to x4 are the outputs): both
// survive the growth of the heap that building a token may cause.
constexpr unsigned LIST_HEAD = 0, LIST_LAST = 1;

void list_start() { engine_worker->x[LIST_HEAD] = engine_worker->x[LIST_LAST] = ATOM_NIL; }

void list_add(term element) {
    worker* w = engine_worker;
    w->x[LIVE_ARGS] = element;
    reserve_heap_words(2, LIVE_ARGS + 1);
    eaddr cell = w->h;
    cell_at(cell) = w->x[LIVE_ARGS];
    cell_at(cell + 4) = ATOM_NIL;
    w->h = cell + 8;
    if (w->x[LIST_HEAD] == ATOM_NIL) w->x[LIST_HEAD] = make_list(cell);
    else cell_at(compound_addr(w->x[LIST_LAST]) + 4) = make_list(cell);
    w->x[LIST_LAST] = make_list(cell);
}

term build_kept(const kept_token* k, const char* text, term neg_atom) {
    token_scan t = {};
    t.kind = token_kind(k->kind);
    t.word = k->word;
    t.value = int32_t(k->word);
    t.text_at = k->word;
    t.radix = k->radix;
    term token = build_token(&t, text, k->length);
    if (!token || !k->negative) return token;
    // number(N) becomes neg(N).
    worker* w = engine_worker;
    w->x[LIVE_ARGS] = token;
    reserve_heap_words(2, LIVE_ARGS + 1);
    eaddr at = w->h;
    cell_at(at) = functor_word(neg_atom, 1);
    cell_at(at + 4) = struct_arg(w->x[LIVE_ARGS], 1);
    w->h = at + 8;
    return make_struct(at);
}

term build_pair(term name, int32_t a, int32_t b) {
    worker* w = engine_worker;
    reserve_heap_words(3, LIVE_ARGS);
    eaddr at = w->h;
    cell_at(at) = functor_word(name, 2);
    cell_at(at + 4) = make_small(a);
    cell_at(at + 8) = make_small(b);
    w->h = at + 12;
    return make_struct(at);
}

term build_unary(const char* name, int64_t value) {
    worker* w = engine_worker;
    term v;
    if (small_fits(value)) {
        v = make_small(int32_t(value));
    } else {
        char text[NUMBER_TEXT_BYTES];
        int_to_text(value, 10, text);
        v = text_to_number(text, 10, LIVE_ARGS);
    }
    w->x[LIVE_ARGS] = v;
    reserve_heap_words(2, LIVE_ARGS + 1);
    eaddr at = w->h;
    cell_at(at) = functor_word(intern_atom(name), 1);
    cell_at(at + 4) = w->x[LIVE_ARGS];
    w->h = at + 8;
    return make_struct(at);
}

bool is_minus_name(const token_scan* t, const token_buffer* b) {
    return t->kind == TK_NAME && b->length == 1 && b->bytes[0] == '-';
}

}  // namespace

namespace {

// One clause as scan_clause reads it: its kept tokens and Index-Line
// pairs, and how it ended.
struct clause_read {
    token_buffer text, kept, lines, places;
    // Room for the kept tokens of an ordinary clause, so that it needs no
    // block.
    char text_local[TOKEN_BUFFER_BYTES], kept_local[8 * TOKEN_BUFFER_BYTES], lines_local[TOKEN_BUFFER_BYTES],
        places_local[TOKEN_BUFFER_BYTES];
    token_scan last;  // the end token
    uint32_t count;
    bool too_large, thrown;
    bool out_of_room;  // a buffer could not grow: the tokens are not all kept whole
    int64_t size;
};

void scan_clause(stream_record* in, int ch, int64_t limit, clause_read* c) {
    buffer_init(&c->text, c->text_local, sizeof c->text_local);
    buffer_init(&c->kept, c->kept_local, sizeof c->kept_local);
    buffer_init(&c->lines, c->lines_local, sizeof c->lines_local);
    buffer_init(&c->places, c->places_local, sizeof c->places_local);
    token_reader r;
    reader_init(&r, in, &c->text);
    if (ch == FIRST_CHAR_UNREAD) ch = next_char(&r, 0);
    stream_record* counts = stream_counts(in);
    token_buffer* b = &c->text;
    uint32_t count = 0;
    int32_t last_line = 0;
    int64_t start_chars = 0;
    bool too_large = false;
    int after = 0;
    token_scan t = {};
    for (;;) {
        b->length = 0;
        t = token_scan{};
        bool after_name = after == TOKEN_ATOM_OR_CLOSE;
        ch = pass_buffered_layout(&r, ch, &after_name);
        if (!scan_buffered_token(&r, b, ch, after_name, &t)) scan_token(&r, b, ch, after_name, &t);
        bool negative = false;
        if (!r.thrown && is_minus_name(&t, b) && is_digit_char(t.next)) {
            token_scan minus = t;
            b->length = 0;
            ch = t.next;
            t = token_scan{};
            scan_token(&r, b, ch, false, &t);
            negative = t.kind == TK_NUMBER || t.kind == TK_CODE;
            if (negative) t.line = minus.line, t.column = minus.column;
        }
        if (r.thrown) break;
        if (!too_large) {
            keep_line(&c->lines, count, counts->line_count + (t.next == '\n' ? 0 : 1), &last_line);
            int32_t place[2] = {t.line, t.column};
            buffer_append(&c->places, place, sizeof place);
        }
        if (count == 0) start_chars = counts->char_count;
        bool end = t.kind == TK_WORD && (t.word == atom_const(A_DOT) || t.word == ATOM_NIL);
        if (end) break;
        if (!too_large && limit >= 0 && counts->char_count - start_chars > limit) {
            // Too large: the rest is only read, up to the end of the clause.
            too_large = true;
            c->kept.length = 0;
            c->places.length = 0;
        }
        if (!too_large) keep_token(&c->kept, &t, b, negative);
        count++;
        after = t.status;
        ch = t.next;
    }
    c->last = t;
    c->count = count;
    c->too_large = too_large;
    // A buffer that ran out of room took nothing more, and the clause is
    // read to its end as one too large is: its tokens are not given.
    c->out_of_room = !too_large && (c->text.out_of_room || c->kept.out_of_room || c->lines.out_of_room ||
                                    c->places.out_of_room);
    c->thrown = r.thrown;
    if (r.thrown) return;
    // The character after the end token is consumed when it is layout and
    // put back otherwise; the end of the file is put back for the next read.
    if (t.word != atom_const(A_DOT)) unget_char(-1, in);
    else if (t.next < 0 || t.next > ' ') unget_char(t.next, in);
    c->size = counts->char_count - start_chars;
}

void release_clause(clause_read* c) {
    buffer_release(&c->places);
    buffer_release(&c->lines);
    buffer_release(&c->kept);
    buffer_release(&c->text);
}

bool ended_by_dot(const clause_read* c) { return c->last.word == atom_const(A_DOT); }

// Tokens, End and Lines into the outputs in x2, x3 and x4; the buffers
// are released. Lines ends with places(Ps), Ps the Line-Column of the
// first character of each token and of the end (both from 1), which a
// syntax error's report takes from here: the text is not read again,
// since a source need not be a file that can be.
int give_clause_tokens(worker* w, clause_read* c) {
    // The tokens (each with its list cell and neg/1), the Index-Line pairs,
    // the places and the end term, made room for at once: each is then
    // built where the heap has room. Only the clauses that the native
    // parser leaves come here, so the words are counted here and not as the
    // clause is read.
    const char* at = c->kept.bytes;
    const char* end = c->kept.bytes + c->kept.length;
    size_t places = c->places.length / (2 * sizeof(int32_t));
    uint64_t words = 5 * (c->lines.length / (2 * sizeof(int32_t))) + 5 * uint64_t(places) + 20 + TOKEN_MARGIN_WORDS;
    for (const char* p = at; p < end;) {
        kept_token k;
        memcpy(&k, p, sizeof k);
        words += 2 + token_words(token_kind(k.kind), k.length) + (k.negative ? 2 : 0);
        p += sizeof k + k.length + 1;
    }
    if (!make_token_room(words)) {
        release_clause(c);
        return 0;
    }
    list_start();
    term neg_atom = intern_atom("neg");
    while (at < end) {
        kept_token k;
        memcpy(&k, at, sizeof k);
        term token = build_kept(&k, at + sizeof k, neg_atom);
        if (!token) {
            release_clause(c);
            return 0;
        }
        list_add(token);
        at += sizeof k + k.length + 1;
    }
    if (!give_output(w->x[2], w->x[LIST_HEAD])) {
        release_clause(c);
        return 0;
    }
    list_start();
    for (size_t i = 0; i < c->lines.length; i += 2 * sizeof(int32_t)) {
        int32_t pair[2];
        memcpy(pair, c->lines.bytes + i, sizeof pair);
        list_add(build_pair(atom_const(A_MINUS), pair[0], pair[1]));
    }
    // The places' list, five words each, then places/1 around it, in the
    // room made above.
    static term places_atom = intern_atom("places");
    eaddr cells = w->h;
    for (size_t i = 0; i < places; i++) {
        int32_t place[2];
        memcpy(place, c->places.bytes + i * sizeof place, sizeof place);
        eaddr at = cells + 20 * i;
        cell_at(at) = make_struct(at + 8);
        cell_at(at + 4) = i + 1 < places ? make_list(at + 20) : ATOM_NIL;
        cell_at(at + 8) = functor_word(atom_const(A_MINUS), 2);
        cell_at(at + 12) = make_small(place[0]);
        cell_at(at + 16) = make_small(place[1]);
    }
    eaddr wrap = cells + 20 * places;
    cell_at(wrap) = functor_word(places_atom, 1);
    cell_at(wrap + 4) = places ? make_list(cells) : ATOM_NIL;
    w->h = wrap + 8;
    list_add(make_struct(wrap));
    release_clause(c);
    if (!give_output(w->x[4], w->x[LIST_HEAD])) return 0;
    term end_term = c->too_large   ? build_unary("too_large", c->size)
                    : ended_by_dot(c) ? intern_atom("end")
                                      : build_unary("eof", c->last.status);
    return give_output(w->x[3], end_term);
}

// The common start of both natives below: their first three arguments
// checked (the stream, the first character, the limit), their last three,
// the outputs, moved down to x2..x4 where the building expects them, and
// the clause read. False with nothing to give: a bad argument (the error
// raised), an interrupt that threw during a read, or a clause that its
// buffers had no room for (read to its end, the error noted). `in` is the
// stream when the caller has resolved it already, else null.
bool read_clause_of(worker* w, const char* name, unsigned arity, stream_record* in, clause_read* c) {
    if (!in) in = stream_from_term(w->x[0], STREAM_INPUT, 0);
    if (!in) return raise_error(name, arity, 1);
    int32_t ch;
    if (!check_small(deref(w->x[1]), FIRST_CHAR_UNREAD, 255, 2, &ch)) return false;
    term limit_arg = deref(w->x[2]);
    int64_t limit = is_small(limit_arg) ? small_value(limit_arg) : -1;
    for (unsigned i = 0; i < 3; i++) w->x[2 + i] = w->x[arity - 3 + i];
    scan_clause(in, ch, limit, c);
    if (!c->thrown && !c->out_of_room) return true;
    release_clause(c);
    if (c->out_of_room && !c->thrown) give_up_with_error(ERR_NO_MEMORY);
    return false;
}

}  // namespace

int bip_read_clause_tokens(worker* w) {
    clause_read c;
    return read_clause_of(w, "$read_clause_tokens", 6, nullptr, &c) && give_clause_tokens(w, &c);
}

int bip_read_clause_term(worker* w) {
    term double_quotes = deref(w->x[3]);
    stream_record* in = nullptr;
    if (deref(w->x[1]) == make_small(FIRST_CHAR_UNCHECKED)) {
        in = stream_from_term(w->x[0], STREAM_INPUT, 0);
        if (!in || stream_at_end(in)) {
            static term retry_atom = intern_atom("retry");
            return give_output(w->x[4], ATOM_NIL) && give_output(w->x[5], retry_atom) &&
                   give_output(w->x[6], ATOM_NIL);
        }
        w->x[1] = make_small(FIRST_CHAR_UNREAD);
    }
    clause_read c;
    if (!read_clause_of(w, "$read_clause_term", 7, in, &c)) return 0;
    term t, vars;
    parse_outcome parsed = PARSE_DECLINED;
    if (ended_by_dot(&c) && !c.too_large)
        parsed = parse_clause_tokens(c.kept.bytes, c.kept.length, double_quotes, LIVE_ARGS, &t, &vars);
    if (parsed == PARSE_NO_ROOM) {
        release_clause(&c);
        return 0;
    }
    if (parsed == PARSE_DECLINED) return give_clause_tokens(w, &c);
    int32_t first[2];
    memcpy(first, c.lines.bytes, sizeof first);
    release_clause(&c);
    static term term_atom = intern_atom("term");
    // The parser left room for these.
    eaddr at = w->h;
    cell_at(at) = functor_word(term_atom, 2);
    cell_at(at + 4) = t;
    cell_at(at + 8) = vars;
    cell_at(at + 12) = functor_word(atom_const(A_MINUS), 2);
    cell_at(at + 16) = make_small(0);
    cell_at(at + 20) = make_small(first[1]);
    cell_at(at + 24) = make_struct(at + 12);
    cell_at(at + 28) = ATOM_NIL;
    w->h = at + 32;
    return give_output(w->x[2], ATOM_NIL) && give_output(w->x[3], make_struct(at)) &&
           give_output(w->x[4], make_list(at + 24));
}

int bip_read_init(worker* w) { return !opt_f; }

int bip_prompt(worker* w) {
    term now = deref(w->x[1]);
    if (is_ref(now)) {
        set_error_state(0, "", make_small(0));
        return raise_error("$prompt", 2, 2);
    }
    if (!is_atom(now)) {
        set_error_state(ERR_TOKEN_NOT_ATOM, "", now);
        return raise_error("$prompt", 2, 2);
    }
    if (!prompt_atom) reset_prompt_atom();
    if (!unify_terms(w->x[0], prompt_atom)) return 0;
    prompt_atom = now;
    return 1;
}
