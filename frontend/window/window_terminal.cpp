// The window program's terminal operations, over the console window.
#include "frontend/window/window_terminal.h"
#include "frontend/window/console_library.h"
#include "frontend/window/window_streams.h"
#include "frontend/editor/line_echo.h"
#include "frontend/editor/line_editor.h"
#include "frontend/editor/line_history.h"
#include "engine/errors.h"
#include "engine/hooks.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/streams.h"

#include <cstdio>
#include <cstring>

namespace {

void window_message(int fatal, const char* format, va_list ap) {
    char text[MESSAGE_BYTES];
    vsnprintf(text, sizeof text, format, ap);
    if (fatal) rlc_message_box(MESSAGE_BOX_TITLE, text);
    else rlc_write(text, int(strlen(text)));
}

void emit_window(const char* bytes, int n) { rlc_write(bytes, n); }

// Ctrl-C is a key of the line while it is being edited, and an interrupt
// while anything else runs.
int window_line_getc(void* handle) {
    rlc_keys_wanted(true);
    int c = line_echo_getc(handle);
    rlc_keys_wanted(false);
    return c;
}

stream_record* window_open_std_stream(int which, int flags) {
    stream_record* s = make_window_stream(which, flags);
    if (which == 0 && !line_editing_off) {
        line_echo_setup(rlc_columns, emit_window);
        cmdline_history_load();
        line_editor_reset();
        s->get = fn_handle_of(window_line_getc);
        history_save_hook = cmdline_history_save;
    }
    return s;
}

void window_set_title(const char* text) { rlc_title(text, nullptr, 0); }

const char* window_get_title() {
    static char title[TITLE_BYTES];
    rlc_title(nullptr, title, sizeof title);
    return title;
}

int window_getch() { return getch(); }

int window_filter_char(int ch) { return ch; }

void on_console_interrupt() { QV_request_interrupt(); }

// Once the window is closed the input has ended and output goes nowhere.
// A closing that finds a query running interrupts it: at the top level the
// handler's menu then reads the end of the input and halts, but a program's
// main/0 only reports the interrupt and goes on, and may never read again.
// Its next output (the report, at the latest) ends it as the end of the
// input ends the top level, with the history saved.
void poll_console_interrupt() {
    rlc_check_intr();
    if (rlc_closed()) exit_engine(0);
}

void window_install_interrupts() {
    rlc_interrupt_hook(on_console_interrupt);
    output_poll_hook = poll_console_interrupt;
}

void window_setup_buffering() {}

}  // namespace

const terminal_interface window_terminal = {
    window_message,    window_open_std_stream, window_set_title,
    window_get_title,  window_getch,           line_echo_putch,
    line_echo_write,   window_filter_char,     window_install_interrupts,
    window_setup_buffering,
};
