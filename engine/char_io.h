// Character input and output over stream records: counted reads with the
// interactive prompt and interrupt path, counted writes, the writer of
// atomic terms, formatted messages, and the C interface's character
// operations.
#ifndef TOLVANE_ENGINE_CHAR_IO_H
#define TOLVANE_ENGINE_CHAR_IO_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "engine/char_classes.h"
#include "engine/streams.h"
#include "engine/records.h"
#include "engine/terms.h"

// --- Reading ---------------------------------------------------------------
// Results of a read: 0..255 a byte; READ_EOF; READ_ERROR (260 recorded);
// READ_THROWN (the interrupt handler raised an exception that is already
// on its way: the caller just fails).
constexpr int READ_EOF = -1;
constexpr int READ_ERROR = -2;
constexpr int READ_THROWN = -3;

// Counts one character read or written by the newline rule.
inline void count_char(stream_record* k, int ch) {
    k->char_count++;
    if (ch == '\n') {
        k->prev_line_start = k->line_start;
        k->line_count++;
        k->line_start = k->char_count;
    }
}

// The buffered path: a file stream that is not interactive and has no
// character pushed back is read straight from its FILE's buffer (the C
// library refills it at its end), so that a character costs no call
// through the stream's operations. Gives READ_FULL_PATH for any other
// stream, and for one already at its end (whose read is an error).
constexpr int READ_FULL_PATH = -4;
// The FILE the buffered path reads for s, or null when s is of a kind that
// always takes the full path. A reader that holds it across reads passes
// it to stream_getc_from.
inline FILE* stream_buffered_file(const stream_record* s) {
    if ((s->flags & STREAM_INTERACTIVE) || fn_from_handle<int(void*)>(s->get) != file_getc) return nullptr;
    return static_cast<FILE*>(s->handle);
}
// Layout that a skipping read passes: the class-0 characters but NUL, which
// the tokenizer refuses where it stands.
inline bool is_skipped_layout(int ch) { return ch > 0 && char_class(ch) == CC_OTHER; }
inline int stream_getc_from(stream_record* s, FILE* f, int skip_layout) {
    if (s->peek != -2 || feof_unlocked(f)) return READ_FULL_PATH;
    for (;;) {
        int ch = getc_unlocked(f);
        if (ch < 0) {
            count_char(s, READ_EOF);
            return READ_EOF;
        }
        count_char(s, ch);
        if (!skip_layout || !is_skipped_layout(ch)) return ch;
    }
}
// The buffered path a run at a time: the bytes that f's buffer holds and
// no read has taken yet (none when s has a character pushed back, or off
// the C library whose buffer this knows). A reader that takes n of them
// calls stream_take_buffered, which counts them: they hold no newline;
// stream_take_buffered_char takes the next one, counted as any.
inline size_t stream_buffered_run(const stream_record* s, FILE* f, const unsigned char** at) {
#ifdef __GLIBC__
    if (s->peek != -2 || f->_IO_read_ptr >= f->_IO_read_end) return 0;
    *at = reinterpret_cast<const unsigned char*>(f->_IO_read_ptr);
    return size_t(f->_IO_read_end - f->_IO_read_ptr);
#else
    (void)s, (void)f, (void)at;
    return 0;
#endif
}
inline void stream_take_buffered(stream_record* s, FILE* f, size_t n) {
#ifdef __GLIBC__
    f->_IO_read_ptr += n;
    s->char_count += int32_t(n);
#else
    (void)s, (void)f, (void)n;
#endif
}
inline int stream_take_buffered_char(stream_record* s, FILE* f) {
#ifdef __GLIBC__
    int c = static_cast<unsigned char>(*f->_IO_read_ptr++);
    count_char(s, c);
    return c;
#else
    return stream_getc_from(s, f, 0);
#endif
}
inline int stream_getc_buffered(stream_record* s, int skip_layout) {
    FILE* f = stream_buffered_file(s);
    return f ? stream_getc_from(s, f, skip_layout) : READ_FULL_PATH;
}
// Whether the stream's own operation finds it at its end.
inline bool stream_at_end(const stream_record* s) { return fn_from_handle<int(void*)>(s->at_eof)(s->handle) > 0; }
// Every read of any stream: the prompt, interrupts, pushed-back
// characters, the end-of-file error and the stream's own operations.
int stream_getc_full(stream_record* s, int skip_layout, definition* caller);

// The next character of a stream, counted. With skip_layout, characters of
// class 0 are skipped. caller is the definition of the built-in the read
// serves (null: a pending interrupt is not run during the read).
inline int stream_getc(stream_record* s, int skip_layout, definition* caller) {
    int ch = stream_getc_buffered(s, skip_layout);
    return ch != READ_FULL_PATH ? ch : stream_getc_full(s, skip_layout, caller);
}
// The read path of an interactive stream: prompt at column 0, the wait kept
// out of run time, the front end's filter, Ctrl-C handled during the wait.
int interactive_getc(stream_record* s, int skip_layout, definition* caller);
// The atom whose text is written as the prompt; every engine reset sets it
// to '|: ' ($prompt/2 swaps it).
extern term prompt_atom;
void reset_prompt_atom();
// Push a character (or -1) back, undoing its count.
void unget_char(int ch, stream_record* s);

// The definition of special predicate p, which a read serves (null before
// the built-in table is defined).
definition* special_caller(special_pred p);

// --- Writing -----------------------------------------------------------------
// n times put(ch) and count it (nothing when n <= 0).
void stream_putc_n(int ch, int64_t n, stream_record* s);
// A whole text; with no_newline the caller vouches that it holds none and
// only the length is counted.
void stream_puts(stream_record* s, const char* text, int no_newline);
// printf-style text to a stream (the whole text, however long); gives its
// length, or -1 when the format could not be expanded.
int stream_vprintf(stream_record* s, const char* format, va_list ap);
int message_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes a dereferenced atomic term: a variable as _N, a number's text, an
// atom (quoted where it needs it when quoted is set), the name of a
// structure's functor, "." for a list cell. A number's text is made whole
// in the scratch text buffer first: where the space cannot hold it,
// nothing is written and the result is false, with the heap's resource
// error noted (engine/memory_error.h).
bool write_atomic(term t, int quoted, stream_record* s);
// 'text' with the escapes that the atom's escapes flag and the escape flag
// ask for.
void write_quoted_atom(stream_record* s, const char* text, size_t length, int escapes);

// Runs the Ctrl-C handler during a read: the goal true/0 once through the
// query interface, so that the pending event is taken. Gives -1 when the
// handler raised an exception, which it has thrown again; set by the C
// interface. While unset, a read does not wait for the handler.
extern int (*read_interrupt_hook)();
// A C function (file descriptor) -> int run before each terminal byte is
// read, or null.
typedef int (*read_hook_fn)(int fd);
extern read_hook_fn read_hook;

// C interface.
int QV_read_char();
int QV_stream_read_char(stream_record* s);
void QV_write_char(int code);
void QV_stream_write_char(int code, stream_record* s);
void QV_write_line(const char* text);
void QV_stream_write_text(const char* text, stream_record* s);
int QV_write_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
int QV_stream_write_format(stream_record* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int QV_stream_flush(stream_record* s);
read_hook_fn QV_hook_before_read(read_hook_fn hook);

constexpr int32_t ERR_CHAR_RANGE = 514;
constexpr int32_t ERR_NOT_INTEGER = 0x301;

#endif
