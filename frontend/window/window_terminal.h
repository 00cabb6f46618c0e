// The window program's terminal: the terminal interface over the console
// window (console_library.h). Its three standard streams are always
// interactive; unless line editing is off (-nocmd), standard input's get
// operation is the line editor's, which reads keys in the window, and its
// history is loaded when the stream is made and saved at every exit.
// Messages go to the window, and a fatal one to a message box too.
#ifndef TOLVANE_FRONTEND_WINDOW_WINDOW_TERMINAL_H
#define TOLVANE_FRONTEND_WINDOW_WINDOW_TERMINAL_H

#include "engine/terminal.h"

extern const terminal_interface window_terminal;

// The title of the message box of a fatal message.
constexpr const char* MESSAGE_BOX_TITLE = "Tolvane Prolog";
// Messages longer than this are cut.
constexpr int MESSAGE_BYTES = 2048;
// Titles longer than this read back cut (at a character's boundary).
constexpr int TITLE_BYTES = 128;

#endif
