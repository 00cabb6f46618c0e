// libFuzzer target for the quick-load reader: each input is read as a
// quick-load file, term after term, under a recovery point of its own, so
// that fatal errors are observed instead of ending the process. Between
// inputs the engine is put back as it was: the code objects the input made
// are freed, the symbol-table states dropped and the stacks emptied.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "builtins/inline_ops.h"
#include "engine/clause_index.h"
#include "engine/errors.h"
#include "engine/memory.h"
#include "engine/quickload.h"
#include "engine/records.h"
#include "engine/startup.h"

namespace {

constexpr unsigned MAX_OBJECTS = 1 << 16;
eaddr objects[MAX_OBJECTS];
unsigned object_count = 0;
bool objects_overflowed = false;

void note_object(eaddr obj) {
    if (object_count < MAX_OBJECTS) objects[object_count++] = obj;
    else objects_overflowed = true;
}

bool set_up() {
    if (!space_reserve()) abort();
    init_worker();
    init_engine_data();
    init_stacks();
    reset_engine();
    init_inline_ops();
    qload_object_hook = note_object;
    return true;
}

eaddr bottom_heap_top(worker* w) { return choice_ptr(w->choice_end - BOTTOM_CHOICE_BYTES)->h; }

sigjmp_buf jump;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    worker* w = engine_worker;
    eaddr e = w->e, cp = w->cp;
    uint32_t local_used = w->local_top - w->local_start;
    w->h = bottom_heap_top(w);
    object_count = 0;

    qload_source source = qload_memory_source(data, size);
    recovery_point = &jump;
    aborts_enabled = true;
    if (sigsetjmp(jump, 1) == 0) {
        term t;
        while (qload_read_record(w, &source, &t)) {
            // The term must lie within the heap built so far.
            if (!is_ref(t) && is_compound(t) && compound_addr(t) >= w->heap_end) abort();
        }
    }
    recovery_point = nullptr;
    aborts_enabled = false;

    for (unsigned k = 0; k < object_count; k++)
        block_free(space_ptr(objects[k]), clause_size(clause_ptr(objects[k])));
    if (objects_overflowed) abort();
    qload_reset();
    // A fatal error inside heap growth may leave its frame pushed.
    w->e = e;
    w->cp = cp;
    w->local_top = w->local_start + local_used;
    w->h = bottom_heap_top(w);
    return 0;
}
