// Counted reads and writes on stream records, the interactive read path,
// the atomic writer and the C interface's character operations.
#include "engine/char_io.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "engine/flags.h"
#include "engine/atoms.h"
#include "engine/char_classes.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/hooks.h"
#include "engine/run_clocks.h"
#include "engine/block_alloc.h"
#include "engine/number_text.h"
#include "engine/terminal.h"
#include "engine/unify.h"
#include "engine/utf8.h"

int (*read_interrupt_hook)() = nullptr;
read_hook_fn read_hook = nullptr;
term prompt_atom = 0;

void reset_prompt_atom() { prompt_atom = intern_atom("|: "); }

void unget_char(int ch, stream_record* s) {
    s->peek = ch;
    stream_record* k = stream_counts(s);
    if (ch == '\n') {
        k->line_start = k->prev_line_start;
        k->line_count--;
    }
    k->char_count--;
}

// --- Output ------------------------------------------------------------------------

static bool puts_through_file(const stream_record* s) {
    static const eaddr file_put = fn_handle_of(file_putc);
    return s->put == file_put;
}

void stream_putc_n(int ch, int64_t n, stream_record* s) {
    auto put = fn_from_handle<int(int, void*)>(s->put);
    stream_record* k = stream_counts(s);
    // Only a FILE's putc gives EOF for a failed write; other streams'
    // operations (a null stream's refusal) may give it for nothing lost.
    bool file = puts_through_file(s);
    for (int64_t i = 0; i < n; i++) {
        if (put(ch, s->handle) < 0 && file) note_write_failure(s);
        count_char(k, ch);
    }
}

void stream_puts(stream_record* s, const char* text, int no_newline) {
    if (output_poll_hook) output_poll_hook();
    size_t n = strlen(text);
    if (puts_through_file(s)) {
        if (fputs(text, static_cast<FILE*>(s->handle)) == EOF) note_write_failure(s);
    } else {
        auto put = fn_from_handle<int(int, void*)>(s->put);
        for (size_t i = 0; i < n; i++) put(static_cast<unsigned char>(text[i]), s->handle);
    }
    stream_record* k = stream_counts(s);
    if (no_newline) {
        k->char_count += int32_t(n);
    } else {
        for (size_t i = 0; i < n; i++) count_char(k, static_cast<unsigned char>(text[i]));
    }
}

// --- Formatted output in pieces ------------------------------------------------
// A message too long for the local buffer goes out a piece at a time, so
// that it needs no room of its own however long it is (a full space
// writes it as well as any other): the format's literal runs and each %s
// text straight to the stream, every other conversion formatted alone into
// a local buffer.

namespace {

constexpr size_t MESSAGE_BUFFER_BYTES = 2048;

// n bytes of a text (no NUL among them) through a piece buffer.
void put_bytes(stream_record* s, const char* p, size_t n) {
    char piece[256];
    while (n) {
        size_t k = n < sizeof piece - 1 ? n : sizeof piece - 1;
        memcpy(piece, p, k);
        piece[k] = 0;
        stream_puts(s, piece, 0);
        p += k;
        n -= k;
    }
}

// One conversion of a format: %[flags][width][.precision][length]letter.
struct conversion {
    char flags[8];
    unsigned flag_count;
    int width;      // -1: none, or given by an argument (star_width)
    int precision;  // -1: none
    bool star_width, star_precision;
    char length[3];
    char letter;
    const char* end;  // just past the letter
};

// A width or precision; one beyond any text's length stays at that bound.
int read_digits(const char** at) {
    const char* p = *at;
    int v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < 100000000) v = v * 10 + (*p - '0');
    *at = p;
    return v;
}

