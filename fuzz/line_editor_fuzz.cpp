// libFuzzer target for the line editor and its history file: the first
// byte of an input picks the "lines" setting, the bytes up to the first
// 0xff are the history file and the bytes after it the keys typed. The
// history is loaded, the keys are read through the editor to their end
// and the history is saved again.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/signals.h"
#include "engine/terminal.h"
#include "frontend/editor/line_editor.h"
#include "frontend/editor/line_history.h"

namespace {

const uint8_t* keys;
size_t key_count, key_next;

int fuzz_getch() { return key_next < key_count ? keys[key_next++] : 26; }
int fuzz_putch(int c) { return c; }
void fuzz_write(const char*, int) {}
void fuzz_message(int, const char*, va_list) {}
stream_record* no_stream(int, int) { return nullptr; }
void no_title(const char*) {}
const char* title() { return ""; }
int same_char(int c) { return c; }
void nothing() {}

const terminal_interface fuzz_terminal = {
    fuzz_message, no_stream,  no_title,  title,   fuzz_getch,
    fuzz_putch,   fuzz_write, same_char, nothing, nothing,
};

void write_file(const char* name, const void* data, size_t size) {
    char* path = home_file_path(name);
    if (FILE* f = fopen(path, "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    free(path);
}

bool set_up() {
    static char home[] = "/tmp/line_editor_fuzz_XXXXXX";
    if (!mkdtemp(home)) abort();
    setenv("HOME", home, 1);
    terminal = &fuzz_terminal;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    if (size == 0) return 0;
    char settings[32];
    int n = snprintf(settings, sizeof settings, "lines %d\n", int(data[0]) - 20);
    write_file(LINE_SETTINGS_FILE, settings, size_t(n));
    const uint8_t* rest = data + 1;
    size_t rest_size = size - 1;
    const void* split = memchr(rest, 0xff, rest_size);
    size_t file_size = split ? size_t(static_cast<const uint8_t*>(split) - rest) : rest_size;
    write_file(LINE_HISTORY_FILE, rest, file_size);
    keys = split ? rest + file_size + 1 : rest + rest_size;
    key_count = split ? rest_size - file_size - 1 : 0;
    key_next = 0;

    bip_reset_ctrlc_pending(nullptr);
    cmdline_history_load();
    line_editor_reset();
    // Every call takes a key or hands out one of at most 512 characters.
    for (size_t calls = 0; key_next < key_count && calls < (key_count + 1) * 520; calls++) cmdline_getc(nullptr);
    cmdline_history_save();
    return 0;
}
