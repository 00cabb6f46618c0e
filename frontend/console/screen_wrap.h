// The line editor's echo on a terminal whose rows wrap. The editor moves
// the cursor back with backspaces, which stop at the left margin, and a
// terminal leaves the cursor at the right margin after the last column
// until the next character comes. So the echo is rewritten as it goes: a
// character that fills a row is followed by the character the echo left
// in the first column of the next row (or a blank) and a return, which
// make the wrap happen at once, and a backspace at the left margin moves
// to the last column of the row above. The terminal marks such a row as
// wrapped, so the line still copies as one line.
#ifndef TOLVANE_FRONTEND_CONSOLE_SCREEN_WRAP_H
#define TOLVANE_FRONTEND_CONSOLE_SCREEN_WRAP_H

constexpr int SCREEN_WRAP_CELLS = 4096;

struct screen_wrap {
    int columns;   // the terminal's width; 0 leaves the echo as it is
    int position;  // the cursor's place, counted from the start of its row
                   // where the line began, over the rows it wrapped onto
    // What the echo wrote at each place from there (0: nothing).
    char cells[SCREEN_WRAP_CELLS];
};

// Where a line starts: the terminal's width and the column the prompt left.
void screen_wrap_start(screen_wrap* s, int columns, int column);

// Rewrites n bytes of echo for the screen and hands them, in pieces, to emit.
void screen_wrap_echo(screen_wrap* s, const char* text, int n, void (*emit)(const char* bytes, int n));

#endif
