// The console program's terminal: the terminal interface over the standard
// files.
#ifndef TOLVANE_FRONTEND_CONSOLE_CONSOLE_H
#define TOLVANE_FRONTEND_CONSOLE_CONSOLE_H

#include "engine/terminal.h"

extern const terminal_interface console_terminal;

// At a terminal, unless line editing is off, standard input's get
// operation is the line editor's (line_editor.h), and its history is
// loaded when the stream is made and saved at every exit.

#endif
