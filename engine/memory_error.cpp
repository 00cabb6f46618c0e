// The resource errors of areas that the space cannot hold.
#include "engine/memory_error.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/dynamic_database.h"
#include "engine/errors.h"
#include "engine/events.h"
#include "engine/stored_terms.h"
#include "engine/unwind.h"

namespace {

const char* resource_text(int32_t code) {
    switch (code) {
    case ERR_LOCAL_STACK_FULL: return "out of local stack";
    case ERR_TRAIL_STACK_FULL: return "out of trail stack";
    case ERR_CHOICE_STACK_FULL: return "out of choicepoint stack";
    case ERR_ATOM_TABLE_FULL: return "the atom table is full";
    default: return "not enough memory";
    }
}

const char* resource_name(int32_t code) {
    switch (code) {
    case ERR_LOCAL_STACK_FULL: return "local_stack";
    case ERR_TRAIL_STACK_FULL: return "trail_stack";
    case ERR_CHOICE_STACK_FULL: return "choice_stack";
    case ERR_ATOM_TABLE_FULL: return "atoms";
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
int raise_resource_error(void* code) {
    given_up_error = 0;
    return raise_code(int32_t(reinterpret_cast<intptr_t>(code)));
}

}  // namespace

int32_t given_up_error = 0;

void queue_resource_error(int32_t code) { QV_queue_event(raise_resource_error, reinterpret_cast<void*>(intptr_t(code))); }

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

namespace {

// The record of the ball [error(resource_error(Resource), _)]: seven cells,
// the list cell last, as store_term lays a record out.
constexpr uint32_t RESOURCE_BALL_CELLS = 7;
constexpr size_t RESOURCE_BALL_RECORD_BYTES = STORED_HEADER_BYTES + 4 * RESOURCE_BALL_CELLS;

// A block of that size kept back for the ball, so that there is room for
// it in a space without a byte free; taken again at the next error once
// the space has room, unless the freed ball gave it back.
void* spare_ball_block = nullptr;

}  // namespace

void keep_ball_reserve() {
    if (!spare_ball_block) spare_ball_block = block_try_alloc(RESOURCE_BALL_RECORD_BYTES);
}

bool keep_freed_ball_block(void* block, size_t bytes) {
    if (spare_ball_block || bytes != RESOURCE_BALL_RECORD_BYTES) return false;
    spare_ball_block = block;
    return true;
}

eaddr resource_error_record(int32_t code) {
    // The ball is the kept block, which comes back when the ball is freed
    // at its catch: an error and its catch give the space no room that
    // the program's next step could take, so that the same step fails the
    // same way again.
    keep_ball_reserve();
    void* block = spare_ball_block;
    spare_ball_block = nullptr;
    // Only a ball kept since the last error, with not a byte freed since.
    if (!block) fatal_error("Memory allocation failed");
    auto* h = static_cast<instance_header*>(block);
    memset(h, 0, STORED_HEADER_BYTES);
    term resource_error_1 = functor_word(intern_atom("resource_error"), 1);
    h->size = uint32_t(RESOURCE_BALL_RECORD_BYTES);
    h->key = resource_error_1;
    h->file = ATOM_NIL;
    h->death = INSTANCE_ALIVE;
    h->ordinal = make_small(0);
    // Cell offsets within the record, as copy_cells relocates them.
    uint32_t* c = reinterpret_cast<uint32_t*>(h + 1);
    c[0] = functor_word(intern_atom("error"), 2);
    c[1] = make_struct(12);
    c[2] = global_ref(8);
    c[3] = resource_error_1;
    c[4] = intern_atom(resource_name(code));
    c[5] = make_struct(0);
    c[6] = ATOM_NIL;
    eaddr record = space_addr(h);
    register_record_anyway(record);
    return record;
}

int unwind_with_resource_error(worker* w, int32_t code) {
    // The ball goes straight into a record: it needs no room on the heap,
    // which may be full to its end.
    drop_given_up_error();
    w->x[0] = address_word(resource_error_record(code));
    return unwind_to_catcher(w);
}
