// Frames the emulator pushes outside compiled code when a call must wait
// for a stack to grow or an event to run: the saved call and the
// heap-overflow frame.
#ifndef TOLVANE_ENGINE_OVERFLOW_FRAMES_H
#define TOLVANE_ENGINE_OVERFLOW_FRAMES_H

#include <cstdint>

#include "engine/records.h"

// Save the call of def: a frame of its arguments whose continuation is the
// definition's resume_op, so that resume_call there calls it again.
void save_call(worker* w, definition* def);

// Heap-overflow frames: save the live registers in a frame whose
// continuation is return point `live`, and load $resume/5's arguments
// (null when $resume/5 is not there); resume_heap_overflow_frame, run by
// $resume/5, makes the room, restores the registers and gives the address
// to go on at: 0, with the frame left, when the space cannot hold the room.
definition* push_heap_overflow_frame(uint32_t need, unsigned live, eaddr resume);
eaddr resume_heap_overflow_frame(worker* w);

#endif
