// A window that acts as a console: a terminal widget in a window of its
// own, with line input, text output, a title and an interrupt key. The
// window runs on the thread that calls rlc_main; the program's main
// function runs on a second thread and calls the other functions.
//
// The widget is attached to a pseudo-terminal of this process: the
// program's side reads and writes the terminal end, so every write gives
// back-pressure when the widget is behind, and keys typed ahead wait in
// the terminal until they are read. Text is UTF-8 both ways.
//
// The window's width in columns.
int rlc_columns();

// The interrupt key is Ctrl-C. While the program reads keys (getch, or
// a line being edited, see rlc_keys_wanted) it is the key 3; otherwise
// the window calls the interrupt hook at once, from its own thread, and
// a read that waits for a line (rlc_read) returns with an error.
//
// Closing the window ends the input: every read gives the end of file
// from then on (getch the key 26, Ctrl-Z), output is dropped, and the
// interrupt hook is called, so that a running computation is stopped
// and reads again.
#ifndef TOLVANE_FRONTEND_WINDOW_CONSOLE_LIBRARY_H
#define TOLVANE_FRONTEND_WINDOW_CONSOLE_LIBRARY_H

typedef int (*console_main_fn)(int argc, char** argv);

// Makes the window (with the icon, an XPM image, when given) and runs
// main_fn(argc, argv) on a second thread; gives main_fn's result, or 1
// when no window can be made (no display). The environment setting
// TOLVANE_TRANSCRIPT names a file that then receives every byte written
// to the window.
int rlc_main(int argc, char** argv, console_main_fn main_fn, const char* const* icon);

// Waits for a line typed in the window (echoed and edited by the
// terminal) and gives its bytes, up to size: the count, 0 at the end of
// the input (Ctrl-D on an empty line, or the window closed), negative
// when the wait was interrupted.
int rlc_read(char* buffer, int size);

// Writes count bytes to the window: gives count, or -1 on a failure.
int rlc_write(const char* buffer, int count);

// Sets the title when new_title is given, and copies the current one
// into buffer (size bytes, NUL-terminated, cut at a character boundary)
// when a buffer is given.
void rlc_title(const char* new_title, char* buffer, int size);

// The function the window calls on the interrupt key.
void rlc_interrupt_hook(void (*hook)());

// The window calls the hook itself when the key comes; nothing is left
// for a poll to find, so this does nothing.
void rlc_check_intr();

// Whether the window was closed (the input has ended for good).
bool rlc_closed();

// One key without echo: an extended key (arrows, Home, End, Insert,
// Delete ...) as 0 or 224 and then its scan code at the next call; 26
// once the input has ended.
int getch();

// On while the program may edit a line from keys that getch reads: from
// the first key until it is turned off, Ctrl-C is the key 3 between two
// getch calls too. Handing out a line already read reads no key, so a
// Ctrl-C then interrupts.
void rlc_keys_wanted(bool on);

// Shows text in a modal message box with the title and waits until the
// user dismisses it; writes the text to standard error as well.
void rlc_message_box(const char* title, const char* text);

#endif
