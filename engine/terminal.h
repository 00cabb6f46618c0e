// The terminal interface: ten operations that each program supplies and the
// engine calls. The console program implements them over the standard
// files; the window program over its terminal widget.
#ifndef TOLVANE_ENGINE_TERMINAL_H
#define TOLVANE_ENGINE_TERMINAL_H

struct stream_record;

void term_message(int fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));
stream_record* term_open_std_stream(int which, int flags);
void term_set_title(const char* text);
const char* term_get_title();
int term_getch();
int term_putch(int ch);
void term_write(const char* buffer, int n);
int term_filter_char(int ch);
void term_install_interrupts();
void term_setup_buffering();

// The line editor, once it exists, takes over standard input at a terminal:
// it loads its history and replaces the stream's get operation.
extern void (*line_editor_attach_hook)(stream_record* input);

#endif