bool parse_conversion(const char* p, conversion* c) {
    *c = {};
    c->width = c->precision = -1;
    while (*p && strchr("-+ #0'I", *p)) {
        if (c->flag_count + 1 < sizeof c->flags) c->flags[c->flag_count++] = *p;
        p++;
    }
    if (*p == '*') {
        c->star_width = true;
        p++;
    } else if (*p >= '0' && *p <= '9') {
        c->width = read_digits(&p);
        if (*p == '$') return false;  // positional arguments
    }
    if (*p == '.') {
        p++;
        c->precision = 0;
        if (*p == '*') {
            c->star_precision = true;
            p++;
        } else {
            c->precision = read_digits(&p);
        }
    }
    unsigned n = 0;
    while (n < 2 && *p && strchr("hlLqjzt", *p)) c->length[n++] = *p++;
    c->letter = *p;
    if (!c->letter || !strchr("diouxXeEfFgGaAcspnmCS", c->letter)) return false;
    c->end = p + 1;
    return true;
}

// Whether every conversion of the format is one the pieces can take.
bool format_in_pieces_ok(const char* format) {
    for (const char* p = strchr(format, '%'); p; p = strchr(p, '%')) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        conversion c;
        if (!parse_conversion(p + 1, &c)) return false;
        p = c.end;
    }
    return true;
}

bool has_length(const conversion& c, const char* l) { return strcmp(c.length, l) == 0; }

// A conversion formatted alone; a text longer than the buffer (only a
// width or a precision of thousands makes one) takes a block of its size
// where the space has one, and is cut to the buffer where it has not.
template <typename T>
size_t put_one(stream_record* s, const char* alone, T value) {
    char local[MESSAGE_BUFFER_BYTES];
    int n = snprintf(local, sizeof local, alone, value);
    if (n < 0) return 0;
    if (size_t(n) < sizeof local) {
        put_bytes(s, local, size_t(n));
        return size_t(n);
    }
    if (char* big = static_cast<char*>(block_try_alloc(size_t(n) + 1))) {
        snprintf(big, size_t(n) + 1, alone, value);
        put_bytes(s, big, size_t(n));
        block_free(big, size_t(n) + 1);
        return size_t(n);
    }
    put_bytes(s, local, sizeof local - 1);
    return sizeof local - 1;
}

template <typename T>
void store_count(void* at, size_t n) {
    *static_cast<T*>(at) = T(n);
}

// The conversion alone, with its width and precision written out.
const char* format_alone(const conversion& c, char (&alone)[48]) {
    int k = snprintf(alone, sizeof alone, "%%%.*s", int(c.flag_count), c.flags);
    if (c.width >= 0) k += snprintf(alone + k, sizeof alone - size_t(k), "%d", c.width);
    if (c.precision >= 0) k += snprintf(alone + k, sizeof alone - size_t(k), ".%d", c.precision);
    snprintf(alone + k, sizeof alone - size_t(k), "%s%c", c.length, c.letter);
    return alone;
}

