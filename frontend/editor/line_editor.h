// The line editor: standard input's get operation at a terminal. It reads
// keys through term_getch, edits one line in the history ring's current
// slot, echoes through term_putch and term_write (never through a stream,
// so the stream counts see only the characters handed out) and hands the
// finished line out one character at a time, then a newline.
//
// Keys (an extended key arrives as 0 or 224, then its scan code; the code
// is then 256 + scan code):
//   Ctrl-A start of line          Ctrl-E end of line
//   Ctrl-B, Left  one left        Ctrl-F, Right  one right
//   Backspace  delete before      Ctrl-D, Delete  delete under the cursor
//   (Ctrl-D on an empty line is the end of file, as Ctrl-Z)
//   Ctrl-K  erase to the end      Ctrl-U  erase the line
//   Tab, Insert  insert a blank   Ctrl-Q  insert the next key's character
//   Return  finish the line       Ctrl-Z  end of file (-1)
//   Ctrl-C  interrupt request, then as Ctrl-Z (ignored while one is pending)
//   Ctrl-P, Up / Ctrl-N, Down  previous / next history line
//   Ctrl-R / Ctrl-S  previous / next history line with the same first
//                    character         Ctrl-V  list the history
// Other characters from 32 to 255 are inserted (at a UTF-8 terminal, whole
// characters of several bytes); other control codes and extended keys are
// ignored. A line holds at most LINE_MAX_CHARS bytes.
#ifndef TOLVANE_FRONTEND_EDITOR_LINE_EDITOR_H
#define TOLVANE_FRONTEND_EDITOR_LINE_EDITOR_H

// The next character of the current line, 10 after its end, -1 for Ctrl-Z,
// Ctrl-C and Ctrl-D on an empty line. A new line is read when the last one has been handed out;
// the line just handed out is entered into the history then.
int cmdline_getc(void* handle);

// Starts the editor afresh (the history ring is left as it is).
void line_editor_reset();

// The line being edited and the cursor's position in it, for tests.
const char* line_editor_text();
int line_editor_cursor();

#endif
