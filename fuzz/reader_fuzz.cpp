// libFuzzer target for the term reader: each input is the user_input
// stream of one run of reader_fuzz.pl's main/0 (reader_program.h), a
// stream in memory read through the stream's own operations. The program
// takes the first byte for its settings.
#include <cstddef>
#include <cstdint>

#include "reader_program.h"

namespace {

struct memory_source {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool hit_end;
};

int source_get(void* h) {
    auto* m = static_cast<memory_source*>(h);
    if (m->pos < m->size) return m->data[m->pos++];
    m->hit_end = true;
    return -1;
}
int source_at_eof(void* h) { return static_cast<memory_source*>(h)->hit_end ? 1 : 0; }
void source_clear(void* h) { static_cast<memory_source*>(h)->hit_end = false; }
int source_close(void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_reader_program();
    memory_source src = {data, size, 0, false};
    stream_record* in = nullptr;
    QV_create_stream(&src, source_get, nullptr, nullptr, source_at_eof, source_clear, source_close, &in);
    run_reader_program(in);
    return 0;
}