size_t put_conversion(stream_record* s, conversion& c, va_list* ap, size_t written) {
    char alone[48];
    if (c.star_width) {
        int w = va_arg(*ap, int);
        if (w < 0) {
            if (c.flag_count + 1 < sizeof c.flags) c.flags[c.flag_count++] = '-';
            w = w == INT32_MIN ? INT32_MAX : -w;
        }
        c.width = w;
    }
    if (c.star_precision) {
        int p = va_arg(*ap, int);
        c.precision = p < 0 ? -1 : p;
    }
    bool left = memchr(c.flags, '-', c.flag_count) != nullptr;
    if (c.letter == 's' && !c.length[0]) {
        const char* text = va_arg(*ap, const char*);
        // A null pointer gets the C library's text for it.
        if (!text) return put_one(s, format_alone(c, alone), text);
        size_t len = c.precision >= 0 ? strnlen(text, size_t(c.precision)) : strlen(text);
        size_t pad = c.width > 0 && size_t(c.width) > len ? size_t(c.width) - len : 0;
        if (!left) stream_putc_n(' ', int64_t(pad), s);
        put_bytes(s, text, len);
        if (left) stream_putc_n(' ', int64_t(pad), s);
        return len + pad;
    }
    if (c.letter == 'n') {
        void* at = va_arg(*ap, void*);
        if (has_length(c, "hh")) store_count<signed char>(at, written);
        else if (has_length(c, "h")) store_count<short>(at, written);
        else if (has_length(c, "l")) store_count<long>(at, written);
        else if (has_length(c, "ll") || has_length(c, "q")) store_count<long long>(at, written);
        else if (has_length(c, "j")) store_count<intmax_t>(at, written);
        else if (has_length(c, "z")) store_count<size_t>(at, written);
        else if (has_length(c, "t")) store_count<ptrdiff_t>(at, written);
        else store_count<int>(at, written);
        return 0;
    }
    format_alone(c, alone);
    switch (c.letter) {
    case 'd':
    case 'i':
        if (has_length(c, "l")) return put_one(s, alone, va_arg(*ap, long));
        if (has_length(c, "ll") || has_length(c, "q")) return put_one(s, alone, va_arg(*ap, long long));
        if (has_length(c, "j")) return put_one(s, alone, va_arg(*ap, intmax_t));
        if (has_length(c, "z")) return put_one(s, alone, va_arg(*ap, ssize_t));
        if (has_length(c, "t")) return put_one(s, alone, va_arg(*ap, ptrdiff_t));
        return put_one(s, alone, va_arg(*ap, int));
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        if (has_length(c, "l")) return put_one(s, alone, va_arg(*ap, unsigned long));
        if (has_length(c, "ll") || has_length(c, "q")) return put_one(s, alone, va_arg(*ap, unsigned long long));
        if (has_length(c, "j")) return put_one(s, alone, va_arg(*ap, uintmax_t));
        if (has_length(c, "z")) return put_one(s, alone, va_arg(*ap, size_t));
        if (has_length(c, "t")) return put_one(s, alone, va_arg(*ap, ptrdiff_t));
        return put_one(s, alone, va_arg(*ap, unsigned));
    case 'c':
    case 'C':
        if (c.letter == 'C' || has_length(c, "l")) return put_one(s, alone, va_arg(*ap, wint_t));
        return put_one(s, alone, va_arg(*ap, int));
    case 's':
    case 'S':
        return put_one(s, alone, va_arg(*ap, const wchar_t*));
    case 'p':
        return put_one(s, alone, va_arg(*ap, void*));
    case 'm':
        return put_one(s, alone, 0);
    default:  // the floating conversions
        if (has_length(c, "L")) return put_one(s, alone, va_arg(*ap, long double));
        return put_one(s, alone, va_arg(*ap, double));
    }
}

size_t printf_in_pieces(stream_record* s, const char* format, va_list* ap) {
    size_t written = 0;
    const char* p = format;
    while (*p) {
        const char* q = strchr(p, '%');
        size_t run = q ? size_t(q - p) : strlen(p);
        put_bytes(s, p, run);
        written += run;
        if (!q) break;
        if (q[1] == '%') {
            put_bytes(s, "%", 1);
            written++;
            p = q + 2;
            continue;
        }
        conversion c;
        parse_conversion(q + 1, &c);
        written += put_conversion(s, c, ap, written);
        p = c.end;
    }
    return written;
}

}  // namespace

int stream_vprintf(stream_record* s, const char* format, va_list ap) {
    char local[MESSAGE_BUFFER_BYTES];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(local, sizeof local, format, ap);
    if (n < 0) {
        va_end(again);
        return -1;
    }
    if (size_t(n) < sizeof local) {
        stream_puts(s, local, 0);
    } else if (format_in_pieces_ok(format)) {
        printf_in_pieces(s, format, &again);
    } else if (char* big = static_cast<char*>(block_try_alloc(size_t(n) + 1))) {
        // Positional arguments: the whole text, where the space has room.
        vsnprintf(big, size_t(n) + 1, format, again);
        stream_puts(s, big, 0);
        block_free(big, size_t(n) + 1);
    } else {
        stream_puts(s, local, 0);
        n = int(sizeof local - 1);
    }
    va_end(again);
    return n;
}

int message_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = stream_vprintf(user_error, format, ap);
    va_end(ap);
    return n;
}

// --- The atomic writer -------------------------------------------------------------

