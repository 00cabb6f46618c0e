// The line editor's echo rewritten for rows that wrap.
#include "frontend/editor/screen_wrap.h"
#include "frontend/editor/char_width.h"

#include <cstdio>
#include <cstring>

namespace {

// The echo for the screen, handed to emit in pieces.
struct echo_out {
    void (*emit)(const char* bytes, int n);
    char bytes[256];
    int k;

    // Makes space for n more bytes, emitting what is held when they don't fit; a piece may be at
    // most 256 bytes, since put copies it whole.
    void room(int n) {
        if (k > int(sizeof bytes) - n) {
            emit(bytes, k);
            k = 0;
        }
    }
    void put(const char* b, int n) {
        room(n);
        memcpy(bytes + k, b, size_t(n));
        k += n;
    }
    void put(char c) { put(&c, 1); }
    void flush() {
        if (k) emit(bytes, k);
        k = 0;
    }
};

// Null outside the array: positions from 4096 on still move the cursor, but nothing is remembered
// there and cell_kind reads them as empty.
screen_cell* cell(screen_wrap* s, int position) {
    return position >= 0 && position < SCREEN_WRAP_CELLS ? &s->cells[position] : nullptr;
}

int cell_kind(screen_wrap* s, int position) {
    screen_cell* c = cell(s, position);
    return c ? int(c->kind) : int(CELL_EMPTY);
}

void set_cell(screen_wrap* s, int position, int kind, const char* bytes, int n) {
    if (screen_cell* c = cell(s, position)) {
        c->kind = static_cast<unsigned char>(kind);
        c->length = static_cast<unsigned char>(n);
        memcpy(c->bytes, bytes, size_t(n));
    }
}

// One place back, over the left margin onto the row above.
void step_back(screen_wrap* s, echo_out* out) {
    // The test uses the position before the decrement. With 80 columns, position 80 goes up to
    // column 80 of the row above and becomes 79. Callers make sure the position is above 0.
    if (s->position-- % s->columns != 0) {
        out->put('\b');
    } else {
        char move[32];
        out->put(move, snprintf(move, sizeof move, "\x1b[A\x1b[%dG", s->columns));
    }
}

// After a row's last column: the character the echo left in the first
// column of the next row (or a blank) and a return make the wrap happen.
void wrap_if_at_margin(screen_wrap* s, echo_out* out) {
    if (s->position % s->columns != 0) return;
    // The position stays as it is, because the return puts the cursor back in the column it
    // already names.
    screen_cell* c = cell(s, s->position);
    if (c && c->kind == CELL_CHAR) out->put(c->bytes, c->length);
    else out->put(' ');
    out->put('\r');
}

// A character of `width` columns (0, 1 or 2) whose bytes are b.
void put_char(screen_wrap* s, echo_out* out, const char* b, int n, int width) {
    if (width == 0) {
        // A combining mark joins the character before it.
        int at = s->position - 1;
        if (cell_kind(s, at) == CELL_WIDE_RIGHT) at--;
        screen_cell* c = cell(s, at);
        // A mark that would take the cell past its 14 bytes is still echoed, but a later redraw
        // from the cell lacks it.
        if (c && c->kind == CELL_CHAR && c->length + n <= int(sizeof c->bytes)) {
            memcpy(c->bytes + c->length, b, size_t(n));
            c->length = static_cast<unsigned char>(c->length + n);
        }
        out->put(b, n);
        return;
    }
    // A pad before the place is the place.
    if (s->position % s->columns == 0 && cell_kind(s, s->position - 1) == CELL_PAD) step_back(s, out);
    // With 80 columns, a wide character at position 79 leaves a pad there and goes into 80 and 81,
    // so the position ends at 82. After the step back above, a wide character writes the pad
    // again, while a narrow one replaces it.
    if (width == 2 && s->columns > 1 && s->position % s->columns == s->columns - 1) {
        set_cell(s, s->position, CELL_PAD, " ", 1);
        out->put(' ');
        s->position++;
        wrap_if_at_margin(s, out);
    }
    set_cell(s, s->position, CELL_CHAR, b, n);
    if (width == 2) set_cell(s, s->position + 1, CELL_WIDE_RIGHT, "", 0);
    out->put(b, n);
    s->position += width;
    wrap_if_at_margin(s, out);
}

// Bytes that never made a whole character go out singly, one column each.
void flush_pending(screen_wrap* s, echo_out* out) {
    for (int i = 0; i < s->pending_bytes; i++) put_char(s, out, &s->pending[i], 1, 1);
    s->pending_bytes = 0;
}

}  // namespace

void screen_wrap_start(screen_wrap* s, int columns, int column) {
    // Zero also keeps the modulo operations here from dividing by zero.
    s->columns = columns > 1 ? columns : 0;
    // A prompt that wrapped counts only on its last row: column 85 of 80 gives 5.
    s->position = s->columns ? column % s->columns : 0;
    s->utf8 = locale_is_utf8();
    s->pending_bytes = 0;
    // Zero is CELL_EMPTY, so nothing of an earlier line can be redrawn at a wrap.
    memset(s->cells, 0, sizeof s->cells);
}

void screen_wrap_echo(screen_wrap* s, const char* text, int n, void (*emit)(const char* bytes, int n)) {
    if (!s->columns) {
        emit(text, n);
        return;
    }
    echo_out out{emit, {}, 0};
    for (int i = 0; i < n; i++) {
        char c = text[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (s->utf8 && s->pending_bytes > 0) {
            if ((u & 0xc0) == 0x80) {
                s->pending[s->pending_bytes++] = c;
                // The pending bytes live in s, so a character split between two calls is still put
                // together.
                int whole = utf8_char_bytes(s->pending, s->pending_bytes);
                if (whole == s->pending_bytes) {
                    s->pending_bytes = 0;
                    put_char(s, &out, s->pending, whole, utf8_char_columns(s->pending, whole));
                } else if (s->pending_bytes == 4) {
                    flush_pending(s, &out);
                }
                continue;
            }
            // The byte that broke the sequence off is not part of it and is handled below as
            // usual.
            flush_pending(s, &out);
        }
        if (c == '\n') {
            out.put('\n');
            screen_wrap_start(s, s->columns, 0);
        } else if (c == '\b') {
            // No row above belongs to the line, so the backspace is dropped.
            if (s->position == 0) continue;
            step_back(s, &out);
            while (s->position > 0 && cell_kind(s, s->position) == CELL_PAD) step_back(s, &out);
        } else if (s->utf8 && u >= 0xc2 && u <= 0xf4) {
            s->pending[0] = c;
            s->pending_bytes = 1;
        } else {
            // This takes control bytes and stray UTF-8 bytes too, each counted as one column.
            put_char(s, &out, &c, 1, 1);
        }
    }
    // The buffer lasts only for this call, so the rest must go out now.
    out.flush();
}
