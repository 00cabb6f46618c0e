// The line editor's history ring, its settings file and its history file.
#include "frontend/editor/line_history.h"
#include "engine/terminal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

line_history history;

char* home_file_path(const char* file_name) {
    const char* home = getenv("HOME");
    // An empty HOME would put the files at the root.
    size_t home_length = home ? strlen(home) : 0;
    size_t name_length = strlen(file_name);
    char* path = static_cast<char*>(malloc(home_length + 1 + name_length + 1));
    if (!path) return nullptr;
    size_t at = 0;
    if (home_length > 0) {
        for (size_t i = 0; i < home_length; i++) path[at++] = home[i] == '\\' ? '/' : home[i];
        path[at++] = '/';
    }
    memcpy(path + at, file_name, name_length + 1);
    return path;
}

// A pipe or a device in the place of a file would block the open or never
// end: only files and directories are opened (a directory then fails).
static bool openable(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return true;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return true;
    errno = EINVAL;
    return false;
}

static FILE* open_home_file(const char* file_name, const char* mode, char** path_out) {
    char* path = home_file_path(file_name);
    FILE* f = path && openable(path) ? fopen(path, mode) : nullptr;
    if (path_out) *path_out = path;
    else free(path);
    return f;
}

int cmdline_setting(const char* name, int default_value) {
    FILE* f = open_home_file(LINE_SETTINGS_FILE, "r", nullptr);
    if (!f) return default_value;
    size_t name_length = strlen(name);
    int value = default_value;
    char line[LINE_SLOT_BYTES];
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name, name_length) != 0) continue;
        char* end;
        errno = 0;
        long v = strtol(line + name_length, &end, 10);
        if (end == line + name_length) continue;
        if (v > INT_MAX || (errno == ERANGE && v > 0)) v = INT_MAX;
        if (v < INT_MIN || (errno == ERANGE && v < 0)) v = INT_MIN;
        value = int(v);
        break;
    }
    fclose(f);
    return value;
}

int history_ring_size(int lines) {
    if (lines > LINE_RING_MAX - 1) return LINE_RING_MAX;
    if (lines < 0) return 1;
    return lines + 1;
}

static void empty_slots_from(int first) {
    for (int i = first; i < history.size; i++) history.slots[i][0] = 0;
}

// Lines go into slots 0, 1, ... (at most size - 1 of them); the part of a
// line beyond LINE_MAX_CHARS is dropped. A file that ends in a newline
// leaves an empty slot behind its last line. False when the file holds a
// NUL byte, which no line typed at the editor can.
static bool read_history_lines(FILE* f, int* count) {
    int i = 0;
    while (i < history.size - 1 && !feof(f) && !ferror(f)) {
        char* slot = history.slots[i];
        int n = 0, c;
        while ((c = getc(f)) != EOF && c != '\n') {
            if (c == 0) return false;
            if (n < LINE_MAX_CHARS) slot[n++] = char(c);
        }
        slot[n] = 0;
        i++;
    }
    *count = i;
    return true;
}

static void read_history_file() {
    char* path = nullptr;
    FILE* f = open_home_file(LINE_HISTORY_FILE, "r", &path);
    if (!f) {
        if (errno != ENOENT && errno != ENOTDIR)
            term_message(0, "Warning: history file %s not read (%s); starting an empty history\n",
                         path ? path : LINE_HISTORY_FILE, strerror(errno));
        free(path);
        return;
    }
    int count = 0;
    bool whole = read_history_lines(f, &count);
    int read_error = ferror(f) ? errno : 0;
    fclose(f);
    if (read_error || !whole) {
        if (read_error)
            term_message(0, "Warning: history file %s not read (%s); starting an empty history\n", path,
                         strerror(read_error));
        else
            term_message(0, "Warning: history file %s is corrupt; starting an empty history\n", path);
        count = 0;
    }
    free(path);
    history.current = count;
    empty_slots_from(count);
}

void cmdline_history_load() {
    history.size = history_ring_size(cmdline_setting("lines", 25));
    history.current = 0;
    history.last_entered[0] = 0;
    empty_slots_from(0);
    if (cmdline_setting("save", 1) != 0) read_history_file();
}

void cmdline_history_save() {
    if (history.size == 0 || cmdline_setting("save", 1) == 0) return;
    // The last line read (halt. at the end of a session) is entered only
    // when the next one is started; at exit there is no next one.
    history_enter_current();
    FILE* f = open_home_file(LINE_HISTORY_FILE, "w", nullptr);
    if (!f) return;
    for (int i = 1; i < history.size; i++) {
        const char* slot = history.slots[(history.current + i) % history.size];
        if (!slot[0]) continue;
        fputs(slot, f);
        putc('\n', f);
    }
    fclose(f);
}

void history_enter_current() {
    if (history.size == 0) return;
    const char* line = history.slots[history.current];
    size_t n = strlen(line);
    if (n < 3 || strncmp(history.last_entered, line, n) == 0) return;
    memcpy(history.last_entered, line, n + 1);
    history.current = (history.current + 1) % history.size;
}
