// Operating-system built-ins: the current directory, the user arguments,
// exit, file tests and dates, the absolute form of file names, the window
// title, the library directory and the -l file.
//
// Failed system calls fail without an error; arguments of the wrong type
// raise the type error (an instantiation error when unbound).
#ifndef TOLVANE_BUILTINS_OS_BUILTINS_H
#define TOLVANE_BUILTINS_OS_BUILTINS_H

#include "engine/records.h"

// $unix_cd(Old, New): Old is the current directory; changes it to New.
int bip_unix_cd(worker* w);
// $unix_argv(Args): the atoms of the arguments that followed -a.
int bip_unix_argv(worker* w);
// $unix_exit/1 (Code): ends the process with the small integer Code.
int bip_unix_exit(worker* w);
// $unix_access(File, Mode): access(2) of File with the small integer Mode.
int bip_unix_access(worker* w);
// $unix_modified(File, Time): File's modification time in seconds since
// 1970; fails for a directory or a file that cannot be read by stat.
int bip_unix_modified(worker* w);
// $find_file(Name, Ext, Exists, Abs, Dir): the absolute form of Name (an
// atom or a list of atoms joined by "/"), with Ext when that file exists.
int bip_find_file(worker* w);
// $window_title(Old, New): the front end's window title.
int bip_window_title(worker* w);
// $terminal_key(Code): one key typed at the terminal, without echo and
// without waiting for Return (an extended key as 256 + its scan code);
// fails when user_input is not read at a terminal by the line editor.
int bip_terminal_key(worker* w);
// $user_terminal: succeeds when user_input is the user's terminal.
int bip_user_terminal(worker* w);
// $library_path(Path): QV_PATH (environment, then settings), else the
// directory above the executable's, followed by /library.
int bip_library_path(worker* w);
// The same path as a text, valid until the next call.
const char* library_directory();
// $flag_file(File): the file given with -l.
int bip_flag_file(worker* w);

// System rows (builtin_table.h).
// $unix_getenv(Name, Value): the environment variable Name; fails when it
// is not set.
int bip_unix_getenv(worker* w);
// $unix_delete(File): removes the file (not a directory).
int bip_unix_delete(worker* w);

#endif
