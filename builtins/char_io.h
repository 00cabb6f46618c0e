// Character input and output over stream records: counted reads with the
// interactive prompt and interrupt path, counted writes, the writer of
// atomic terms, formatted messages, and the character built-ins.
#ifndef TOLVANE_BUILTINS_CHAR_IO_H
#define TOLVANE_BUILTINS_CHAR_IO_H

#include <cstdarg>
#include <cstdint>

#include "builtins/streams.h"
#include "engine/records.h"
#include "engine/terms.h"

// Counts one character read or written by the newline rule.
void count_char(stream_record* counts, int ch);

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
// structure's functor, "." for a list cell.
void write_atomic(term t, int quoted, stream_record* s);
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

// Built-ins.
int bip_get_1(worker* w);
int bip_get_2(worker* w);
int bip_get0_1(worker* w);
int bip_get0_2(worker* w);
int bip_unget_1(worker* w);
int bip_unget_2(worker* w);
int bip_eof_0(worker* w);
int bip_eof_1(worker* w);
int bip_skip_1(worker* w);
int bip_skip_2(worker* w);
int bip_nl_0(worker* w);
int bip_nl_1(worker* w);
int bip_put_1(worker* w);
int bip_put_2(worker* w);
int bip_tab_1(worker* w);
int bip_tab_2(worker* w);
int bip_display_1(worker* w);
int bip_display_2(worker* w);
int bip_write_1(worker* w);   // $write/1
int bip_write_2(worker* w);   // $write/2
int bip_format_print_float(worker* w);    // $format_print_float/3
int bip_format_print_integer(worker* w);  // $format_print_integer/3

constexpr int32_t ERR_CHAR_RANGE = 514;
constexpr int32_t ERR_NOT_INTEGER = 0x301;

#endif
