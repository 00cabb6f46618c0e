// Raw key input at a terminal for the line editor: the terminal is in raw
// mode only while keys of a line are read. Between lines it keeps its own
// settings but for the echo: keys typed ahead are echoed once, by the
// editor when it reads them. Its own settings come back on Ctrl-C, at
// every engine reset, at exit and on a fatal signal. Escape sequences become the
// two-code form of extended keys (0 or 224, then the scan code).
#ifndef TOLVANE_FRONTEND_EDITOR_TERMINAL_KEYS_H
#define TOLVANE_FRONTEND_EDITOR_TERMINAL_KEYS_H

// A source of bytes for the decoder: the next byte, or -1 when none comes
// within timeout_ms (a negative timeout waits), or -2 when the wait was
// interrupted.
struct key_source {
    int (*next)(void* context, int timeout_ms);
    void* context;
    int pushed;  // a byte given back to the source, or -1
};

// One key from the source: its first code, with the second code of an
// extended key in *second (else -1). Unknown escape sequences are skipped;
// a typed byte 0 or 224 comes as that code twice.
// Gives -2 when the wait was interrupted and -1 at the end of the input.
int decode_key(key_source* src, int* second);

// The next key code from a terminal descriptor, entering raw mode first.
// The second code of an extended key comes at the next call. A Ctrl-C
// (SIGINT during the wait) restores the terminal and gives 3; the end of
// the input gives 26.
int terminal_read_key(int fd);
// Gives the terminal its own settings back (nothing when they are);
// safe in a signal handler.
void terminal_restore();
// After a line: the terminal's own settings without the echo.
void terminal_leave_raw();
bool terminal_raw_active();

#endif
