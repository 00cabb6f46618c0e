// The line editor's keys, echo and hand-out of the finished line.
//
// The screen is kept equal to the line: every change to the slot's text
// is followed by echo that redraws the changed part and backspaces the
// cursor back to its place. The cursor is `cursor` bytes into the line;
// the line itself is the NUL-terminated text of the history ring's current
// slot. Where the terminal is UTF-8 (as the locale's environment says) a
// character may take several bytes and zero, one or two columns
// (char_width.h): the cursor moves and deletes whole characters, a
// character together with the combining marks after it, the echo and the
// backspaces count columns, and a typed character goes in once all its
// bytes have come (bytes that make no character are dropped).
#include "frontend/editor/line_editor.h"
#include "frontend/editor/char_width.h"
#include "frontend/editor/line_history.h"
#include "frontend/editor/terminal_keys.h"
#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/streams.h"
#include "engine/terminal.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int KEY_EXTENDED = 256;
constexpr int KEY_LEFT = KEY_EXTENDED + 75, KEY_RIGHT = KEY_EXTENDED + 77;
constexpr int KEY_UP = KEY_EXTENDED + 72, KEY_DOWN = KEY_EXTENDED + 80;
constexpr int KEY_INSERT = KEY_EXTENDED + 82, KEY_DELETE = KEY_EXTENDED + 83;
constexpr int KEY_HOME = KEY_EXTENDED + 71, KEY_END = KEY_EXTENDED + 79;
// A typed byte 224 reaches the editor as 224 twice (see decode_key).
constexpr int KEY_BYTE_224 = KEY_EXTENDED + 224;

struct editor_state {
    int cursor;
    bool handing_out;  // the finished line's characters, then its newline
    int out_next;
    int browse;        // the slot the history keys stand on
    bool interrupt_was_pending;
    bool utf8;         // the terminal's characters are UTF-8
    char pending[4];   // the bytes of a UTF-8 character typed so far
    int pending_bytes, pending_need;
};

editor_state ed;

// What a key does to the line being read.
enum key_result { KEY_GO_ON, KEY_LINE_DONE, KEY_END_OF_FILE };

char* line() { return history.slots[history.current]; }
int line_length() { return int(strlen(line())); }

// The bytes and the columns of the character at text[0], n > 0 bytes on.
int char_bytes(const char* text, int n) { return ed.utf8 ? utf8_char_bytes(text, n) : 1; }
int char_columns(const char* text, int bytes) { return ed.utf8 ? utf8_char_columns(text, bytes) : 1; }

// The columns that n bytes of text take on the screen.
int columns(const char* text, int n) {
    int k = 0;
    for (int i = 0; i < n;) {
        int b = char_bytes(text + i, n - i);
        k += char_columns(text + i, b);
        i += b;
    }
    return k;
}

// The byte where the character after the one at `at` starts, the
// combining marks that follow it taken along.
int char_after(int at) {
    const char* text = line();
    int n = line_length();
    at += char_bytes(text + at, n - at);
    while (at < n) {
        int b = char_bytes(text + at, n - at);
        if (char_columns(text + at, b) != 0) break;
        at += b;
    }
    return at;
}

// The byte where the character before the one at `at` starts: the last
// character that char_after steps over from the line's start.
int char_before(int at) {
    int start = 0;
    for (int i = 0; i < at;) {
        start = i;
        i = char_after(i);
    }
    return start;
}

void echo_run(char fill, int n) {
    char run[LINE_SLOT_BYTES];
    memset(run, fill, sizeof run);
    while (n > 0) {
        int k = n < int(sizeof run) ? n : int(sizeof run);
        term_write(run, k);
        n -= k;
    }
}
void echo_blanks(int n) { echo_run(' ', n); }
void echo_backspaces(int n) { echo_run('\b', n); }
void echo_text(const char* text, int n) { term_write(text, n); }

// erased_after: the columns freed at the line's end.
void echo_rest_and_return(int erased_after) {
    int rest = line_length() - ed.cursor;
    echo_text(line() + ed.cursor, rest);
    echo_blanks(erased_after);
    echo_backspaces(columns(line() + ed.cursor, rest) + erased_after);
}

void erase_whole_line() {
    int n = columns(line(), line_length());
    echo_backspaces(columns(line(), ed.cursor));
    echo_blanks(n);
    echo_backspaces(n);
    ed.cursor = 0;
}

