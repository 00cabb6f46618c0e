// The line editor's echo rewritten for rows that wrap.
#include "frontend/console/screen_wrap.h"

#include <cstdio>
#include <cstring>

void screen_wrap_start(screen_wrap* s, int columns, int column) {
    s->columns = columns > 1 ? columns : 0;
    s->position = s->columns ? column % s->columns : 0;
    memset(s->cells, 0, sizeof s->cells);
}

static char cell_at(const screen_wrap* s, int position) {
    char c = position < SCREEN_WRAP_CELLS ? s->cells[position] : 0;
    return c ? c : ' ';
}

void screen_wrap_echo(screen_wrap* s, const char* text, int n, void (*emit)(const char* bytes, int n)) {
    if (!s->columns) {
        emit(text, n);
        return;
    }
    char out[256];
    int k = 0;
    for (int i = 0; i < n; i++) {
        // Room for the longest piece below: a cursor move with its number.
        if (k > int(sizeof out) - 32) {
            emit(out, k);
            k = 0;
        }
        char c = text[i];
        if (c == '\n') {
            out[k++] = '\n';
            screen_wrap_start(s, s->columns, 0);
        } else if (c == '\b') {
            if (s->position == 0) continue;
            if (s->position-- % s->columns != 0) {
                out[k++] = '\b';
            } else {
                // Up one row, then to its last column.
                k += snprintf(out + k, sizeof out - size_t(k), "\x1b[A\x1b[%dG", s->columns);
            }
        } else {
            if (s->position < SCREEN_WRAP_CELLS) s->cells[s->position] = c;
            out[k++] = c;
            if (++s->position % s->columns == 0) {
                out[k++] = cell_at(s, s->position);
                out[k++] = '\r';
            }
        }
    }
    if (k) emit(out, k);
}
