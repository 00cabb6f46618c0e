// The resource error of a program whose live data outgrows the space.
#include "engine/memory_error.h"

#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/events.h"

namespace {

// The event: the error is raised in place of $user_event/0, which then
// fails into the error choicepoint.
int raise_memory_error(term) {
    set_error_state(ERR_NO_MEMORY, "not enough memory", ATOM_NIL);
    return raise_error("$user_event", 0, 0);
}

}  // namespace

void queue_memory_error() { QV_queue_event(raise_memory_error, 0); }
