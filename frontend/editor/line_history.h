// The line editor's history: a ring of fixed slots, its settings file and
// its history file, both in the user's home directory.
//
// The ring holds `size` slots (at most LINE_RING_MAX) of LINE_SLOT_BYTES each; every slot is a
// NUL-terminated text of at most LINE_MAX_CHARS characters, an empty text
// being an empty slot. `current` is the slot being edited; the slots after
// it, going round, hold the history oldest first. The settings file has
// lines "NAME VALUE"; two settings count: "lines" (the number of history
// lines kept, default 25) and "save" (0 keeps the history out of the
// history file, default 1).
#ifndef TOLVANE_FRONTEND_EDITOR_LINE_HISTORY_H
#define TOLVANE_FRONTEND_EDITOR_LINE_HISTORY_H

constexpr int LINE_SLOT_BYTES = 512;
constexpr int LINE_MAX_CHARS = LINE_SLOT_BYTES - 1;

// The two files, each directly after the home directory's text.
constexpr const char* LINE_SETTINGS_FILE = ".tolvane_cmd";
constexpr const char* LINE_HISTORY_FILE = ".tolvane_history";

constexpr int LINE_RING_MAX = 101;

struct line_history {
    int size;  // 0 until the ring is built
    int current;
    char slots[LINE_RING_MAX][LINE_SLOT_BYTES];
    // A copy of the last line entered, or the empty text before the first.
    char last_entered[LINE_SLOT_BYTES];
};

extern line_history history;

// HOME with '\' turned into '/', followed by "/"; the empty text when HOME
// is not set (the files are then in the current directory). A fresh
// malloc'd text holding the home directory followed by file_name.
char* home_file_path(const char* file_name);

// The integer of the first line of the settings file that reads
// "name <integer>", else default_value.
int cmdline_setting(const char* name, int default_value);

// The ring's size for a "lines" setting: lines + 1, at most 101, at least 1.
int history_ring_size(int lines);

// Builds the ring (once; a second call starts it again) and, unless the
// setting "save" is 0, reads the history file into it. A history file
// that cannot be read, is corrupt (it holds a NUL byte) or is a pipe or a
// device gives an empty history and a warning; a missing one gives an
// empty history. A settings file that is a pipe or a device gives the
// defaults, and a history is never written into one.
void cmdline_history_load();

// Unless the setting "save" is 0, writes the history oldest first, one
// line each, without the slot being edited; skipped when the file can't
// be opened.
void cmdline_history_save();

// Enters the current slot's line into the history when it has at least 3
// characters and is not the beginning of the last line entered: the slot
// is kept and `current` moves to the next slot of the ring.
void history_enter_current();

#endif
