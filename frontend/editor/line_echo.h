// The line editor's echo at a terminal whose rows wrap (screen_wrap.h).
// Each line's echo starts where the prompt left the cursor: the standard
// streams at a terminal share one count of characters and lines, input
// included, so the column is user_error's count since its line start.
#ifndef TOLVANE_FRONTEND_EDITOR_LINE_ECHO_H
#define TOLVANE_FRONTEND_EDITOR_LINE_ECHO_H

// The terminal's width in columns (0 when unknown) and where the echo's
// bytes go.
void line_echo_setup(int (*columns)(), void (*emit)(const char* bytes, int n));

// The line editor's get operation (cmdline_getc) that starts the echo's
// row afresh before each new line.
int line_echo_getc(void* handle);

// term_putch and term_write of a program whose echo wraps.
int line_echo_putch(int ch);
void line_echo_write(const char* buffer, int n);

#endif
