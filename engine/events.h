// The event ring: functions queued from C (and from the interrupt path) to
// run on the engine thread at the engine's next event check, through the
// built-in $user_event/0.
#ifndef TOLVANE_ENGINE_EVENTS_H
#define TOLVANE_ENGINE_EVENTS_H

#include <cstdint>

#include "engine/errors.h"
#include "engine/records.h"

constexpr unsigned EVENT_RING_SIZE = 256;

struct event_entry {
    eaddr fn;        // function handle of an event_function
    uint32_t unused;
    void* argument;  // pointer-sized, as C code queues it
};
static_assert(sizeof(event_entry) * EVENT_RING_SIZE == 4096, "the ring is one 4096-byte block");

struct event_ring_state {
    eaddr entries;        // EVENT_RING_SIZE entries, 0 until the first reset
    int32_t write_index;
    int32_t read_index;   // -1 while the ring is empty
};
extern event_ring_state event_ring;

// Allocate the ring on first use and empty it (every engine reset).
void reset_event_ring();
// Queue fn(argument); gives 0 when the ring is full. Queuing into an empty
// ring zeroes the worker's active heap limit and its restore value so that
// the next call runs the event check. Engine thread only: the interrupt
// path of a signal handler goes through QV_request_interrupt.
int QV_queue_event(event_function fn, void* argument);
inline bool event_ring_empty() { return event_ring.read_index < 0; }
// The queued events of fn do nothing when their turn comes.
void drop_queued_events(event_function fn);
// The queued events whose functions lie in [low, high) do nothing.
void drop_queued_events_in(uintptr_t low, uintptr_t high);

// $user_event/0: takes a Ctrl-C request left by the interrupt handler into
// the ring, then runs the queued events in order while each gives 1 and
// raises nothing; what is left is dropped.
int bip_user_event(worker* w);

#endif