static void write_var_name(term ref, stream_record* s) {
    const worker* w = engine_worker;
    eaddr a = ref_addr(ref);
    uint32_t n = is_local_ref(ref) ? (w->heap_end - w->heap_start) / 4 + (a - w->local_start) / 4
                                   : (a - w->heap_start) / 4;
    char text[16];
    snprintf(text, sizeof text, "_%u", n);
    stream_puts(s, text, 1);
}

// A byte as an escape that closes itself, so that a digit after it cannot
// join it.
static char* put_hex_escape(char* p, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    *p++ = '\\';
    *p++ = 'x';
    *p++ = digits[c >> 4];
    *p++ = digits[c & 15];
    *p++ = '\\';
    return p;
}

// The quoted text goes out in chunks of this buffer, so that an atom of
// any length needs no room beyond it. A character takes at most twenty
// bytes of it (four bytes, each escaped as \xHH\).
constexpr size_t QUOTED_CHUNK_BYTES = 2048;
constexpr size_t QUOTED_CHARACTER_BYTES = 20;

// One character of an atom's quoted text, from bytes[*at] (a UTF-8
// sequence takes all its bytes: *at is left on the last one).
static char* quote_character(char* p, const unsigned char* bytes, size_t length, size_t* at, bool escapes,
                             bool escapes_on) {
    size_t i = *at;
    unsigned char c = bytes[i];
    if (!escapes) {
        *p++ = char(c);
    } else if (!escapes_on) {
        if (c == '\'') *p++ = '\'';
        *p++ = char(c);
    } else if (c >= 0x80 && text_is_utf8()) {
        // A character is one sequence: shown whole when it is visible,
        // else every byte of it escaped; a byte that starts no sequence is
        // escaped alone.
        uint32_t code;
        int n = utf8_sequence(bytes + i, length - i, &code);
        if (n == 0) return put_hex_escape(p, c);
        bool visible = utf8_printable(code);
        for (int k = 0; k < n; k++, i++) {
            if (visible) *p++ = char(bytes[i]);
            else p = put_hex_escape(p, bytes[i]);
        }
        *at = i - 1;
    } else if (c == '\'' || c == '\\') {
        *p++ = '\\';
        *p++ = char(c);
    } else if (c == ' ' || (c >= 32 && c != 127 && char_class(c) != CC_OTHER)) {
        *p++ = char(c);
    } else {
        const char* letter = nullptr;
        switch (c) {
        case 7: letter = "a"; break;
        case 8: letter = "b"; break;
        case 9: letter = "t"; break;
        case 10: letter = "n"; break;
        case 11: letter = "v"; break;
        case 12: letter = "f"; break;
        case 13: letter = "r"; break;
        case 27: letter = "e"; break;
        case 127: letter = "d"; break;
        default: break;
        }
        if (letter) {
            *p++ = '\\';
            *p++ = *letter;
        } else if (c < 32) {
            *p++ = '\\';
            *p++ = '^';
            *p++ = char(c + 64);
        } else {
            p = put_hex_escape(p, c);
        }
    }
    return p;
}

void write_quoted_atom(stream_record* s, const char* text, size_t length, int escapes) {
    char out[QUOTED_CHUNK_BYTES];
    char* p = out;
    *p++ = '\'';
    // Before the flag cells exist the flag has its default, on.
    bool escapes_on = escapes && flag_escape != atom_const(A_OFF);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        // As many characters as surely fit in the chunk, with room left
        // for the closing quote and the NUL, go without a check each.
        size_t room = size_t(out + sizeof out - 2 - p) / QUOTED_CHARACTER_BYTES;
        if (room == 0) {
            *p = 0;
            stream_puts(s, out, escapes_on);
            p = out;
            continue;
        }
        for (size_t stop = length - i < room ? length : i + room; i < stop; i++)
            p = quote_character(p, bytes, length, &i, escapes != 0, escapes_on);
    }
    *p++ = '\'';
    *p = 0;
    stream_puts(s, out, escapes_on);
}

static void write_atom_text(term atom, int quoted, stream_record* s) {
    atom_record* rec = atom_rec(atom);
    if (quoted && (rec->info & ATOM_NEEDS_QUOTES))
        write_quoted_atom(s, rec->text, rec->length, (rec->info & ATOM_ESCAPES) != 0);
    else
        stream_puts(s, rec->text, !(rec->info & ATOM_ESCAPES));
}

