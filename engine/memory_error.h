// The resource errors of areas that the space cannot hold: a program whose
// live data outgrows the space, a recursion that fills the local stack, a
// trail or a pile of choicepoints that fills their block. The area still
// gets room (the heap grows by a reserve, the other two take the reserve
// held past their ends) and the error is thrown at the next event check,
// so that the program can unwind to a catcher and go on.
#ifndef TOLVANE_ENGINE_MEMORY_ERROR_H
#define TOLVANE_ENGINE_MEMORY_ERROR_H

#include <cstddef>
#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

// The room a heap growth that the space refused still takes, in words:
// enough to throw the error and unwind.
constexpr int64_t HEAP_RESERVE_WORDS = 65536;

// The recorded error codes (class 8, the detail names the area):
// resource_error(memory), (local_stack), (trail_stack), (choice_stack),
// and (atoms), the atom table with no number left for a program's atom.
constexpr int32_t ERR_NO_MEMORY = 0x108;
constexpr int32_t ERR_LOCAL_STACK_FULL = 0x208;
constexpr int32_t ERR_TRAIL_STACK_FULL = 0x308;
constexpr int32_t ERR_CHOICE_STACK_FULL = 0x408;
constexpr int32_t ERR_ATOM_TABLE_FULL = 0x508;

// Queues the error of that code as an event. Queued twice before an event
// check, it is thrown once: the event check drops what is left after an
// error.
void queue_resource_error(int32_t code);
inline void queue_memory_error() { queue_resource_error(ERR_NO_MEMORY); }

// A built-in whose work found no room gives up: it fails, or returns a
// made-up answer when it cannot fail (compare/3); so does a binding whose
// trail push found the trail/choicepoint block out of room for good
// (grow_trail_room), emulator instructions included. The error is queued
// for the next event check, and noted here (0: none), so that a failure is
// raised where it lands, before any alternative runs: the emulator's
// failure path calls raise_given_up_error once it has restored the state
// of the choicepoint it fails into.
extern int32_t given_up_error;
void give_up_with_error(int32_t code);
// Push the choicepoint that raises the noted error, and clear the note.
void raise_given_up_error();
// Forget the noted error and the queued resource errors, for a caller that
// raises an error of its own in their place.
void drop_given_up_error();
// resource_error(memory) recorded as an error state (set_error_state), for
// the callers that report failure through it, arithmetic among them.
void record_memory_error();
// The ball [error(resource_error(Resource), _)] of that code, Resource
// naming the area as the error terms do, as a registered stored record
// made without the heap: the ball of an unwinding where neither the heap
// nor the space has room. Its block is one kept back for it, so that a
// space without a byte free still holds it; keep_ball_reserve takes that
// block (again) while the space has room.
eaddr resource_error_record(int32_t code);
void keep_ball_reserve();
// A record of a ball's size that is being freed becomes that block when
// the last ball took it (the ball itself, at its catch): in a space full
// to the last bytes, the next small allocation would otherwise take the
// room before the next error. True when it was kept, the caller freeing
// it no more.
bool keep_freed_ball_block(void* block, size_t bytes);
// The error of that code thrown at once, from the event check, where an
// area is full with no room left to run the Prolog code that raises a
// queued error: the ball goes to its catcher (unwind_to_catcher, whose
// result this is) in place of every queued or noted resource error.
int unwind_with_resource_error(worker* w, int32_t code);

#endif
