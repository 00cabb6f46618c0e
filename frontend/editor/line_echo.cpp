// The line editor's echo through the screen wrapping.
#include "frontend/editor/line_echo.h"
#include "frontend/editor/line_editor.h"
#include "frontend/editor/screen_wrap.h"
#include "engine/streams.h"

namespace {

screen_wrap echo_wrap;
bool echo_at_line_start = true;
int (*terminal_columns)() = nullptr;
void (*emit_echo)(const char* bytes, int n) = nullptr;

void start_echo_line() {
    int columns = terminal_columns ? terminal_columns() : 0;
    stream_record* k = user_error ? stream_counts(user_error) : nullptr;
    screen_wrap_start(&echo_wrap, columns, k ? k->char_count - k->line_start : 0);
}

}  // namespace

void line_echo_setup(int (*columns)(), void (*emit)(const char* bytes, int n)) {
    terminal_columns = columns;
    emit_echo = emit;
    echo_at_line_start = true;
}

int line_echo_getc(void* handle) {
    if (echo_at_line_start) start_echo_line();
    int c = cmdline_getc(handle);
    echo_at_line_start = c == '\n' || c < 0;
    return c;
}

int line_echo_putch(int ch) {
    if (!emit_echo) return ch;
    char c = char(ch);
    screen_wrap_echo(&echo_wrap, &c, 1, emit_echo);
    return ch;
}

void line_echo_write(const char* buffer, int n) {
    if (n > 0 && emit_echo) screen_wrap_echo(&echo_wrap, buffer, n, emit_echo);
}
