// The console program's terminal operations, over the standard files.
#include "builtins/streams.h"
#include "engine/errors.h"
#include "engine/startup.h"
#include "engine/terminal.h"
#include "frontend/console/terminal_keys.h"

#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

void (*line_editor_attach_hook)(stream_record* input) = nullptr;

void term_message(int, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

// The line editor's get operation, wrapped so that the terminal leaves raw
// mode as soon as a line has been handed over or abandoned.
static eaddr edited_get = 0;

static int line_get(void* handle) {
    int c = fn_from_handle<int(void*)>(edited_get)(handle);
    if (c == '\n' || c < 0) terminal_restore();
    return c;
}

stream_record* term_open_std_stream(int which, int flags) {
    FILE* file = which == 0 ? stdin : which == 1 ? stdout : stderr;
    stream_record* s = make_file_stream("", uint32_t(flags), file);
    if (which == 0) {
        if (isatty(fileno(stdin)) && !line_editing_off && line_editor_attach_hook) {
            line_editor_attach_hook(s);
            edited_get = s->get;
            s->get = fn_handle_of(line_get);
        } else {
            line_editing_off = true;
        }
    }
    return s;
}

void term_set_title(const char*) {}

const char* term_get_title() { return VERSION_BANNER; }

int term_getch() { return terminal_read_key(STDIN_FILENO); }

int term_putch(int ch) {
    putc(ch, stdout);
    fflush(stdout);
    return ch;
}

void term_write(const char* buffer, int n) {
    if (n <= 0) return;
    for (int i = 0; i < n; i++) putc(static_cast<unsigned char>(buffer[i]), stdout);
    fflush(stdout);
}

// An end of file is an end of file: Ctrl-C arrives as SIGINT, and a blocked
// read returns with the request already counted.
int term_filter_char(int ch) {
    if (!line_editing_off) return ch;
    if (ch == 4) return -1;
    return ch;
}

// Every engine reset passes here, also the one after a fatal error: a line
// read that the error cut short leaves the terminal in its own mode again.
void term_install_interrupts() {
    terminal_restore();
    signal_install(SIGINT, on_sigint);
}

void term_setup_buffering() {
    if (!isatty(fileno(stdin)) && opt_interactive) setvbuf(stdin, nullptr, _IOLBF, 512);
    if (!isatty(fileno(stdout)) && opt_interactive) setvbuf(stdout, nullptr, _IOLBF, 512);
    if (isatty(fileno(stderr)) || opt_interactive) setvbuf(stderr, nullptr, _IONBF, 0);
}
