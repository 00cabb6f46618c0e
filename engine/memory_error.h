// The resource error of a program whose live data outgrows the space: the
// heap still grows by a reserve, and the error is thrown at the next event
// check, so that the program can unwind to a catcher and go on.
#ifndef TOLVANE_ENGINE_MEMORY_ERROR_H
#define TOLVANE_ENGINE_MEMORY_ERROR_H

#include <cstdint>

// The room a heap growth that the space refused still takes, in words:
// enough to throw the error and unwind.
constexpr int64_t HEAP_RESERVE_WORDS = 65536;

// The recorded error code (class 8, detail 1): resource_error(memory).
constexpr int32_t ERR_NO_MEMORY = 0x108;

// Queues the error as an event. Queued twice before an event check, it is
// thrown once: the event check drops what is left after an error.
void queue_memory_error();

#endif
