// Engine code cells that the growth operations and the emulator share: the
// shared end node, the return points of heap-overflow frames and the undo
// continuation. Each is made once and never freed.
#ifndef TOLVANE_ENGINE_CODE_CELLS_H
#define TOLVANE_ENGINE_CODE_CELLS_H

#include <cstdint>

#include "engine/space.h"

constexpr unsigned RETURN_POINT_COUNT = 256;

// The shared end node: a try node with next 0, both entries the shared
// backtrack code, frame size 24. Made on first use; `shared_end_node`
// (engine/memory.h) holds it afterwards.
eaddr find_fail_node();
extern eaddr shared_backtrack_code;  // one halfword: backtrack

// The 256 return points, pairs of halfwords {8 + 4i, resume_call}, and the
// undo continuation {8, execute fail/0}. Made on first use.
void init_proceed_table();
extern eaddr proceed_table;
extern eaddr undo_continuation;  // the address of its execute word

// The continuation of a frame that saved `live` argument registers: the
// resume_call halfword of pair `live`, preceded by the frame size.
eaddr return_point(unsigned live);

// The predicate the undo continuation executes (fail/0), once it exists.
void set_undo_continuation_target(eaddr fail_definition);

#endif
