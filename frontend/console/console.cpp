// The console program's terminal operations, over the standard files.
#include "frontend/console/console.h"
#include "engine/errors.h"
#include "engine/hooks.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/streams.h"
#include "frontend/editor/line_echo.h"
#include "frontend/editor/line_editor.h"
#include "frontend/editor/line_history.h"
#include "frontend/editor/terminal_keys.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void console_message(int, const char* format, va_list ap) { vfprintf(stderr, format, ap); }

int stdout_columns() {
    struct winsize size = {};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void emit_stdout(const char* bytes, int n) {
    fwrite(bytes, 1, size_t(n), stdout);
    fflush(stdout);
}

stream_record* console_open_std_stream(int which, int flags) {
    FILE* file = which == 0 ? stdin : which == 1 ? stdout : stderr;
    stream_record* s = make_file_stream("", uint32_t(flags), file);
    if (which == 0) {
        if (isatty(fileno(stdin)) && !line_editing_off) {
            line_echo_setup(stdout_columns, emit_stdout);
            cmdline_history_load();
            line_editor_reset();
            s->get = fn_handle_of(line_echo_getc);
            history_save_hook = cmdline_history_save;
        } else {
            line_editing_off = true;
        }
    }
    return s;
}

void console_set_title(const char*) {}

const char* console_get_title() { return VERSION_BANNER; }

int console_getch() { return terminal_read_key(STDIN_FILENO); }

// An end of file is an end of file: Ctrl-C arrives as SIGINT, and a blocked
// read returns with the request already counted.
int console_filter_char(int ch) {
    if (!line_editing_off) return ch;
    if (ch == 4) return -1;
    return ch;
}

// Every engine reset passes here, also the one after a fatal error: a line
// read that the error cut short leaves the terminal in its own mode again.
void console_install_interrupts() {
    terminal_restore();
    signal_install(SIGINT, on_sigint);
}

void console_setup_buffering() {
    if (!isatty(fileno(stdin)) && opt_interactive) setvbuf(stdin, nullptr, _IOLBF, 512);
    if (!isatty(fileno(stdout)) && opt_interactive) setvbuf(stdout, nullptr, _IOLBF, 512);
    if (isatty(fileno(stderr)) || opt_interactive) setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace

const terminal_interface console_terminal = {
    console_message,    console_open_std_stream, console_set_title,
    console_get_title,  console_getch,           line_echo_putch,
    line_echo_write,    console_filter_char,     console_install_interrupts,
    console_setup_buffering,
};
