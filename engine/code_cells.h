// Engine code cells that the growth operations and the emulator share: the
// shared end node, the return points of heap-overflow frames, the undo
// continuation, retry and call cells, the query cell and the initial query
// code. Each is made once and never freed.
#ifndef TOLVANE_ENGINE_CODE_CELLS_H
#define TOLVANE_ENGINE_CODE_CELLS_H

#include <cstdint>

#include "engine/space.h"

constexpr unsigned RETURN_POINT_COUNT = 256;

// The shared end node: a try node with next 0, both entries the shared
// backtrack code, frame size 24. Made on first use; `shared_end_node`
// (below) holds it afterwards.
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

// A 48-byte retry cell of a nondeterministic built-in: a try node whose
// next is itself and whose code is c_retry_pad of the function handle;
// frame size 24 + 4n.
constexpr unsigned CODE_CELL_BYTES = 48;
eaddr make_retry_code(eaddr fn, unsigned n);
// A 48-byte call cell: next 0, code execute_pad of the definition, frame
// size 24 + 4 x its arity.
eaddr make_call_code(eaddr def);

// The query cell, the initial query code (calling $nodebug_call/2), the
// dynamic-clause retry cell and the call cells of $cerror/3 and
// raise_exception/1 (once those predicates are registered). Running it
// again fills in what became known since.
void init_special_code();
// Make the initial query code call def ($nodebug_call/2, or reboot/1 after
// a fatal error and $reboot/1).
void set_initial_query_target(eaddr def);
extern eaddr dynamic_retry_cell;
extern eaddr cerror_call_cell;
extern eaddr raise_exception_call_cell;

// The shared end node (a try node), set by the emulator's stub makers; the
// growth operations name it as the pseudo choicepoint's alternative.
extern eaddr shared_end_node;

#endif
