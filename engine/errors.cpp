// Fatal errors, the recorded error state, raising built-in errors and
// process exit.
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/hooks.h"
#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/stacks.h"
#include "engine/options.h"
#include "engine/terminal.h"
#include "engine/unify.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

error_state_record error_state;
bool aborts_enabled = false;
sigjmp_buf* recovery_point = nullptr;
volatile int32_t interrupt_counter = 0;
void (*history_save_hook)() = nullptr;
void (*push_error_choicepoint)(worker* w) = nullptr;

// Every throw/1 passes here, so the text is copied without the cost of a
// formatted print.
void set_error_state(int32_t code, const char* text, term culprit) {
    error_state.code = code;
    size_t n = text ? strnlen(text, sizeof error_state.text - 1) : 0;
    if (n) memcpy(error_state.text, text, n);
    error_state.text[n] = 0;
    error_state.culprit = culprit;
}

term build_error_goal(const char* name, unsigned arity) {
    term atom = intern_atom(name);
    if (arity == 0) return atom;
    worker* w = engine_worker;
    eaddr goal = w->h;
    cell_at(goal) = functor_word(atom, arity);
    for (unsigned i = 0; i < arity; i++) {
        eaddr cell = goal + 4 + 4 * i;
        term t = w->x[i];
        // Local cells may vanish with their environment: the goal gets a
        // global variable in place of an unbound one.
        while (is_local_ref(t)) {
            term c = cell_at(ref_addr(t));
            if (c != t) {
                t = c;
                continue;
            }
            cell_at(ref_addr(t)) = global_ref(cell);
            trail_cell(t);
            t = global_ref(cell);
            break;
        }
        cell_at(cell) = t;
    }
    w->h = goal + 4 + 4 * arity;
    return make_struct(goal);
}

// A culprit built in the scratch area would not outlive the next
// evaluation: bring it onto the global stack.
static term culprit_on_heap(worker* w, term culprit) {
    if (!is_struct(culprit)) return culprit;
    eaddr box = compound_addr(culprit);
    if (box >= w->heap_start && box < w->heap_end) return culprit;
    term header = cell_at(box);
    if (!is_box_header(header)) return culprit;
    if (is_bignum_header(header) && box_bytes(header) == 8) {
        int32_t v = int32_t(cell_at(box + 4));
        if (small_fits(v)) return make_small(v);
    }
    reserve_heap_words(box_bytes(header) / 4 + 129, 2);
    return copy_box_to_heap(box);
}

int raise_error(const char* name, unsigned arity, unsigned argno) {
    worker* w = engine_worker;
    w->x[0] = build_error_goal(name, arity);
    w->x[1] = make_small(int32_t(argno));
    w->x[2] = culprit_on_heap(w, error_state.culprit);
    if (push_error_choicepoint) push_error_choicepoint(w);
    return 0;
}

int raise_eval_error(const char* name, unsigned arity) {
    engine_worker->x[0] = build_error_goal(name, arity);
    return raise_error("$eval", 1, 1);
}

int bip_cerror_data(worker* w) {
    if (!unify_terms(w->x[0], make_small(error_state.code))) return 0;
    // A full space may have no room for the atom of a new message: [] stands
    // in for it (the resource errors, which such a space raises, name no
    // message).
    term message = intern_reserved_atom_if_room(error_state.text, strlen(error_state.text));
    return unify_terms(w->x[1], message ? message : ATOM_NIL);
}

const char* os_error_text(int source) {
    static char text[2048];
    text[0] = 0;
    if (source == 0) {
        snprintf(text, sizeof text, "%s", strerror(errno));
    } else if (source == 1) {
        const char* e = dlerror();
        if (e) snprintf(text, sizeof text, "%s", e);
    }
    return text;
}

void set_errno_einval() { errno = EINVAL; }

void exit_engine(int status) {
    status = finish_standard_output(status);
    if (!line_editing_off && history_save_hook) history_save_hook();
    exit(status);
}

uint32_t fatal_jumps = 0;

void fatal_error(const char* message) {
    if (recovery_point && aborts_enabled) {
        aborts_enabled = false;
        if (user_error) {
            stream_put_text(user_error, "{ERROR: ");
            stream_put_text(user_error, message);
            stream_put_text(user_error, "}\n");
            stream_flush(user_error);
        } else {
            fprintf(stderr, "{ERROR: %s}\n", message);
        }
        set_error_state(-1, message, ATOM_NIL);
        fatal_jumps++;
        siglongjmp(*recovery_point, RECOVERY_FATAL);
    }
    term_message(1, "{ERROR: %s}\n", message);
    exit_engine(-1);
}

int bip_enable_abort(worker*) {
    aborts_enabled = true;
    return 1;
}

int push_control_c_handler_call(void*) {
    if (special_pred_count <= SP_CONTROL_C_HANDLER_0) return 1;
    worker* w = engine_worker;
    eaddr def = special_preds[SP_CONTROL_C_HANDLER_0];
    unsigned n = def_ptr(def)->arity;
    auto* env = space_ptr<environment>(w->local_top);
    // The frame keeps the interrupted continuation; the handler is entered
    // through its resume instruction, which pops this frame and returns there.
    env->ce = w->e;
    env->cp = w->cp;
    term* y = &env->y[0];
    for (unsigned i = 0; i < n; i++) y[i] = w->x[i];
    w->e = w->local_top;
    w->cp = def + eaddr(offsetof(definition, resume_op));
    w->local_top += 8 + 4 * n;
    return 1;
}
