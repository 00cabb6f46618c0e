// The buffered standard streams of the window program.
#include "frontend/window/window_streams.h"
#include "frontend/window/console_library.h"
#include "engine/streams.h"


winbuf* window_stdout_buf = nullptr;
winbuf* window_stderr_buf = nullptr;

namespace {


}  // namespace

int winbuf_flush_buffer(int value, winbuf* b) {
    int held = WINBUF_BYTES - b->count;
    b->count = WINBUF_BYTES;
    b->next = 0;
    for (int done = 0; done < held;) {
        // A window that takes no byte at all would be asked for ever.
        int n = rlc_write(b->buffer + done, held - done);
        if (n <= 0) {
            b->error = 1;
            return -1;
        }
        done += n;
    }
    return value;
}

int winbuf_get_char(void* handle) {
    winbuf* b = static_cast<winbuf*>(handle);
    if (b->eof || b->error) return -1;
    if (b->count <= 0) {
        b->next = 0;
        // What was written shows before the wait for the answer.
        if (window_stdout_buf) winbuf_flush_buffer(0, window_stdout_buf);
        if (window_stderr_buf) winbuf_flush_buffer(0, window_stderr_buf);
        int n = rlc_read(b->buffer, WINBUF_BYTES);
        if (n < 0) {
            b->error = 1;
            b->count = 0;
            return -1;
        }
        if (n == 0) {
            b->eof = 1;
            b->count = 0;
            return -1;
        }
        b->count = n - 1;
    } else {
        b->count--;
    }
    return static_cast<unsigned char>(b->buffer[b->next++]);
}

int winbuf_put_char(int c, void* handle) {
    winbuf* b = static_cast<winbuf*>(handle);
    if (b->eof || b->error) return -1;
    b->buffer[b->next++] = char(c);
    b->count--;
    if (c == '\n' || b->count <= 0) return winbuf_flush_buffer(c, b);
    return c;
}

int winbuf_flush(void* handle) {
    winbuf* b = static_cast<winbuf*>(handle);
    if (b->eof || b->error) return -1;
    return winbuf_flush_buffer(0, b);
}

int winbuf_at_eof(void* handle) { return static_cast<winbuf*>(handle)->eof; }

void winbuf_clear_error(void* handle) {
    winbuf* b = static_cast<winbuf*>(handle);
    b->eof = 0;
    b->error = 0;
}

// One record and buffer for each of the three streams, for the life of
// the process; making a stream again starts its record afresh.
namespace {
winbuf records[3];
char buffers[3][WINBUF_BYTES];
}  // namespace

stream_record* make_window_stream(int which, int flags) {
    winbuf* b = &records[which];
    *b = winbuf();
    b->buffer = buffers[which];
    stream_record* s;
    if (which == 0) {
        b->count = 0;
        QV_create_stream(b, winbuf_get_char, nullptr, nullptr, winbuf_at_eof, winbuf_clear_error, nullptr, &s);
        s->mode = stream_text("read");
    } else {
        b->count = WINBUF_BYTES;
        QV_create_stream(b, nullptr, winbuf_put_char, winbuf_flush, winbuf_at_eof, winbuf_clear_error, nullptr, &s);
        s->mode = stream_text("write");
        (which == 1 ? window_stdout_buf : window_stderr_buf) = b;
    }
    s->flags |= uint32_t(flags);
    QV_mark_interactive(s);
    return s;
}