// One character of k bytes, or nothing when the line has no room for all.
void insert_bytes(const char* bytes, int k) {
    int n = line_length();
    if (ed.cursor > LINE_MAX_CHARS - k || n > LINE_MAX_CHARS - k) return;
    char* text = line();
    memmove(text + ed.cursor + k, text + ed.cursor, size_t(n - ed.cursor + 1));
    memcpy(text + ed.cursor, bytes, size_t(k));
    echo_text(bytes, k);
    ed.cursor += k;
    echo_rest_and_return(0);
}

void insert_char(int c) {
    char b = char(c);
    insert_bytes(&b, 1);
}

// A typed byte above 127 at a UTF-8 terminal: a character's first byte
// waits for the rest.
void take_utf8_byte(int c) {
    if (c >= 0xc2 && c <= 0xf4) {
        ed.pending[0] = char(c);
        ed.pending_bytes = 1;
        ed.pending_need = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    } else if (c < 0xc0 && ed.pending_bytes > 0) {
        ed.pending[ed.pending_bytes++] = char(c);
        if (ed.pending_bytes < ed.pending_need) return;
        insert_bytes(ed.pending, ed.pending_bytes);
        ed.pending_bytes = 0;
    } else {
        ed.pending_bytes = 0;
    }
}

key_result to_start(int) {
    echo_backspaces(columns(line(), ed.cursor));
    ed.cursor = 0;
    return KEY_GO_ON;
}

key_result to_end(int) {
    int n = line_length();
    echo_text(line() + ed.cursor, n - ed.cursor);
    ed.cursor = n;
    return KEY_GO_ON;
}

key_result erase_line(int) {
    erase_whole_line();
    line()[0] = 0;
    return KEY_GO_ON;
}

key_result left(int) {
    if (ed.cursor >= 1) {
        int start = char_before(ed.cursor);
        echo_backspaces(columns(line() + start, ed.cursor - start));
        ed.cursor = start;
    }
    return KEY_GO_ON;
}

key_result right(int) {
    if (ed.cursor <= LINE_MAX_CHARS - 1 && line()[ed.cursor]) {
        int next = char_after(ed.cursor);
        echo_text(line() + ed.cursor, next - ed.cursor);
        ed.cursor = next;
    }
    return KEY_GO_ON;
}

key_result delete_before(int) {
    if (ed.cursor < 1) return KEY_GO_ON;
    char* text = line();
    int start = char_before(ed.cursor);
    int width = columns(text + start, ed.cursor - start);
    memmove(text + start, text + ed.cursor, strlen(text + ed.cursor) + 1);
    ed.cursor = start;
    echo_backspaces(width);
    echo_rest_and_return(width);
    return KEY_GO_ON;
}

key_result end_of_file(int);

// Ctrl-D on an empty line ends the input, as at a shell's prompt.
key_result delete_under(int code) {
    char* text = line();
    if (code == 4 && !text[0]) return end_of_file(code);
    if (!text[ed.cursor]) return KEY_GO_ON;
    int next = char_after(ed.cursor);
    int width = columns(text + ed.cursor, next - ed.cursor);
    memmove(text + ed.cursor, text + next, strlen(text + next) + 1);
    echo_rest_and_return(width);
    return KEY_GO_ON;
}

key_result erase_to_end(int) {
    int rest = columns(line() + ed.cursor, line_length() - ed.cursor);
    echo_blanks(rest);
    echo_backspaces(rest);
    line()[ed.cursor] = 0;
    return KEY_GO_ON;
}

key_result insert_blank(int) {
    insert_char(' ');
    return KEY_GO_ON;
}

// The next key's character goes in as it is, control characters too; a
// NUL would end the slot's text early and an extended key has no
// character, so neither goes in.
key_result insert_quoted(int) {
    int k = term_getch();
    if (k == 0 || k == 224) {
        int second = term_getch();
        if (k == 224 && second == 224) insert_char(224);
        return KEY_GO_ON;
    }
    if (k > 0 && k < 256) insert_char(k);
    return KEY_GO_ON;
}

key_result finish_line(int) {
    to_end(0);
    term_putch('\n');
    return KEY_LINE_DONE;
}

key_result end_of_file(int) {
    erase_whole_line();
    line()[0] = 0;
    return KEY_END_OF_FILE;
}

key_result interrupt(int) {
    if (ed.interrupt_was_pending) return KEY_GO_ON;
    // At a terminal Ctrl-C is SIGINT, whose handler has counted it already.
    if (!interrupt_pending()) QV_request_interrupt();
    return end_of_file(0);
}

