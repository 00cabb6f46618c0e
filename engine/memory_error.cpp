// The resource errors of areas that the space cannot hold.
#include "engine/memory_error.h"

#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/events.h"

namespace {

const char* resource_text(int32_t code) {
    switch (code) {
    case ERR_LOCAL_STACK_FULL: return "out of local stack";
    case ERR_TRAIL_STACK_FULL: return "out of trail stack";
    case ERR_CHOICE_STACK_FULL: return "out of choicepoint stack";
    default: return "not enough memory";
    }
}

// The error is raised in place of $user_event/0, which then fails into the
// error choicepoint.
int raise_code(int32_t c) {
    set_error_state(c, resource_text(c), ATOM_NIL);
    return raise_error("$user_event", 0, 0);
}

// The event of a queued error: it supersedes a noted one.
int raise_resource_error(term code) {
    given_up_error = 0;
    return raise_code(small_value(code));
}

}  // namespace

int32_t given_up_error = 0;

void queue_resource_error(int32_t code) { QV_queue_event(raise_resource_error, make_small(code)); }

void give_up_with_error(int32_t code) {
    if (!given_up_error) queue_resource_error(code);
    given_up_error = code;
}

void drop_given_up_error() {
    given_up_error = 0;
    drop_queued_events(raise_resource_error);
}

void raise_given_up_error() {
    int32_t c = given_up_error;
    given_up_error = 0;
    raise_code(c);
}