static bool write_number_text(term t, stream_record* s) {
    const char* text = number_to_text(t, 10);
    if (!text) return false;
    stream_puts(s, text, 1);
    return true;
}

bool write_atomic(term t, int quoted, stream_record* s) {
    if (is_ref(t)) {
        write_var_name(t, s);
    } else if (is_small(t)) {
        return write_number_text(t, s);
    } else if (is_atom(t)) {
        write_atom_text(t, quoted, s);
    } else if (is_list(t)) {
        stream_puts(s, ".", 1);
    } else if (is_struct(t)) {
        term f = struct_functor(t);
        if (is_box_header(f)) return write_number_text(t, s);
        if (is_functor(f)) write_atom_text(functor_name(f), quoted, s);
    }
    return true;
}

// --- Reading -------------------------------------------------------------------------

static int op_get(stream_record* s) { return fn_from_handle<int(void*)>(s->get)(s->handle); }
static void op_clear_error(stream_record* s) { fn_from_handle<void(void*)>(s->clear_error)(s->handle); }

static void write_prompt() {
    if (!prompt_atom || !user_error) return;
    atom_record* rec = atom_rec(prompt_atom);
    stream_puts(user_error, rec->text, !(rec->info & ATOM_ESCAPES));
    flush_stream(user_error);
}

static bool input_buffered(FILE* f) {
#ifdef __GLIBC__
    return f->_IO_read_ptr < f->_IO_read_end;
#else
    (void)f;
    return true;  // unknown here: read at once, as before
#endif
}

