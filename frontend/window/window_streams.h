// The window program's three standard streams: buffered streams over the
// console window's line input and text output (console_library.h).
//
// Each stream has a 4096-byte buffer. Output stays in it until a newline,
// a full buffer, a flush, or a read from the window, which writes out the
// standard output's and standard error's buffers first. Input is read a
// line at a time, as the window gives it. A read error or the end of the
// input, and a failed write, set flags that make every later operation on
// the stream give -1 until clear_error.
#ifndef TOLVANE_FRONTEND_WINDOW_WINDOW_STREAMS_H
#define TOLVANE_FRONTEND_WINDOW_WINDOW_STREAMS_H

struct stream_record;

constexpr int WINBUF_BYTES = 4096;

struct winbuf {
    char* buffer;
    int next;   // the place of the next byte read or written
    int count;  // input: bytes still to read; output: room left
    int eof;
    int error;
};

// The records of standard output and standard error, once made.
extern winbuf* window_stdout_buf;
extern winbuf* window_stderr_buf;

int winbuf_get_char(void* handle);
int winbuf_put_char(int c, void* handle);
int winbuf_flush(void* handle);
int winbuf_at_eof(void* handle);
void winbuf_clear_error(void* handle);

// Writes out what the buffer holds; gives value, or -1 when a write
// failed (the error flag is then set and the bytes are dropped).
int winbuf_flush_buffer(int value, winbuf* b);

// Standard input (which 0), output (1) or error (2): a stream over a new
// winbuf with the given flags, always interactive.
stream_record* make_window_stream(int which, int flags);

#endif