// Moves the browsing index in direction dir to the next slot to show:
// a non-empty slot other than the one edited or, when searching, one that
// starts with the line's first character; after size unsuccessful
// comparisons a search takes the next non-empty slot. -1 when none.
int browse_to(int dir, bool search) {
    const int size = history.size;
    const char first = line()[0];
    int compared = 0;
    for (int step = 0; step < 2 * size; step++) {
        ed.browse = (ed.browse + dir + size) % size;
        const char* slot = history.slots[ed.browse];
        if (!slot[0]) continue;
        if (!search) {
            if (ed.browse != history.current) return ed.browse;
        } else if (compared >= size || slot[0] == first) {
            return ed.browse;
        } else {
            compared++;
        }
    }
    return -1;
}

// Shows the chosen history line in place of the line; when none is found
// the line is shown again as it was.
key_result show_history(int dir, bool search) {
    erase_whole_line();
    int chosen = browse_to(dir, search);
    if (chosen >= 0 && chosen != history.current) memcpy(line(), history.slots[chosen], LINE_SLOT_BYTES);
    return to_end(0);
}

key_result previous_line(int) { return show_history(-1, false); }
key_result next_line(int) { return show_history(+1, false); }
key_result search_back(int) { return show_history(-1, true); }
key_result search_forward(int) { return show_history(+1, true); }

key_result list_history(int) {
    for (int i = 1; i < history.size; i++) {
        const char* slot = history.slots[(history.current + i) % history.size];
        if (!slot[0]) continue;
        term_putch('\n');
        echo_text(">    ", 5);
        echo_text(slot, int(strlen(slot)));
    }
    term_putch('\n');
    if (prompt_atom) {
        const char* prompt = atom_text(prompt_atom);
        echo_text(prompt, int(strlen(prompt)));
    }
    int n = line_length();
    echo_text(line(), n);
    echo_backspaces(columns(line() + ed.cursor, n - ed.cursor));
    ed.browse = history.current;
    return KEY_GO_ON;
}

key_result insert_typed(int code) {
    int c = code == KEY_BYTE_224 ? 224 : code;
    if (ed.utf8 && c > 127) take_utf8_byte(c);
    else insert_char(c);
    return KEY_GO_ON;
}

struct key_binding {
    int code;
    key_result (*action)(int code);
};

const key_binding key_bindings[] = {
    {1, to_start},           {KEY_HOME, to_start},    {21, erase_line},        {2, left},
    {KEY_LEFT, left},        {6, right},              {KEY_RIGHT, right},
    {5, to_end},             {KEY_END, to_end},       {8, delete_before},      {4, delete_under},
    {KEY_DELETE, delete_under}, {11, erase_to_end},   {9, insert_blank},
    {KEY_INSERT, insert_blank}, {17, insert_quoted},  {10, finish_line},
    {13, finish_line},       {3, interrupt},          {26, end_of_file},
    {16, previous_line},     {KEY_UP, previous_line}, {14, next_line},
    {KEY_DOWN, next_line},   {18, search_back},       {19, search_forward},
    {22, list_history},      {KEY_BYTE_224, insert_typed},
};

key_result run_key(int code) {
    // Only more bytes of the character complete it.
    if (code != KEY_BYTE_224 && !(code >= 128 && code < 256)) ed.pending_bytes = 0;
    for (const key_binding& b : key_bindings)
        if (b.code == code) return b.action(code);
    if (code >= 32 && code < 256) return insert_typed(code);
    return KEY_GO_ON;
}

int read_key_code() {
    int k = term_getch();
    if (k == 0 || k == 224) return KEY_EXTENDED + term_getch();
    return k;
}

// Reads keys until the line is finished (true) or given up (false).
bool read_line() {
    ed.interrupt_was_pending = interrupt_pending();
    ed.utf8 = locale_is_utf8();
    ed.pending_bytes = 0;
    history_enter_current();
    line()[0] = 0;
    ed.cursor = 0;
    if (user_output) stream_flush(user_output);
    if (user_error) stream_flush(user_error);
    ed.browse = history.current;
    key_result r;
    do r = run_key(read_key_code());
    while (r == KEY_GO_ON);
    // Out of raw mode while the line is handed out and the program runs;
    // the echo stays off, so that keys typed meanwhile show only once.
    terminal_leave_raw();
    return r == KEY_LINE_DONE;
}

}  // namespace

int cmdline_getc(void*) {
    if (!ed.handing_out) {
        if (!read_line()) return -1;
        ed.handing_out = true;
        ed.out_next = 0;
    }
    const char* text = line();
    if (text[ed.out_next]) return static_cast<unsigned char>(text[ed.out_next++]);
    ed.handing_out = false;
    return '\n';
}

void line_editor_reset() { ed = editor_state{}; }

const char* line_editor_text() { return line(); }
int line_editor_cursor() { return ed.cursor; }