// A Ctrl-C that arrives after the last check but before the read blocks
// would otherwise wait behind the read until the next line is typed. So
// the wait for input happens in ppoll with SIGINT blocked everywhere else:
// a request either is seen before the wait or ends it. True when a request
// is waiting to be handled.
static bool wait_for_input(stream_record* s) {
    if (s->fd < 0 || s->get != fn_handle_of(file_getc)) return false;
    if (input_buffered(static_cast<FILE*>(s->handle))) return false;
    sigset_t sigint, old;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    if (sigprocmask(SIG_BLOCK, &sigint, &old) != 0) return false;
    bool waiting = interrupt_request_waiting();
    if (!waiting && !sigismember(&old, SIGINT)) {
        pollfd p = {s->fd, POLLIN, 0};
        ppoll(&p, 1, nullptr, &old);
        waiting = interrupt_request_waiting();
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return waiting;
}

// The wait for the terminal does not count as run time.
static int timed_get(stream_record* s) {
    if (user_output && user_output != s) flush_stream(user_output);
    int64_t before = engine_cpu_ms();
    int r = wait_for_input(s) ? -1 : op_get(s);
    int64_t waited = engine_cpu_ms() - before;
    runtime_start += waited;
    runtime_last += waited;
    return term_filter_char(r);
}

// Runs the handler of a pending Ctrl-C. Gives 0, or READ_THROWN.
static int handle_interrupt(definition* caller) {
    if (!caller || !read_interrupt_hook) return 0;
    if (read_interrupt_hook() == -1) return READ_THROWN;
    return 0;
}

struct saved_read_state {
    term x[5];
    term prompt;
};

static void save_read_state(saved_read_state* st) {
    memcpy(st->x, engine_worker->x, sizeof st->x);
    st->prompt = prompt_atom;
}

static void restore_read_state(const saved_read_state* st) {
    memcpy(engine_worker->x, st->x, sizeof st->x);
    prompt_atom = st->prompt;
}

// After the handler ran: the prompt again when the line is still empty.
static void resume_after_handler(const saved_read_state* st) {
    prompt_atom = st->prompt;
    if (stream_list_head->line_start == stream_list_head->char_count) write_prompt();
}

int interactive_getc(stream_record* s, int skip_layout, definition* caller) {
    stream_record* k = stream_list_head;
    for (;;) {
        if (k->line_start == k->char_count) write_prompt();
        int ch;
        if (read_hook && s->fd >= 0) {
            saved_read_state st;
            save_read_state(&st);
            for (;;) {
                int r = read_hook(s->fd);
                if (r > 0) {
                    unsigned char byte;
                    ssize_t got = read(s->fd, &byte, 1);
                    int n = term_filter_char(got == 1 ? byte : got == 0 ? -1 : -1);
                    if (n >= 0 || !interrupt_pending()) {
                        ch = n >= 0 ? n : READ_EOF;
                        break;
                    }
                } else if (term_filter_char(r) >= 0 || !interrupt_pending()) {
                    continue;
                }
                if (!caller || !read_interrupt_hook) {
                    ch = READ_EOF;
                    break;
                }
                if (handle_interrupt(caller) == READ_THROWN) {
                    restore_read_state(&st);
                    return READ_THROWN;
                }
                resume_after_handler(&st);
            }
            restore_read_state(&st);
        } else {
            ch = timed_get(s);
            if (ch < 0 && interrupt_pending() && caller && read_interrupt_hook) {
                saved_read_state st;
                save_read_state(&st);
                do {
                    op_clear_error(s);
                    int32_t seen = interrupt_counter;
                    if (handle_interrupt(caller) == READ_THROWN) {
                        restore_read_state(&st);
                        return READ_THROWN;
                    }
                    resume_after_handler(&st);
                    // A handler that left the request standing would be
                    // run again and again on a stream at its end.
                    if (interrupt_counter == seen) {
                        ch = timed_get(s);
                        break;
                    }
                    ch = timed_get(s);
                } while (ch < 0 && interrupt_pending());
                restore_read_state(&st);
            }
        }
        if (ch < 0) ch = READ_EOF;
        count_char(k, ch);
        if (skip_layout && is_skipped_layout(ch)) continue;
        if (ch == READ_EOF) op_clear_error(s);
        return ch;
    }
}

int stream_getc_full(stream_record* s, int skip_layout, definition* caller) {
    stream_record* k = stream_counts(s);
    if (s->peek != -2) {
        int ch = s->peek;
        s->peek = -2;
        count_char(k, ch);
        if (!(skip_layout && is_skipped_layout(ch))) return ch;
    }
    if (s->flags & STREAM_INTERACTIVE) return interactive_getc(s, skip_layout, caller);
    if (fn_from_handle<int(void*)>(s->at_eof)(s->handle) > 0) {
        set_error_state(ERR_PAST_END, "", make_small(0));
        return READ_ERROR;
    }
    int ch;
    do {
        ch = op_get(s);
        if (ch < 0) ch = READ_EOF;
        count_char(k, ch);
    } while (skip_layout && is_skipped_layout(ch));
    return ch;
}

// --- C interface ---------------------------------------------------------------------

definition* special_caller(special_pred p) { return space_ptr_or_null<definition>(special_preds[p]); }

int QV_read_char() { return stream_getc(current_input, 0, special_caller(SP_GET0_1)); }
int QV_stream_read_char(stream_record* s) { return stream_getc(s, 0, special_caller(SP_GET0_2)); }
void QV_write_char(int code) { stream_putc_n(code, 1, current_output); }
void QV_stream_write_char(int code, stream_record* s) { stream_putc_n(code, 1, s); }

void QV_write_line(const char* text) {
    stream_puts(current_output, text, 0);
    stream_putc_n('\n', 1, current_output);
}

void QV_stream_write_text(const char* text, stream_record* s) { stream_puts(s, text, 0); }

int QV_write_format(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = stream_vprintf(current_output, format, ap);
    va_end(ap);
    return n;
}

int QV_stream_write_format(stream_record* s, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = stream_vprintf(s, format, ap);
    va_end(ap);
    return n;
}

int QV_stream_flush(stream_record* s) { return fn_from_handle<int(void*)>(s->flush)(s->handle); }

read_hook_fn QV_hook_before_read(read_hook_fn hook) {
    read_hook_fn old = read_hook;
    read_hook = hook;
    return old;
}
