// The event ring and $user_event/0.
#include "engine/events.h"
#include "engine/signals.h"
#include "engine/block_alloc.h"

// Keeps a circular queue of functions with their arguments, which the built-in at the end runs in
// arrival order. A read index of -1 means empty, so equal indices mean full and no slot has to
// stay unused. Queueing into an empty ring zeroes two of the worker's heap limits to force an
// event check; the built-in drains the ring and sets the restore limit back.
event_ring_state event_ring = {0, 0, -1};

void reset_event_ring() {
    // The block is allocated once and kept; later resets only empty the ring.
    if (!event_ring.entries)
        event_ring.entries = space_addr(block_alloc(sizeof(event_entry) * EVENT_RING_SIZE));
    event_ring.write_index = 0;
    event_ring.read_index = -1;
}

static event_entry* ring_entry(int32_t i) { return space_ptr<event_entry>(event_ring.entries) + i; }

static void force_event_check(worker* w) {
    __atomic_store_n(&w->heap_limit_active, eaddr(0), __ATOMIC_SEQ_CST);
    __atomic_store_n(&w->heap_limit_restore, eaddr(0), __ATOMIC_SEQ_CST);
}

int QV_queue_event(event_function fn, void* argument) {
    if (!event_ring.entries) reset_event_ring();
    if (event_ring.write_index == event_ring.read_index) return 0;
    if (event_ring.read_index < 0) {
        event_ring.read_index = event_ring.write_index;
        force_event_check(engine_worker);
    }
    event_entry* e = ring_entry(event_ring.write_index);
    e->fn = fn_handle_of(fn);
    e->argument = argument;
    event_ring.write_index = int32_t((event_ring.write_index + 1) % EVENT_RING_SIZE);
    return 1;
}

namespace {

// Returning 1 lets the drain go on to the next event, so a dropped entry can keep its slot and no
// index moves.
int dropped_event(void*) { return 1; }

}  // namespace

void drop_queued_events(event_function fn) {
    if (event_ring.read_index < 0) return;
    eaddr handle = fn_handle_of(fn);
    int32_t i = event_ring.read_index;
    // The test comes last because in a full ring both indices are equal from the start.
    do {
        event_entry* e = ring_entry(i);
        if (e->fn == handle) e->fn = fn_handle_of(dropped_event);
        i = int32_t((i + 1) % EVENT_RING_SIZE);
    } while (i != event_ring.write_index);
}

void drop_queued_events_in(uintptr_t low, uintptr_t high) {
    if (event_ring.read_index < 0) return;
    int32_t i = event_ring.read_index;
    do {
        event_entry* e = ring_entry(i);
        auto p = reinterpret_cast<uintptr_t>(fn_from_handle<int(void*)>(e->fn));
        if (p >= low && p < high) e->fn = fn_handle_of(dropped_event);
        i = int32_t((i + 1) % EVENT_RING_SIZE);
    } while (i != event_ring.write_index);
}

int bip_user_event(worker* w) {
    glue_fli_info* fli = w->fli_data;
    fli->excp_flag = 1;
    deliver_interrupt_request();
    // With nothing queued the interrupted call simply goes on.
    int result = 1;
    while (event_ring.read_index >= 0) {
        // Copied and unlinked before the call, since the event may itself queue another into the
        // freed slot.
        event_entry e = *ring_entry(event_ring.read_index);
        event_ring.read_index = int32_t((event_ring.read_index + 1) % EVENT_RING_SIZE);
        // With read 3 and write 4, taking the one event makes both 4, which would read as full.
        if (event_ring.read_index == event_ring.write_index) event_ring.read_index = -1;
        uint32_t refs = w->ref_count;
        result = fn_from_handle<int(void*)>(e.fn)(e.argument);
        w->ref_count = refs;
        if (result != 1 || fli->excp_flag != 1) break;
    }
    // After an early break this discards the events still queued.
    event_ring.read_index = -1;
    w->heap_limit_restore = w->heap_limit;
    // A request that arrived while the events ran must still reach the
    // next check.
    if (interrupt_request_waiting()) force_event_check(w);
    if (fli->excp_flag != 1) {
        fli->excp_flag = 1;
        return 0;
    }
    return result == 1;
}
