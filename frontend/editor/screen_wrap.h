// The line editor's echo on a terminal whose rows wrap. The editor moves
// the cursor back with backspaces, which stop at the left margin, and a
// terminal leaves the cursor at the right margin after the last column
// until the next character comes. So the echo is rewritten as it goes: a
// character that fills a row is followed by the character the echo left
// in the first column of the next row (or a blank) and a return, which
// make the wrap happen at once, and a backspace at the left margin moves
// to the last column of the row above. The terminal marks such a row as
// wrapped, so the line still copies as one line.
//
// At a UTF-8 terminal a character takes the columns char_width.h gives
// it. A wide character that would start in a row's last column starts
// the next row, as terminals do: the echo writes a blank there first (a
// pad, which the editor's backspaces step over, since the line has no
// column for it), and a character written just after a pad goes into the
// pad's place, so that the rows always show the line as it would be
// written afresh.
#ifndef TOLVANE_FRONTEND_EDITOR_SCREEN_WRAP_H
#define TOLVANE_FRONTEND_EDITOR_SCREEN_WRAP_H

constexpr int SCREEN_WRAP_CELLS = 4096;

// What the echo wrote at one place: a character of one or two columns
// (the bytes of it and of the combining marks after it), the right half
// of a wide character, or a pad.
enum screen_cell_kind : unsigned char { CELL_EMPTY, CELL_CHAR, CELL_WIDE_RIGHT, CELL_PAD };
struct screen_cell {
    unsigned char kind;
    unsigned char length;
    char bytes[14];
};

struct screen_wrap {
    int columns;   // the terminal's width; 0 leaves the echo as it is
    int position;  // the cursor's place, counted from the start of its row
                   // where the line began, over the rows it wrapped onto
    bool utf8;     // characters are UTF-8 (the locale's environment)
    char pending[4];  // the bytes of a UTF-8 character that came so far
    int pending_bytes;
    screen_cell cells[SCREEN_WRAP_CELLS];
};

// Where a line starts: the terminal's width and the column the prompt left.
void screen_wrap_start(screen_wrap* s, int columns, int column);

// Rewrites n bytes of echo for the screen and hands them, in pieces, to emit.
void screen_wrap_echo(screen_wrap* s, const char* text, int n, void (*emit)(const char* bytes, int n));

#endif
