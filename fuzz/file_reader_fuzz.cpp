// libFuzzer target for the term reader on a file stream, which reads
// straight from its FILE's buffer (the buffered path of char_io.h) and
// goes through the stream's operations only at the buffer's end. Each
// input but its last byte is written to a scratch file, which is opened as
// a file stream with a buffer of 1 to 32 bytes (the last byte picks it),
// so that refills fall inside tokens, multi-byte characters, quoted atoms
// and comments; that stream is then the user_input of one run of
// reader_fuzz.pl's main/0 (reader_program.h), which takes the file's first
// byte for its settings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "reader_program.h"

namespace {

char scratch_path[4096];

void remove_scratch() { unlink(scratch_path); }

// In $TMPDIR, or /tmp.
bool make_scratch() {
    const char* dir = getenv("TMPDIR");
    snprintf(scratch_path, sizeof scratch_path, "%s/file_reader_fuzz.XXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(scratch_path);
    if (fd < 0) {
        perror("file_reader_fuzz: mkstemp");
        abort();
    }
    close(fd);
    atexit(remove_scratch);
    return true;
}

// The buffer outlives the stream, which is closed before the next input.
char file_buffer[32];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool made = make_scratch();
    (void)made;
    if (size == 0) return 0;
    size_t buffer_size = 1 + data[size - 1] % sizeof file_buffer;
    size--;
    FILE* out = fopen(scratch_path, "wb");
    if (!out || fwrite(data, 1, size, out) != size || fclose(out) != 0) abort();
    reset_reader_program();
    FILE* file = fopen(scratch_path, "rb");
    if (!file || setvbuf(file, file_buffer, _IOFBF, buffer_size) != 0) abort();
    run_reader_program(make_file_stream(scratch_path, STREAM_INPUT, file));
    return 0;
}
