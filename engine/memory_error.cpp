// The resource errors of areas that the space cannot hold.
#include "engine/memory_error.h"

#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/events.h"
#include "engine/unwind.h"

namespace {

const char* resource_text(int32_t code) {
    switch (code) {
    case ERR_LOCAL_STACK_FULL: return "out of local stack";
    case ERR_TRAIL_STACK_FULL: return "out of trail stack";
    case ERR_CHOICE_STACK_FULL: return "out of choicepoint stack";
    default: return "not enough memory";
    }
}

const char* resource_name(int32_t code) {
    switch (code) {
    case ERR_LOCAL_STACK_FULL: return "local_stack";
    case ERR_TRAIL_STACK_FULL: return "trail_stack";
    case ERR_CHOICE_STACK_FULL: return "choice_stack";
    default: return "memory";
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

void record_memory_error() { set_error_state(ERR_NO_MEMORY, resource_text(ERR_NO_MEMORY), ATOM_NIL); }

void raise_given_up_error() {
    int32_t c = given_up_error;
    given_up_error = 0;
    raise_code(c);
}

constexpr uint32_t RESOURCE_BALL_BYTES = 28;

term resource_error_ball(worker* w, int32_t code) {
    eaddr a = w->h;
    cell_at(a) = make_struct(a + 8);
    cell_at(a + 4) = ATOM_NIL;
    cell_at(a + 8) = functor_word(atom_const(A_ERROR), 2);
    cell_at(a + 12) = make_struct(a + 20);
    cell_at(a + 16) = global_ref(a + 16);
    cell_at(a + 20) = functor_word(intern_atom("resource_error"), 1);
    cell_at(a + 24) = intern_atom(resource_name(code));
    w->h = a + RESOURCE_BALL_BYTES;
    return make_list(a);
}

int unwind_with_resource_error(worker* w, int32_t code) {
    // The ball's words come out of the heap margin, which the code up to a
    // call leaves free unless its own heap check made room to its end.
    if (w->h + RESOURCE_BALL_BYTES > w->heap_end) fatal_error("Memory allocation failed");
    drop_given_up_error();
    w->x[0] = resource_error_ball(w, code);
    return unwind_to_catcher(w);
}
