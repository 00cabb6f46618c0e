// Fixed places in the low part of the engine space. Everything above
// LAYOUT_ARENA_START belongs to the general allocator.
#ifndef TOLVANE_ENGINE_LAYOUT_H
#define TOLVANE_ENGINE_LAYOUT_H

#include "engine/space.h"

constexpr eaddr LAYOUT_WORKER = 0x1000;        // the worker (1216 bytes)
constexpr eaddr LAYOUT_FLI_INFO = 0x1800;      // its glue_fli_info record
constexpr eaddr LAYOUT_FN_HANDLES = 0x2000;    // function-handle cells, 8 bytes each
constexpr unsigned LAYOUT_FN_HANDLE_COUNT = 4096;
constexpr eaddr LAYOUT_ARENA_START = 0x10000;  // 0x2000 + 8 * 4096 = 0xa000, rounded up

#endif
