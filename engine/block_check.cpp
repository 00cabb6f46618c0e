// The block check: whether a call must wait for the arguments its block
// declarations name, and its suspension through the attributes layer.
#include "engine/block_check.h"

#include <cstring>

#include "engine/attributes.h"
#include "engine/calls.h"
#include "engine/emulator.h"
#include "engine/stacks.h"
#include "engine/predicates.h"

namespace {

// Heap words to make room for before suspending a goal on k variables.
constexpr uint32_t suspension_words(unsigned k) { return 5 * k + 132; }

// The first block record whose every listed argument is unbound.
const block_record* blocking_record(const definition* def, eaddr args) {
    for (eaddr r = def->block_list; r;) {
        const block_record* rec = space_ptr<block_record>(r);
        bool all_unbound = true;
        for (const unsigned char* p = rec->positions; *p; p++) {
            if (*p > def->arity || !is_ref(deref(cell_at(args + 4 * (*p - 1))))) {
                all_unbound = false;
                break;
            }
        }
        if (all_unbound) return rec;
        r = rec->next;
    }
    return nullptr;
}

}  // namespace

int block_test(worker* w, definition* def, eaddr args) { return blocking_record(def, args) != nullptr; }

int block_check_and_suspend(worker* w, eaddr args, definition* def) {
    const block_record* rec = blocking_record(def, args);
    if (!rec) return 0;
    if (args == space_addr(&w->x[0])) {
        reserve_heap_words(def->arity + 1, def->arity);
        w->x[0] = build_call_goal(w, def);
        if (is_struct(w->x[0])) args = arg_addr(w->x[0], 1);
    }
    unsigned k = unsigned(strlen(reinterpret_cast<const char*>(rec->positions)));
    if (k > 1 && heap_words_short(w, suspension_words(k))) {
        ensure_heap_space(suspension_words(k), 1);
        if (is_struct(w->x[0])) args = arg_addr(w->x[0], 1);
    }
    suspend_on_positions(w, def, w->x[0], args, rec->positions, k);
    return 1;
}
