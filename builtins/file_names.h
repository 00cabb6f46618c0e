// File names: slashing, the absolute form of a name, and the growable text
// buffer the file built-ins build names in.
//
// A name is made absolute as the user means it: a leading $VAR or ~ is
// expanded, a relative name is taken from the engine's current directory,
// and the result is the real path when the file exists; otherwise the
// longest leading part that is an existing directory is made real and the
// rest is appended with "." and ".." worked out (".." never leaves the
// root). Names keep their case; there is no length limit but memory.
#ifndef TOLVANE_BUILTINS_FILE_NAMES_H
#define TOLVANE_BUILTINS_FILE_NAMES_H

#include <cstddef>

// A NUL-terminated text in one malloc block; plain data, freed explicitly
// (path_free), so that it may live in a native's frame.
struct path_text {
    char* s;
    size_t length;
    size_t capacity;
};

void path_clear(path_text* p);
void path_append(path_text* p, const char* text, size_t n);
inline void path_append(path_text* p, const char* text) {
    size_t n = 0;
    while (text[n]) n++;
    path_append(p, text, n);
}
void path_free(path_text* p);

// Every '\' of the text turned into '/', in place.
void slash_in_place(char* text);

// The absolute form of name into result (cleared first). Uses the engine's
// current directory; never changes the process's.
void expand_file_name(const char* name, path_text* result);

#endif
