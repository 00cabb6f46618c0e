// The instruction loop. One dispatch per instruction word through a table
// of labels: word w enters entry w in write mode and entry w + 1 in read
// mode. In write mode H (a local) is the heap top and the worker's h is
// stale; in read mode the worker's h is authoritative and S walks the
// argument cells being matched. Every call out stores H first and reloads
// it after.
#include "engine/emulator.h"

#include <csetjmp>
#include <cstring>

#include "engine/atoms.h"
#include "engine/attributes.h"
#include "engine/binding.h"
#include "engine/block_check.h"
#include "engine/calls.h"
#include "engine/choicepoints.h"
#include "engine/clause_index.h"
#include "engine/code_cells.h"
#include "engine/dynamic_database.h"
#include "engine/errors.h"
#include "engine/hash_table.h"
#include "engine/inline_ops.h"
#include "engine/instructions.h"
#include "engine/stack_areas.h"
#include "engine/stacks.h"
#include "engine/memory_error.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/overflow_frames.h"
#include "engine/engine_data.h"
#include "engine/stored_terms.h"
#include "engine/unify.h"
#include "engine/unwind.h"


unsigned foreign_call_depth = 0;
uint64_t inference_count = 0;

namespace {

// Local-stack bytes the event check keeps free for each pending wake-up.
constexpr uint32_t WAKE_LOCAL_BYTES = 20;

// The native pointer behind a function handle, as pointer type F.
template <class F>
inline F handle_fn(eaddr h) { return reinterpret_cast<F>(*space_ptr<void (*)()>(h)); }

inline uint32_t read32(const uint16_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 16); }

// The inline-operation code of a function handle: the index of its entry in
// the table. A handle from elsewhere gives a code the fast paths below do
// not name, and its function is called.
inline unsigned inline_code(eaddr handle) { return (handle - inline_op_table) / sizeof(inline_op_fn); }

// Arithmetic comparison of two small integers done in line: 1 or 0, or -1
// when code is not a comparison. Small-integer words order like their values.
[[gnu::always_inline]] inline int small_compare(unsigned code, term a, term b) {
    switch (code) {
    case INLINE_NUM_LT: return a < b;
    case INLINE_NUM_LE: return a <= b;
    case INLINE_NUM_GT: return a > b;
    case INLINE_NUM_GE: return a >= b;
    case INLINE_NUM_EQ: return a == b;
    case INLINE_NUM_NE: return a != b;
    default: return -1;
    }
}

// The integer-operand forms done in line on a small integer: sum,
// difference, quotient and the standard's mod; 0 when code names another
// function, the divisor is 0 or the result needs a box.
inline term small_int_form(unsigned code, term a, int32_t n) {
    int64_t v;
    switch (code) {
    case INLINE_ADD_INT: v = int64_t(small_value(a)) + n; break;
    case INLINE_SUB_INT: v = int64_t(small_value(a)) - n; break;
    case INLINE_INTDIV_INT:
        if (n == 0) return 0;
        v = int64_t(small_value(a)) / n;
        break;
    case INLINE_FLOOR_MOD_INT:
        if (n == 0) return 0;
        v = int64_t(small_value(a)) % n;
        if (v != 0 && (v < 0) != (n < 0)) v += n;
        break;
    default: return 0;
    }
    return small_fits(v) ? make_small(int32_t(v)) : 0;
}

// The two-operand functions done in line on small integers: sum,
// difference, quotient and remainder; 0 as for small_int_form.
inline term small_add(unsigned code, term a, term b) {
    int64_t v;
    switch (code) {
    case INLINE_ADD: v = int64_t(small_value(a)) + small_value(b); break;
    case INLINE_SUB: v = int64_t(small_value(a)) - small_value(b); break;
    case INLINE_INTDIV:
        if (small_value(b) == 0) return 0;
        v = int64_t(small_value(a)) / small_value(b);
        break;
    case INLINE_REM:
        if (small_value(b) == 0) return 0;
        v = int64_t(small_value(a)) % small_value(b);
        break;
    default: return 0;
    }
    return small_fits(v) ? make_small(int32_t(v)) : 0;
}

inline term& xreg(worker* w, unsigned off) {
    return *reinterpret_cast<term*>(reinterpret_cast<unsigned char*>(w) + off);
}

// bind_pair for two distinct unbound variables, its plain case in line:
// of two that are not attributed the higher reference word is bound (a
// local variable before any other, the younger of two of the same kind).
inline bool bind_variables(worker* w, term a, term b) {
    if (is_attr_ref(a) || is_attr_ref(b)) [[unlikely]] return bind_pair(a, b);
    return a > b ? bind_to(w, a, b) : bind_to(w, b, a);
}

// Dereferenced a and b, not identical: bind when either is a variable,
// else compare atomic words; 1 bound or matched, 0 failed (a binding whose
// trail push found no room included), -1 both compound.
inline int unify_step(worker* w, term a, term b) {
    if (is_ref(a)) return is_ref(b) ? bind_variables(w, a, b) : bind_to(w, a, b);
    if (is_ref(b)) return bind_to(w, b, a);
    if (!is_compound(a) || tag_of(a) != tag_of(b)) return 0;
    return -1;
}

// Both atoms or small integers (tags 0x8 and 0xa: the top bit set, the
// bits of 0x4 and 0x1 in the tag clear), which unify only when equal.
inline bool both_constant_words(term x, term y) { return int32_t(x & y) < 0 && ((x | y) & 0x50000000) == 0; }

// unify_terms with the common cases in line: a variable, equal words, and
// one level of arguments; deeper compound pairs and number boxes go to
// unify_terms, which guards against cyclic terms.
inline int unify_fast(worker* w, term a, term b) {
    a = deref(a);
    b = deref(b);
    if (a == b) return 1;
    int r = unify_step(w, a, b);
    if (r >= 0) return r;
    eaddr ca = compound_addr(a), cb = compound_addr(b);
    unsigned n = 2;
    if (is_struct(a)) {
        term f = cell_at(ca);
        if (f != cell_at(cb)) return 0;
        if (is_box_header(f)) return unify_terms(a, b);
        n = functor_arity(f);
        ca += 4;
        cb += 4;
        // Two different constants in the cells themselves fail the pair
        // before any argument is bound (which would be trailed and undone).
        const term* xs = space_ptr<term>(ca);
        const term* ys = space_ptr<term>(cb);
        for (unsigned i = 0; i < n; i++)
            if (xs[i] != ys[i] && both_constant_words(xs[i], ys[i])) return 0;
    }
    for (unsigned i = 0; i < n; i++, ca += 4, cb += 4) {
        term x = deref(cell_at(ca)), y = deref(cell_at(cb));
        if (x == y) continue;
        int k = unify_step(w, x, y);
        if (k == 0) return 0;
        if (k < 0 && !unify_terms(x, y)) return 0;
    }
    return 1;
}

// A clause that begins with a guard of arithmetic comparisons of small
// integers ending in a cut, as in `X =< Y, !`, is decided without a
// choicepoint: the comparisons read registers and bind nothing, so when one
// fails the next clause can be entered with the registers, heap and trail
// as the choicepoint would have restored them, and when all hold the cut
// would have removed it. Constants may be put only in registers that
// backtracking does not restore (saved and above). 1 when the guard holds,
// *cut then at the cut; 0 when it fails; -1 when the code is no such guard
// or a comparison is not of two small integers (the caller pushes the
// choicepoint and runs the clause).
// The instruction words a guard may start with, marked in a table so that
// a clause that starts otherwise is passed over with one load.
struct guard_start_table {
    bool starts[LAST_INSTRUCTION_WORD + 1] = {};
    constexpr guard_start_table() {
        starts[instruction_word(OP_INLINE_CALL)] = true;
        starts[instruction_word(OP_BUILTIN3_PAD)] = true;
        starts[instruction_word(OP_PUT_CONSTANT)] = true;
        starts[instruction_word(OP_PUT_CONSTANT_PAD)] = true;
    }
};
constexpr guard_start_table guard_starts;

// Whether the code at p may start such a guard: an arithmetic comparison,
// or a constant put for one. Asked in line on every entry that has a
// choice.
inline bool may_start_guard(const uint16_t* p) {
    unsigned op = p[0];
    // Only instruction words come here: a clause entry holds one.
    if (!guard_starts.starts[op]) [[likely]] return false;
    if (op == instruction_word(OP_PUT_CONSTANT)) p += 4;
    else if (op == instruction_word(OP_PUT_CONSTANT_PAD)) p += 5;
    op = p[0];
    if (op == instruction_word(OP_BUILTIN3_PAD)) p++;
    else if (op != instruction_word(OP_INLINE_CALL)) return false;
    return inline_code(read32(p + 4)) - INLINE_NUM_EQ <= INLINE_NUM_GE - INLINE_NUM_EQ;
}

inline int guard_outcome(worker* w, const uint16_t* p, unsigned saved, const uint16_t** cut) {
    for (;;) {
        // A padded form is its plain form one halfword on.
        switch (*p) {
        case instruction_word(OP_BUILTIN3_PAD):
            p++;
            [[fallthrough]];
        case instruction_word(OP_INLINE_CALL): {
            term a = deref(xreg(w, p[1])), b = deref(xreg(w, p[2]));
            if (!is_small(a) || !is_small(b)) return -1;
            int c = small_compare(inline_code(read32(p + 4)), a, b);
            if (c <= 0) return c;
            p += 8;
            break;
        }
        case instruction_word(OP_PUT_CONSTANT_PAD):
            p++;
            [[fallthrough]];
        case instruction_word(OP_PUT_CONSTANT):
            if (p[1] < xreg_offset(saved)) return -1;
            xreg(w, p[1]) = read32(p + 2);
            p += 4;
            break;
        case instruction_word(OP_CUT):
        case instruction_word(OP_CUT_PROCEED):
            *cut = p;
            return 1;
        default:
            return -1;
        }
    }
}

// The entry of a call whose chain has more than one clause, the first at
// p, entered in write mode when *write: the guards are tried in turn (b0
// is b, next_alternative the rest of the chain, the heap top stored).
// Gives the code to run and, in *write, its mode: past the cut of a guard
// that holds (read mode), the first clause whose code is no such guard
// (its choicepoint pushed), or the last clause when every guard before it
// failed (in the mode backtracking would enter it in).
[[gnu::noinline]] const uint16_t* enter_guarded_walk(worker* w, const uint16_t* p, bool* write) {
    for (;;) {
        const try_node* alt = space_ptr<try_node>(w->next_alternative);
        const uint16_t* cut = nullptr;
        int g = guard_outcome(w, p, (unsigned(alt->frame_size) - sizeof(choicepoint)) / 4, &cut);
        if (g > 0) {
            // The cut finds no choicepoint of this call to remove.
            *write = false;
            return cut;
        }
        if (g < 0) {
            push_choicepoint(w, w->next_alternative, w->h);
            return p;
        }
        // The guard failed: the next clause, entered as backtracking would.
        eaddr next = alt->next;
        w->next_alternative = next;
        p = space_ptr<uint16_t>(alt->full_entry);
        *write = is_ref(w->x[0]);
        if (!next) return p;
    }
}

// enter_guarded for the commonest guard, one comparison of two registers
// that hold small integers and the cut, when it holds: no walk, and no
// registers of the walk to save. Anything else takes the walk.
[[gnu::noinline]] const uint16_t* enter_guarded(worker* w, const uint16_t* p, bool* write) {
    if (p[0] == instruction_word(OP_INLINE_CALL) &&
        (p[8] == instruction_word(OP_CUT) || p[8] == instruction_word(OP_CUT_PROCEED))) {
        term a = xreg(w, p[1]), b = xreg(w, p[2]);
        if (is_small(a) && is_small(b) && small_compare(inline_code(read32(p + 4)), a, b) == 1) {
            // The cut finds no choicepoint of this call to remove.
            *write = false;
            return p + 8;
        }
    }
    return enter_guarded_walk(w, p, write);
}

// Globalise: an unbound local variable of the current environment (at or
// above the frame base) moves to the heap at *h; one of an older frame stays.
// False when the move's trail push found no room: the caller fails.
inline bool globalise(worker* w, term* t, eaddr frame, eaddr* h) {
    *t = follow_local(*t);
    if (!is_local_ref(*t) || ref_addr(*t) < frame) return true;
    bool room = move_local_to_heap(w, *t, *h);
    *t = global_ref(*h);
    *h += 4;
    return room;
}

// unify_x_local_value / unify_y_local_value in write mode: the pushed cell
// takes the place of any unbound local variable reached. False as for
// globalise.
inline bool push_local_value(worker* w, term t, eaddr* h) {
    t = follow_local(t);
    bool room = true;
    if (is_local_ref(t)) room = move_local_to_heap(w, t, *h);
    else cell_at(*h) = t;
    *h += 4;
    return room;
}

void error_choicepoint(worker* w) {
    if (!cerror_call_cell) init_special_code();
    if (cerror_call_cell) push_builtin_choicepoint(w, cerror_call_cell);
}

}  // namespace

void push_enum_choicepoint(worker* w, int (*retry)(worker*), unsigned saved) {
    // One retry cell per function and register count, made once.
    struct entry {
        int (*fn)(worker*);
        unsigned saved;
        eaddr cell;
    };
    static entry cells[32];
    static unsigned count = 0;
    eaddr cell = 0;
    for (unsigned i = 0; i < count; i++)
        if (cells[i].fn == retry && cells[i].saved == saved) cell = cells[i].cell;
    if (!cell) {
        cell = make_retry_code(fn_handle_of(retry), saved);
        if (count < 32) cells[count++] = {retry, saved, cell};
    }
    push_builtin_choicepoint(w, cell);
}

void pop_enum_choicepoint(worker* w) { set_b(w, previous_choice(w->b)); }

void init_emulator_hooks() {
    push_error_choicepoint = error_choicepoint;
}

int unify_inline_box(worker* w, term t, const uint16_t* box) {
    uint32_t header = read32(box);
    uint32_t bytes = box_bytes(header);
    t = deref(t);
    if (is_ref(t)) {
        eaddr h = w->h;
        memcpy(space_ptr(h), box, bytes);
        cell_at(h + bytes) = header;
        w->h = h + bytes + 4;
        return bind_to(w, t, make_struct(h));
    }
    if (!is_struct(t)) return 0;
    eaddr a = compound_addr(t);
    if (cell_at(a) != header) return 0;
    for (uint32_t off = bytes; off > 4;) {
        off -= 4;
        if (cell_at(a + off) != read32(box + off / 2)) return 0;
    }
    return 1;
}

int emulate_with_recovery(worker* w, term restart, int mode, eaddr code) {
    sigjmp_buf here;
    sigjmp_buf* outer = recovery_point;
    // volatile: read after the jump back.
    volatile int run_mode = mode;
    volatile eaddr run_code = code;
    for (;;) {
        recovery_point = &here;
        if (sigsetjmp(here, 1) == 0) {
            int result = emulate(w, run_mode, run_code);
            recovery_point = outer;
            return result;
        }
        recovery_point = outer;
        if (outer) siglongjmp(*outer, RECOVERY_FATAL);
        if (restart != make_small(0)) return -1;
        apply_stack_sizes();
        reset_engine();
        definition* reboot = special_pred_or_null(SP_REBOOT_1);
        if (reboot) set_initial_query_target(space_addr(reboot));
        w->x[0] = make_small(3);
        choice_regs(choice_ptr(w->b))[0] = make_small(3);
        run_mode = EMULATE_CONTINUE;
        run_code = 0;
    }
}

int emulate(worker* w, int mode, eaddr code) {
    // Handlers: W(NAME) runs instruction OP_NAME in write mode, R(NAME) in
    // read mode; they are entries 2n and 2n + 1 of the label table.
#define W(name) w_##name
#define R(name) r_##name
    static void* const tab[LAST_INSTRUCTION_WORD + 2] = {
#define LABEL_PAIR(name, ...) &&W(name), &&R(name),
        TOLVANE_INSTRUCTIONS(LABEL_PAIR)
#undef LABEL_PAIR
        &&bad_word,
    };

    unsigned char* const base = space_base;
    const uint16_t* P = nullptr;
    eaddr H = w->h;  // write mode
    eaddr S = 0;     // read mode
    eaddr E = w->e;  // frame base
    definition* D = nullptr;
    unsigned code_sel = 0;
    eaddr last_clause = 0;
    const uint16_t* IP = nullptr;  // a first-argument instruction's own word
    bool profiling = false;
    bool unwound = false;
    w->run_word = 0;

#define CELL(a) (*reinterpret_cast<term*>(base + (a)))
#define X(off) xreg(w, (off))
#define Y(off) CELL(E + (off))
#define ADDR(p) eaddr(reinterpret_cast<const unsigned char*>(p) - base)
#define CODE(a) reinterpret_cast<const uint16_t*>(base + (a))
#define NEXT_W                                      \
    do {                                            \
        unsigned op_ = *P++;                        \
        if (op_ > LAST_INSTRUCTION_WORD) goto bad_word; \
        goto* tab[op_];                             \
    } while (0)
#define NEXT_R                                      \
    do {                                            \
        unsigned op_ = *P++;                        \
        goto* tab[op_ > LAST_INSTRUCTION_WORD ? LAST_INSTRUCTION_WORD + 1 : op_ + 1]; \
    } while (0)
#define W_TO_R  do { w->h = H; NEXT_R; } while (0)
#define R_TO_W  do { H = w->h; NEXT_W; } while (0)
#define FAIL_W  do { w->h = H; goto do_fail; } while (0)
#define FAIL_R  goto do_fail
#define FRESH(a) (CELL(a) = global_ref(a))
// Instructions that behave alike in both modes: the read-mode handler takes
// H from the worker and runs the write-mode one.
#define SAME(name) R(name) : H = w->h; goto W(name);
// Instructions that keep the mode and touch neither H nor S.
#define KEPT(name, body) W(name) : { body; } NEXT_W; R(name) : { body; } NEXT_R;

    switch (mode) {
    case EMULATE_NONE: return 0;
    case EMULATE_BACKTRACK: goto do_fail;
    case EMULATE_CALL:
        D = def_ptr(code);
        goto call_def;
    default:
        E = w->e;
        P = CODE(w->cp);
        NEXT_W;
    }

bad_word:
    return 0;

    // ---- Calls -----------------------------------------------------------
    // Link the frame at E: {e, cp}, e := E, cp := after size16.
#define LINK(size_ptr)                                       \
    do {                                                     \
        CELL(E) = w->e;                                      \
        CELL(E + 4) = w->cp;                                 \
        w->e = E;                                            \
        w->cp = ADDR((size_ptr) + 1);                        \
        w->local_top = E + *(size_ptr);                      \
        if (E >= w->local_limit) w->heap_limit_active = 0;   \
    } while (0)

W(FIRST_CALL_INIT_ALL_PAD): P++;
W(FIRST_CALL_INIT_ALL): {
    E = w->local_top;
    const uint16_t* sz = P + 2;
    for (unsigned off = 8; off < *sz; off += 4) Y(off) = local_ref(E + off);
    D = def_ptr(read32(P));
    LINK(sz);
    goto call_def;
}
SAME(FIRST_CALL_INIT_ALL_PAD) SAME(FIRST_CALL_INIT_ALL)
W(FIRST_CALL_INIT_ALL_BY_FUNCTOR_PAD): P++;
W(FIRST_CALL_INIT_ALL_BY_FUNCTOR): {
    E = w->local_top;
    const uint16_t* sz = P + 2;
    for (unsigned off = 8; off < *sz; off += 4) Y(off) = local_ref(E + off);
    term f = read32(P);
    LINK(sz);
    w->h = H;
    D = resolve_call(f);
    H = w->h;
    goto call_def;
}
SAME(FIRST_CALL_INIT_ALL_BY_FUNCTOR_PAD) SAME(FIRST_CALL_INIT_ALL_BY_FUNCTOR)
W(FIRST_CALL_INIT_PAD): P++;
W(FIRST_CALL_INIT): {
    unsigned n = *P++;
    for (unsigned i = 0; i < n; i++) Y(P[i]) = local_ref(E + P[i]);
    P += n;
    D = def_ptr(read32(P));
    LINK(P + 2);
    goto call_def;
}
SAME(FIRST_CALL_INIT_PAD) SAME(FIRST_CALL_INIT)
W(FIRST_CALL_INIT_BY_FUNCTOR_PAD): P++;
W(FIRST_CALL_INIT_BY_FUNCTOR): {
    unsigned n = *P++;
    for (unsigned i = 0; i < n; i++) Y(P[i]) = local_ref(E + P[i]);
    P += n;
    term f = read32(P);
    LINK(P + 2);
    w->h = H;
    D = resolve_call(f);
    H = w->h;
    goto call_def;
}
SAME(FIRST_CALL_INIT_BY_FUNCTOR_PAD) SAME(FIRST_CALL_INIT_BY_FUNCTOR)

    // load: operand j goes to X(n-1-j); an odd (unsafe) operand is
    // globalised through its even form.
#define LOAD_ARGS()                                                  \
    do {                                                             \
        unsigned n_ = *P++;                                          \
        for (unsigned j_ = 0; j_ < n_; j_++) {                       \
            unsigned y_ = P[j_];                                     \
            term v_;                                                 \
            if (y_ & 1) {                                            \
                v_ = Y(y_ + 1);                                      \
                if (!globalise(w, &v_, E, &H)) FAIL_W;               \
            } else {                                                 \
                v_ = Y(y_);                                          \
            }                                                        \
            w->x[n_ - 1 - j_] = v_;                                  \
        }                                                            \
        P += n_;                                                     \
    } while (0)

W(CALL_PAD): P++;
W(CALL): {
    LOAD_ARGS();
    D = def_ptr(read32(P));
    const uint16_t* sz = P + 2;
    if (E >= w->hb_local) w->local_top = E + *sz;
    w->cp = ADDR(sz + 1);
    goto call_def;
}
SAME(CALL_PAD) SAME(CALL)
W(CALL_BY_FUNCTOR_PAD): P++;
W(CALL_BY_FUNCTOR): {
    LOAD_ARGS();
    term f = read32(P);
    const uint16_t* sz = P + 2;
    if (E >= w->hb_local) w->local_top = E + *sz;
    w->cp = ADDR(sz + 1);
    w->h = H;
    D = resolve_call(f);
    H = w->h;
    goto call_def;
}
SAME(CALL_BY_FUNCTOR_PAD) SAME(CALL_BY_FUNCTOR)
W(DEALLOC_EXECUTE_PAD): P++;
W(DEALLOC_EXECUTE): {
    LOAD_ARGS();
    D = def_ptr(read32(P));
    if (E >= w->hb_local) w->local_top = E;
    w->cp = CELL(E + 4);
    w->e = CELL(E);
    goto call_def;
}
SAME(DEALLOC_EXECUTE_PAD) SAME(DEALLOC_EXECUTE)
W(DEALLOC_EXECUTE_BY_FUNCTOR_PAD): P++;
W(DEALLOC_EXECUTE_BY_FUNCTOR): {
    LOAD_ARGS();
    term f = read32(P);
    if (E >= w->hb_local) w->local_top = E;
    w->cp = CELL(E + 4);
    w->e = CELL(E);
    w->h = H;
    D = resolve_call(f);
    H = w->h;
    goto call_def;
}
SAME(DEALLOC_EXECUTE_BY_FUNCTOR_PAD) SAME(DEALLOC_EXECUTE_BY_FUNCTOR)
W(EXECUTE_PAD): P++;
W(EXECUTE):
    D = def_ptr(read32(P));
    goto call_def;
SAME(EXECUTE_PAD) SAME(EXECUTE)
W(EXECUTE_BY_FUNCTOR_PAD): P++;
W(EXECUTE_BY_FUNCTOR): {
    term f = read32(P);
    w->h = H;
    D = resolve_call(f);
    H = w->h;
    goto call_def;
}
SAME(EXECUTE_BY_FUNCTOR_PAD) SAME(EXECUTE_BY_FUNCTOR)

R(RESUME_CALL):
    H = w->h;
    goto W(RESUME_CALL);
W(RESUME_CALL): {
    // The word lies in a definition record at resume_op.
    D = reinterpret_cast<definition*>(const_cast<uint16_t*>(P - 1) - 3);
    auto* env = space_ptr<environment>(w->e);
    for (unsigned i = 0, n = D->arity; i < n; i++) w->x[i] = env->y[i];
    if (w->e >= w->hb_local) w->local_top = w->e;
    w->cp = env->cp;
    w->e = env->ce;
    goto call_def;
}

    // ---- Control ---------------------------------------------------------
W(PROCEED):
    E = w->e;
    P = CODE(w->cp);
    NEXT_W;
R(PROCEED):
    H = w->h;
    goto W(PROCEED);
W(BACKTRACK):
    w->h = H;
R(BACKTRACK):
    profiling = false;
    goto do_fail;
W(OP_143_EXIT_EMULATOR): W(EXIT_EMULATOR):
    w->h = H;
    return unwound ? -1 : int(int16_t(*P));
R(OP_143_EXIT_EMULATOR): R(EXIT_EMULATOR):
    return unwound ? -1 : int(int16_t(*P));
W(HEAP_CHECK_PAD): P++;
W(HEAP_CHECK): {
    uint32_t words = read32(P);
    unsigned live = P[2];
    if (int64_t(H) + 4 * int64_t(words) - int64_t(HEAP_MARGIN_BYTES) < int64_t(w->heap_limit_active)) {
        P += 3;
        NEXT_W;
    }
    w->h = H;
    D = push_heap_overflow_frame(words, live, ADDR(P + 3));
    if (!D) goto do_fail;
    goto event_check;
}
SAME(HEAP_CHECK_PAD) SAME(HEAP_CHECK)
W(JUMP): P += int16_t(*P); NEXT_W;
R(JUMP): P += int16_t(*P); NEXT_R;
W(OP_158_STOP): W(OP_159_STOP): W(OP_160_STOP):
    w->h = H;
    return 0;
R(OP_158_STOP): R(OP_159_STOP): R(OP_160_STOP):
    return 0;

    // ---- Put -------------------------------------------------------------
W(PUT_X_VOID):
    FRESH(H);
    X(P[0]) = global_ref(H);
    H += 4;
    P += 1;
    NEXT_W;
SAME(PUT_X_VOID)
W(PUT_X_VARIABLE):
    FRESH(H);
    X(P[0]) = X(P[1]) = global_ref(H);
    H += 4;
    P += 2;
    NEXT_W;
SAME(PUT_X_VARIABLE)
W(PUT_X_UNSAFE_VALUE): {
    term v = X(P[1]);
    if (!globalise(w, &v, E, &H)) FAIL_W;
    X(P[0]) = X(P[1]) = v;
    P += 2;
    NEXT_W;
}
SAME(PUT_X_UNSAFE_VALUE)
W(ALLOC_PUT_Y_VARIABLE):
    E = w->local_top;
    goto W(PUT_Y_VARIABLE);
SAME(ALLOC_PUT_Y_VARIABLE)
W(PUT_Y_VARIABLE):
    Y(P[1]) = local_ref(E + P[1]);
    X(P[0]) = local_ref(E + P[1]);
    P += 2;
    NEXT_W;
SAME(PUT_Y_VARIABLE)
W(PUT_Y_VALUE):
    X(P[0]) = Y(P[1]);
    P += 2;
    NEXT_W;
SAME(PUT_Y_VALUE)
W(PUT_UNSAFE_VALUE):
    X(P[0]) = Y(P[1]);
    if (!globalise(w, &X(P[0]), E, &H)) FAIL_W;
    P += 2;
    NEXT_W;
SAME(PUT_UNSAFE_VALUE)
W(PUT_CONSTANT_PAD): P++;
W(PUT_CONSTANT):
    X(P[0]) = read32(P + 1);
    P += 3;
    NEXT_W;
SAME(PUT_CONSTANT_PAD) SAME(PUT_CONSTANT)
W(PUT_STRUCTURE_PAD): P++;
W(PUT_STRUCTURE):
    X(P[0]) = make_struct(H);
    CELL(H) = read32(P + 1);
    H += 4;
    P += 3;
    NEXT_W;
SAME(PUT_STRUCTURE_PAD) SAME(PUT_STRUCTURE)
W(PUT_NIL):
    X(P[0]) = ATOM_NIL;
    P += 1;
    NEXT_W;
SAME(PUT_NIL)
W(PUT_LIST):
    X(P[0]) = make_list(H);
    P += 1;
    NEXT_W;
SAME(PUT_LIST)
W(PUT_LARGE_PAD): P++;
W(PUT_LARGE): {
    unsigned off = P[0];
    const uint16_t* box = P + 1;
    uint32_t header = read32(box);
    uint32_t bytes = box_bytes(header);
    memcpy(base + H, box, bytes);
    CELL(H + bytes) = header;
    X(off) = make_struct(H);
    H += bytes + 4;
    P = box + bytes / 2;
    NEXT_W;
}
SAME(PUT_LARGE_PAD) SAME(PUT_LARGE)
W(ALLOC_PUT_Y_VARIABLE2):
    E = w->local_top;
    goto W(PUT_Y_VARIABLE2);
SAME(ALLOC_PUT_Y_VARIABLE2)
W(PUT_Y_VARIABLE2):
    Y(P[1]) = local_ref(E + P[1]);
    X(P[0]) = local_ref(E + P[1]);
    Y(P[3]) = local_ref(E + P[3]);
    X(P[2]) = local_ref(E + P[3]);
    P += 4;
    NEXT_W;
SAME(PUT_Y_VARIABLE2)
W(PUT_Y_VALUE2):
    X(P[0]) = Y(P[1]);
    X(P[2]) = Y(P[3]);
    P += 4;
    NEXT_W;
SAME(PUT_Y_VALUE2)
W(PUT_Y_VALUE_PUT_UNSAFE_VALUE):
    X(P[0]) = Y(P[1]);
    X(P[2]) = Y(P[3]);
    if (!globalise(w, &X(P[2]), E, &H)) FAIL_W;
    P += 4;
    NEXT_W;
SAME(PUT_Y_VALUE_PUT_UNSAFE_VALUE)
W(PUT_UNSAFE_VALUE_PUT_Y_VALUE):
    X(P[0]) = Y(P[1]);
    if (!globalise(w, &X(P[0]), E, &H)) FAIL_W;
    X(P[2]) = Y(P[3]);
    P += 4;
    NEXT_W;
SAME(PUT_UNSAFE_VALUE_PUT_Y_VALUE)
W(PUT_UNSAFE_VALUE2):
    X(P[0]) = Y(P[1]);
    if (!globalise(w, &X(P[0]), E, &H)) FAIL_W;
    X(P[2]) = Y(P[3]);
    if (!globalise(w, &X(P[2]), E, &H)) FAIL_W;
    P += 4;
    NEXT_W;
SAME(PUT_UNSAFE_VALUE2)
KEPT(PUT_X_VALUE, X(P[1]) = X(P[0]); P += 2)
KEPT(PUT_X_VALUE2, X(P[1]) = X(P[0]); X(P[3]) = X(P[2]); P += 4)

    // ---- Get -------------------------------------------------------------
W(GET_X_VARIABLE):
    X(P[0]) = X(P[1]);
    P += 2;
    NEXT_W;
SAME(GET_X_VARIABLE)
W(GET_X_VARIABLE2):
    X(P[0]) = X(P[1]);
    X(P[2]) = X(P[3]);
    P += 4;
    NEXT_W;
SAME(GET_X_VARIABLE2)
W(GET_X_VALUE): w->h = H;
R(GET_X_VALUE):
    if (!unify_fast(w, X(P[1]), X(P[0]))) FAIL_R;
    P += 2;
    NEXT_R;
W(ALLOC_GET_Y_VARIABLE):
    E = w->local_top;
    goto W(GET_Y_VARIABLE);
R(ALLOC_GET_Y_VARIABLE):
    E = w->local_top;
    goto R(GET_Y_VARIABLE);
KEPT(GET_Y_VARIABLE, Y(P[1]) = X(P[0]); P += 2)
W(ALLOC_GET_Y_VARIABLE2):
    E = w->local_top;
    goto W(GET_Y_VARIABLE2);
R(ALLOC_GET_Y_VARIABLE2):
    E = w->local_top;
    goto R(GET_Y_VARIABLE2);
KEPT(GET_Y_VARIABLE2, Y(P[1]) = X(P[0]); Y(P[3]) = X(P[2]); P += 4)
W(GET_Y_VARIABLE_TRAILED): w->h = H;
R(GET_Y_VARIABLE_TRAILED):
    if (E + P[1] < w->hb_local && !trail_word(w, local_ref(E + P[1]))) FAIL_R;
    Y(P[1]) = X(P[0]);
    P += 2;
    NEXT_R;
W(GET_Y_VALUE): w->h = H;
R(GET_Y_VALUE):
    if (!unify_fast(w, X(P[0]), Y(P[1]))) FAIL_R;
    P += 2;
    NEXT_R;

    // get_constant on register off with constant c; fails through FAIL_R.
#define GET_CONSTANT(off, c)                              \
    do {                                                  \
        term t_ = deref(X(off));                          \
        if (is_ref(t_) ? !bind_to(w, t_, (c)) : t_ != (c)) \
            FAIL_R;                                       \
    } while (0)

W(GET_CONSTANT_PAD): P++;
W(GET_CONSTANT): w->h = H;
    goto R(GET_CONSTANT);
R(GET_CONSTANT_PAD): P++;
R(GET_CONSTANT):
    GET_CONSTANT(P[0], read32(P + 1));
    P += 3;
    NEXT_R;
W(GET_CONSTANT2_PAD): P++;
W(GET_CONSTANT2): w->h = H;
    goto R(GET_CONSTANT2);
R(GET_CONSTANT2_PAD): P++;
R(GET_CONSTANT2):
    GET_CONSTANT(P[0], read32(P + 2));
    GET_CONSTANT(P[1], read32(P + 4));
    P += 6;
    NEXT_R;
W(GET_CONSTANT_PROCEED_PAD): P++;
W(GET_CONSTANT_PROCEED): w->h = H;
    goto R(GET_CONSTANT_PROCEED);
R(GET_CONSTANT_PROCEED_PAD): P++;
R(GET_CONSTANT_PROCEED):
    GET_CONSTANT(P[0], read32(P + 1));
    goto R(PROCEED);
W(GET_NIL_PROCEED): w->h = H;
R(GET_NIL_PROCEED):
    GET_CONSTANT(P[0], ATOM_NIL);
    goto R(PROCEED);
W(GET_NIL): w->h = H;
R(GET_NIL):
    GET_CONSTANT(P[0], ATOM_NIL);
    P += 1;
    NEXT_R;
W(GET_STRUCTURE_PAD): P++;
W(GET_STRUCTURE): w->h = H;
    goto R(GET_STRUCTURE);
R(GET_STRUCTURE_PAD): P++;
R(GET_STRUCTURE): {
    term f = read32(P + 1);
    term t = deref(X(P[0]));
    P += 3;
    if (is_struct(t)) {
        if (CELL(compound_addr(t)) != f) FAIL_R;
        S = compound_addr(t) + 4;
        NEXT_R;
    }
    if (!is_ref(t)) FAIL_R;
    H = w->h;
    if (!bind_to(w, t, make_struct(H))) FAIL_R;
    CELL(H) = f;
    H += 4;
    NEXT_W;
}
W(GET_LIST): w->h = H;
R(GET_LIST): {
    term t = deref(X(P[0]));
    P += 1;
    if (is_list(t)) {
        S = compound_addr(t);
        NEXT_R;
    }
    if (!is_ref(t)) FAIL_R;
    H = w->h;
    if (!bind_to(w, t, make_list(H))) FAIL_R;
    NEXT_W;
}
W(GET_STRUCTURE_UNIFY_X_VARIABLE2_PAD): P++;
W(GET_STRUCTURE_UNIFY_X_VARIABLE2): w->h = H;
    goto R(GET_STRUCTURE_UNIFY_X_VARIABLE2);
R(GET_STRUCTURE_UNIFY_X_VARIABLE2_PAD): P++;
R(GET_STRUCTURE_UNIFY_X_VARIABLE2): {
    term f = read32(P + 1);
    term t = deref(X(P[0]));
    unsigned a = P[3], b = P[4];
    P += 5;
    if (is_struct(t)) {
        if (CELL(compound_addr(t)) != f) FAIL_R;
        S = compound_addr(t) + 4;
        X(a) = CELL(S);
        X(b) = CELL(S + 4);
        S += 8;
        NEXT_R;
    }
    if (!is_ref(t)) FAIL_R;
    H = w->h;
    if (!bind_to(w, t, make_struct(H))) FAIL_R;
    CELL(H) = f;
    FRESH(H + 4);
    FRESH(H + 8);
    X(a) = global_ref(H + 4);
    X(b) = global_ref(H + 8);
    H += 12;
    NEXT_W;
}
W(GET_LIST_UNIFY_X_VARIABLE2): w->h = H;
R(GET_LIST_UNIFY_X_VARIABLE2): {
    term t = deref(X(P[0]));
    unsigned a = P[1], b = P[2];
    P += 3;
    if (is_list(t)) {
        S = compound_addr(t);
        X(a) = CELL(S);
        X(b) = CELL(S + 4);
        S += 8;
        NEXT_R;
    }
    if (!is_ref(t)) FAIL_R;
    H = w->h;
    if (!bind_to(w, t, make_list(H))) FAIL_R;
    FRESH(H);
    FRESH(H + 4);
    X(a) = global_ref(H);
    X(b) = global_ref(H + 4);
    H += 8;
    NEXT_W;
}
W(GET_LARGE_PAD): P++;
W(GET_LARGE): w->h = H;
    goto R(GET_LARGE);
R(GET_LARGE_PAD): P++;
R(GET_LARGE): {
    const uint16_t* box = P + 1;
    if (!unify_inline_box(w, X(P[0]), box)) FAIL_R;
    P = box + box_halfwords(box);
    NEXT_R;
}
W(GET_X_VALUE_PROCEED): w->h = H;
R(GET_X_VALUE_PROCEED):
    if (!unify_fast(w, X(P[1]), X(P[0]))) FAIL_R;
    E = w->e;
    P = CODE(w->cp);
    NEXT_R;

    // ---- First-argument instructions ---------------------------------------
    // Write mode binds an unbound X0; should X0 be bound after all, the
    // instruction tests it like its general form instead of overwriting it.
    // A failed first-argument test continues at the clause's else
    // continuation (the shared backtrack code unless the clause falls
    // through into the next one), in read mode since X0 is bound.
#define FIRST_ARG_MISMATCH                                                       \
    do {                                                                         \
        P = CODE(CELL(ADDR(IP) - CLAUSE_HEADER_BYTES + 4));                      \
        NEXT_R;                                                                  \
    } while (0)
W(GET_CONSTANT_X0_PAD): IP = P - 1; P++; goto get_constant_x0_w;
W(GET_CONSTANT_X0): IP = P - 1;
get_constant_x0_w: {
    term c = read32(P);
    P += 2;
    term t = deref(w->x[0]);
    if (is_ref(t)) {
        if (!bind_to(w, t, c)) FAIL_W;
        NEXT_W;
    }
    if (t == c) NEXT_W;
    w->h = H;
    FIRST_ARG_MISMATCH;
}
R(GET_CONSTANT_X0_PAD): IP = P - 1; P++; goto get_constant_x0_r;
R(GET_CONSTANT_X0): IP = P - 1;
get_constant_x0_r:
    if (deref(w->x[0]) != read32(P)) FIRST_ARG_MISMATCH;
    P += 2;
    NEXT_R;
W(GET_STRUCTURE_X0_PAD): IP = P - 1; P++; goto get_structure_x0_w;
W(GET_STRUCTURE_X0): IP = P - 1;
get_structure_x0_w: {
    term f = read32(P);
    P += 2;
    term t = deref(w->x[0]);
    if (is_ref(t)) {
        if (!bind_to(w, t, make_struct(H))) FAIL_W;
        CELL(H) = f;
        H += 4;
        NEXT_W;
    }
    w->h = H;
    if (!is_struct(t) || CELL(compound_addr(t)) != f) FIRST_ARG_MISMATCH;
    S = compound_addr(t) + 4;
    NEXT_R;
}
R(GET_STRUCTURE_X0_PAD): IP = P - 1; P++; goto get_structure_x0_r;
R(GET_STRUCTURE_X0): IP = P - 1;
get_structure_x0_r: {
    term t = deref(w->x[0]);
    if (!is_struct(t) || CELL(compound_addr(t)) != read32(P)) FIRST_ARG_MISMATCH;
    S = compound_addr(t) + 4;
    P += 2;
    NEXT_R;
}
W(GET_NIL_X0): {
    IP = P - 1;
    term t = deref(w->x[0]);
    if (is_ref(t)) {
        if (!bind_to(w, t, ATOM_NIL)) FAIL_W;
        NEXT_W;
    }
    if (t == ATOM_NIL) NEXT_W;
    w->h = H;
    FIRST_ARG_MISMATCH;
}
R(GET_NIL_X0):
    IP = P - 1;
    if (deref(w->x[0]) != ATOM_NIL) FIRST_ARG_MISMATCH;
    NEXT_R;
W(GET_LIST_X0): {
    IP = P - 1;
    term t = deref(w->x[0]);
    if (is_ref(t)) {
        if (!bind_to(w, t, make_list(H))) FAIL_W;
        NEXT_W;
    }
    w->h = H;
    if (!is_list(t)) FIRST_ARG_MISMATCH;
    S = compound_addr(t);
    NEXT_R;
}
R(GET_LIST_X0): {
    IP = P - 1;
    term t = deref(w->x[0]);
    if (!is_list(t)) FIRST_ARG_MISMATCH;
    S = compound_addr(t);
    NEXT_R;
}
W(GET_LARGE_X0_PAD): P++;
W(GET_LARGE_X0): {
    const uint16_t* box = P;
    w->h = H;
    if (!unify_inline_box(w, w->x[0], box)) FAIL_R;
    H = w->h;
    P = box + box_halfwords(box);
    NEXT_W;
}
R(GET_LARGE_X0_PAD): P++;
R(GET_LARGE_X0): {
    const uint16_t* box = P;
    if (!unify_inline_box(w, w->x[0], box)) FAIL_R;
    P = box + box_halfwords(box);
    NEXT_R;
}
W(OP_148_GET_LARGE_X0_PAD): W(OP_149_GET_LARGE_X0_PAD):
    w->h = H;
R(OP_148_GET_LARGE_X0_PAD): R(OP_149_GET_LARGE_X0_PAD): {
    const uint16_t* box = P + 1;
    if (!unify_inline_box(w, w->x[0], box)) FAIL_R;
    P = box + box_halfwords(box);
    NEXT_R;
}

    // ---- Unify -------------------------------------------------------------
#define PUSH_VOIDS(n)                                         \
    do {                                                      \
        for (unsigned k_ = 0, n_ = (n); k_ < n_; k_++) {      \
            FRESH(H);                                         \
            H += 4;                                           \
        }                                                     \
    } while (0)
#define U_XVAR_W(off) do { FRESH(H); X(off) = global_ref(H); H += 4; } while (0)
#define U_XVAR_R(off) do { X(off) = CELL(S); S += 4; } while (0)
#define U_XVAL_W(off) do { CELL(H) = X(off); H += 4; } while (0)
#define U_XVAL_R(off) do { if (!unify_fast(w, X(off), CELL(S))) FAIL_R; S += 4; } while (0)
#define U_XLOC_W(off) do { if (!push_local_value(w, X(off), &H)) FAIL_W; } while (0)

W(UNIFY_VOID): PUSH_VOIDS(*P); P++; NEXT_W;
R(UNIFY_VOID): S += 4 * eaddr(*P); P++; NEXT_R;
W(UNIFY_VOID_1): PUSH_VOIDS(1); NEXT_W;
R(UNIFY_VOID_1): S += 4; NEXT_R;
W(UNIFY_VOID_2): PUSH_VOIDS(2); NEXT_W;
R(UNIFY_VOID_2): S += 8; NEXT_R;
W(UNIFY_VOID_3): PUSH_VOIDS(3); NEXT_W;
R(UNIFY_VOID_3): S += 12; NEXT_R;
W(UNIFY_VOID_4): PUSH_VOIDS(4); NEXT_W;
R(UNIFY_VOID_4): S += 16; NEXT_R;
W(UNIFY_X_VARIABLE): U_XVAR_W(P[0]); P++; NEXT_W;
R(UNIFY_X_VARIABLE): U_XVAR_R(P[0]); P++; NEXT_R;
W(UNIFY_X_VALUE): U_XVAL_W(P[0]); P++; NEXT_W;
R(UNIFY_X_VALUE): U_XVAL_R(P[0]); P++; NEXT_R;
W(UNIFY_X_LOCAL_VALUE): U_XLOC_W(P[0]); P++; NEXT_W;
R(UNIFY_X_LOCAL_VALUE): U_XVAL_R(P[0]); P++; NEXT_R;
W(ALLOC_UNIFY_Y_VARIABLE): E = w->local_top; goto W(UNIFY_Y_VARIABLE);
R(ALLOC_UNIFY_Y_VARIABLE): E = w->local_top; goto R(UNIFY_Y_VARIABLE);
W(UNIFY_Y_VARIABLE): FRESH(H); Y(P[0]) = global_ref(H); H += 4; P++; NEXT_W;
R(UNIFY_Y_VARIABLE): Y(P[0]) = CELL(S); S += 4; P++; NEXT_R;
W(UNIFY_Y_VARIABLE_TRAILED):
    if (E + P[0] < w->hb_local && !trail_word(w, local_ref(E + P[0]))) FAIL_W;
    goto W(UNIFY_Y_VARIABLE);
R(UNIFY_Y_VARIABLE_TRAILED):
    if (E + P[0] < w->hb_local && !trail_word(w, local_ref(E + P[0]))) FAIL_R;
    goto R(UNIFY_Y_VARIABLE);
W(UNIFY_Y_VALUE): CELL(H) = Y(P[0]); H += 4; P++; NEXT_W;
R(UNIFY_Y_VALUE): if (!unify_fast(w, Y(P[0]), CELL(S))) FAIL_R; S += 4; P++; NEXT_R;
W(UNIFY_Y_LOCAL_VALUE):
    if (!push_local_value(w, Y(P[0]), &H)) FAIL_W;
    P++;
    NEXT_W;
R(UNIFY_Y_LOCAL_VALUE): goto R(UNIFY_Y_VALUE);
W(UNIFY_CONSTANT_PAD): P++;
W(UNIFY_CONSTANT): CELL(H) = read32(P); H += 4; P += 2; NEXT_W;
R(UNIFY_CONSTANT_PAD): P++;
R(UNIFY_CONSTANT): {
    term c = read32(P);
    term t = deref(CELL(S));
    if (is_ref(t) ? !bind_to(w, t, c) : t != c) FAIL_R;
    S += 4;
    P += 2;
    NEXT_R;
}
W(UNIFY_STRUCTURE_PAD): P++;
W(UNIFY_STRUCTURE):
    CELL(H) = make_struct(H + 4);
    CELL(H + 4) = read32(P);
    H += 8;
    P += 2;
    NEXT_W;
R(UNIFY_STRUCTURE_PAD): P++;
R(UNIFY_STRUCTURE): {
    term f = read32(P);
    term t = deref(CELL(S));
    P += 2;
    if (is_struct(t)) {
        if (CELL(compound_addr(t)) != f) FAIL_R;
        S = compound_addr(t) + 4;
        NEXT_R;
    }
    if (!is_ref(t)) FAIL_R;
    H = w->h;
    if (!bind_to(w, t, make_struct(H))) FAIL_R;
    CELL(H) = f;
    H += 4;
    NEXT_W;
}
W(UNIFY_NIL): CELL(H) = ATOM_NIL; H += 4; NEXT_W;
R(UNIFY_NIL): {
    term t = deref(CELL(S));
    if (is_ref(t) ? !bind_to(w, t, ATOM_NIL) : t != ATOM_NIL) FAIL_R;
    S += 4;
    NEXT_R;
}
W(UNIFY_LIST): CELL(H) = make_list(H + 4); H += 4; NEXT_W;
R(UNIFY_LIST): {
    term t = deref(CELL(S));
    if (is_list(t)) {
        S = compound_addr(t);
        NEXT_R;
    }
    if (!is_ref(t)) FAIL_R;
    H = w->h;
    if (!bind_to(w, t, make_list(H))) FAIL_R;
    NEXT_W;
}
W(UNIFY_CONSTANT_PROCEED_PAD): P++;
W(UNIFY_CONSTANT_PROCEED): CELL(H) = read32(P); H += 4; goto W(PROCEED);
R(UNIFY_CONSTANT_PROCEED_PAD): P++;
R(UNIFY_CONSTANT_PROCEED): {
    term c = read32(P);
    term t = deref(CELL(S));
    if (is_ref(t) ? !bind_to(w, t, c) : t != c) FAIL_R;
    goto R(PROCEED);
}
W(UNIFY_NIL_PROCEED): CELL(H) = ATOM_NIL; H += 4; goto W(PROCEED);
R(UNIFY_NIL_PROCEED): {
    term t = deref(CELL(S));
    if (is_ref(t) ? !bind_to(w, t, ATOM_NIL) : t != ATOM_NIL) FAIL_R;
    goto R(PROCEED);
}
W(UNIFY_LARGE_PAD): P++;
W(UNIFY_LARGE): {
    uint32_t header = read32(P);
    uint32_t bytes = box_bytes(header);
    CELL(H) = make_struct(H + 4);
    memcpy(base + H + 4, P, bytes);
    CELL(H + 4 + bytes) = header;
    H += 8 + bytes;
    P += bytes / 2;
    W_TO_R;
}
R(UNIFY_LARGE_PAD): P++;
R(UNIFY_LARGE):
    if (!unify_inline_box(w, CELL(S), P)) FAIL_R;
    S += 4;
    P += box_halfwords(P);
    NEXT_R;
W(UNIFY_VOID_X_VARIABLE): PUSH_VOIDS(P[0]); U_XVAR_W(P[1]); P += 2; NEXT_W;
R(UNIFY_VOID_X_VARIABLE): S += 4 * eaddr(P[0]); U_XVAR_R(P[1]); P += 2; NEXT_R;
W(UNIFY_VOID_X_VALUE): PUSH_VOIDS(P[0]); U_XVAL_W(P[1]); P += 2; NEXT_W;
R(UNIFY_VOID_X_VALUE): S += 4 * eaddr(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_VOID_X_LOCAL_VALUE): PUSH_VOIDS(P[0]); U_XLOC_W(P[1]); P += 2; NEXT_W;
R(UNIFY_VOID_X_LOCAL_VALUE): S += 4 * eaddr(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VARIABLE_VOID): U_XVAR_W(P[0]); PUSH_VOIDS(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VARIABLE_VOID): U_XVAR_R(P[0]); S += 4 * eaddr(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VARIABLE2): U_XVAR_W(P[0]); U_XVAR_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VARIABLE2): U_XVAR_R(P[0]); U_XVAR_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VARIABLE_X_VALUE): U_XVAR_W(P[0]); U_XVAL_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VARIABLE_X_VALUE): U_XVAR_R(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VARIABLE_X_LOCAL_VALUE): U_XVAR_W(P[0]); U_XLOC_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VARIABLE_X_LOCAL_VALUE): U_XVAR_R(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VALUE_VOID): U_XVAL_W(P[0]); PUSH_VOIDS(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VALUE_VOID): U_XVAL_R(P[0]); S += 4 * eaddr(P[1]); P += 2; NEXT_R;
W(UNIFY_X_LOCAL_VALUE_VOID): U_XLOC_W(P[0]); PUSH_VOIDS(P[1]); P += 2; NEXT_W;
R(UNIFY_X_LOCAL_VALUE_VOID): U_XVAL_R(P[0]); S += 4 * eaddr(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VALUE_X_VARIABLE): U_XVAL_W(P[0]); U_XVAR_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VALUE_X_VARIABLE): U_XVAL_R(P[0]); U_XVAR_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_LOCAL_VALUE_X_VARIABLE): U_XLOC_W(P[0]); U_XVAR_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_LOCAL_VALUE_X_VARIABLE): U_XVAL_R(P[0]); U_XVAR_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VALUE2): U_XVAL_W(P[0]); U_XVAL_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VALUE2): U_XVAL_R(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_LOCAL_VALUE_X_VALUE): U_XLOC_W(P[0]); U_XVAL_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_LOCAL_VALUE_X_VALUE): U_XVAL_R(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_VALUE_X_LOCAL_VALUE): U_XVAL_W(P[0]); U_XLOC_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_VALUE_X_LOCAL_VALUE): U_XVAL_R(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;
W(UNIFY_X_LOCAL_VALUE2): U_XLOC_W(P[0]); U_XLOC_W(P[1]); P += 2; NEXT_W;
R(UNIFY_X_LOCAL_VALUE2): U_XVAL_R(P[0]); U_XVAL_R(P[1]); P += 2; NEXT_R;

    // ---- Cut -------------------------------------------------------------
    // A cut never moves b to a younger choicepoint than the current one.
#define CUT_TO(target)                                   \
    do {                                                 \
        eaddr t_ = (target);                             \
        if (t_ > w->b && t_ <= w->choice_end - BOTTOM_CHOICE_BYTES) set_b(w, t_); \
    } while (0)

W(CUT_X): w->h = H;
R(CUT_X):
    w->b0 = choice_of_level(w, deref(X(P[0])));
    P++;
    CUT_TO(w->b0);
    NEXT_R;
W(CUT): w->h = H;
R(CUT):
    CUT_TO(w->b0);
    NEXT_R;
W(CUT_X_PROCEED): w->h = H;
R(CUT_X_PROCEED):
    w->b0 = choice_of_level(w, deref(X(P[0])));
    CUT_TO(w->b0);
    goto R(PROCEED);
W(CUT_PROCEED): w->h = H;
R(CUT_PROCEED):
    CUT_TO(w->b0);
    goto R(PROCEED);
W(CUT_Y): w->h = H;
R(CUT_Y): {
    eaddr c = choice_of_level(w, deref(Y(P[0])));
    P++;
    CUT_TO(c);
    w->b0 = w->b;
    E = w->e;
    NEXT_R;
}
KEPT(GET_CHOICE_X, X(P[0]) = choice_level(w, w->b0); P++)
W(ALLOC_GET_CHOICE_Y): E = w->local_top; goto W(GET_CHOICE_Y);
R(ALLOC_GET_CHOICE_Y): E = w->local_top; goto R(GET_CHOICE_Y);
KEPT(GET_CHOICE_Y, Y(P[0]) = choice_level(w, w->b0); P++)

    // ---- Inline C --------------------------------------------------------
    // The callee may grow the stacks or sweep the local stack. A linked
    // frame (the current one, w->e) may slide down and is found through
    // w->e again; one not yet linked lies above local_top, where a sweep
    // moves nothing, so its offset in the area holds.
#define CALL_OUT_BEGIN                 \
    bool e_linked_ = E == w->e;        \
    eaddr e_off_ = E - w->local_start
#define CALL_OUT_END E = e_linked_ ? w->e : w->local_start + e_off_

W(ARITH_X_INT_PAD): P++;
W(ARITH_X_INT): w->h = H;
    goto R(ARITH_X_INT);
R(ARITH_X_INT_PAD): P++;
R(ARITH_X_INT): {
    unsigned dst = P[0], src = P[1];
    int32_t n = int32_t(read32(P + 2));
    eaddr fn = read32(P + 4);
    const heap_request* ctx = reinterpret_cast<const heap_request*>(P + 6);
    P += 9;
    w->eval_context = 0;
    term v = deref(X(src));
    if (is_small(v)) {
        if (term r = small_int_form(inline_code(fn), v, n)) {
            X(dst) = r;
            NEXT_R;
        }
    }
    CALL_OUT_BEGIN;
    term r = handle_fn<arith_int_fn>(fn)(X(src), n, ctx);
    CALL_OUT_END;
    if (!r) FAIL_R;
    X(dst) = r;
    NEXT_R;
}
W(COMPARE_X_INT_PAD): P++;
W(COMPARE_X_INT): w->h = H;
    goto R(COMPARE_X_INT);
R(COMPARE_X_INT_PAD): P++;
R(COMPARE_X_INT): {
    unsigned src = P[0];
    int32_t n = int32_t(read32(P + 1));
    auto fn = handle_fn<compare_int_fn>(read32(P + 3));
    eaddr label = read32(P + 5);
    P += 7;
    CALL_OUT_BEGIN;
    int r = fn(X(src), n);
    CALL_OUT_END;
    if (r == 1) NEXT_R;
    if (r != 0) FAIL_R;
    P = CODE(CELL(label));
    NEXT_R;
}
W(ARITH_NO_ARG_PAD): P++;
W(ARITH_NO_ARG): w->h = H;
    goto R(ARITH_NO_ARG);
R(ARITH_NO_ARG_PAD): P++;
R(ARITH_NO_ARG): {
    unsigned dst = P[0];
    auto fn = handle_fn<arith0_fn>(read32(P + 1));
    const heap_request* ctx = reinterpret_cast<const heap_request*>(P + 3);
    P += 6;
    w->eval_context = 0;
    CALL_OUT_BEGIN;
    term r = fn(ctx);
    CALL_OUT_END;
    if (!r) FAIL_R;
    X(dst) = r;
    NEXT_R;
}
W(ARITH_ONE_ARG_PAD): P++;
W(ARITH_ONE_ARG): w->h = H;
    goto R(ARITH_ONE_ARG);
R(ARITH_ONE_ARG_PAD): P++;
R(ARITH_ONE_ARG): {
    unsigned dst = P[0], src = P[1];
    auto fn = handle_fn<arith1_fn>(read32(P + 2));
    const heap_request* ctx = reinterpret_cast<const heap_request*>(P + 4);
    P += 7;
    w->eval_context = 0;
    CALL_OUT_BEGIN;
    term r = fn(X(src), ctx);
    CALL_OUT_END;
    if (!r) FAIL_R;
    X(dst) = r;
    NEXT_R;
}
W(ARITH_TWO_ARGS_PAD): P++;
W(ARITH_TWO_ARGS): w->h = H;
    goto R(ARITH_TWO_ARGS);
R(ARITH_TWO_ARGS_PAD): P++;
R(ARITH_TWO_ARGS): {
    unsigned dst = P[0], a = P[1], b = P[2];
    eaddr fn = read32(P + 3);
    const heap_request* ctx = reinterpret_cast<const heap_request*>(P + 5);
    P += 8;
    w->eval_context = 0;
    term va = deref(X(a)), vb = deref(X(b));
    if (is_small(va) && is_small(vb)) {
        if (term r = small_add(inline_code(fn), va, vb)) {
            X(dst) = r;
            NEXT_R;
        }
    }
    CALL_OUT_BEGIN;
    term r = handle_fn<arith2_fn>(fn)(X(a), X(b), ctx);
    CALL_OUT_END;
    if (!r) FAIL_R;
    X(dst) = r;
    NEXT_R;
}
    // The test entries take three words like every inline predicate; the
    // words after their operands are ignored.
W(TEST1_PAD): P++;
W(TEST_ONE_ARG): w->h = H;
    goto R(TEST_ONE_ARG);
R(TEST1_PAD): P++;
R(TEST_ONE_ARG): {
    unsigned a = P[0];
    auto fn = handle_fn<inline3_fn>(read32(P + 1));
    eaddr label = read32(P + 3);
    P += 5;
    CALL_OUT_BEGIN;
    int r = fn(X(a), 0, 0);
    CALL_OUT_END;
    if (r <= 0) P = CODE(CELL(label));
    NEXT_R;
}
W(TEST2_PAD): P++;
W(TEST_TWO_ARGS): w->h = H;
    goto R(TEST_TWO_ARGS);
R(TEST2_PAD): P++;
R(TEST_TWO_ARGS): {
    unsigned a = P[0], b = P[1];
    auto fn = handle_fn<inline3_fn>(read32(P + 2));
    eaddr label = read32(P + 4);
    P += 6;
    CALL_OUT_BEGIN;
    int r = fn(X(a), X(b), 0);
    CALL_OUT_END;
    if (r == 1) NEXT_R;
    if (r != 0) FAIL_R;
    P = CODE(CELL(label));
    NEXT_R;
}
W(BUILTIN3_PAD): P++;
W(INLINE_CALL): w->h = H;
    goto R(INLINE_CALL);
R(BUILTIN3_PAD): P++;
R(INLINE_CALL): {
    unsigned p = P[0], q = P[1], r3 = P[2];
    eaddr fn = read32(P + 3);
    P += 7;
    term vp = deref(X(p)), vq = deref(X(q));
    if (is_small(vp) && is_small(vq)) {
        int c = small_compare(inline_code(fn), vp, vq);
        if (c == 1) NEXT_R;
        if (c == 0) FAIL_R;
    }
    CALL_OUT_BEGIN;
    int v = handle_fn<inline3_fn>(fn)(X(p), X(q), X(r3));
    CALL_OUT_END;
    if (v <= 0) FAIL_R;
    NEXT_R;
}

    // ---- Special ---------------------------------------------------------
W(RETRY_INSTANCE):
    w->h = H;
R(RETRY_INSTANCE): {
    int more = 0;
    eaddr clause = dynamic_next_clause(w, &more);
    if (!more) set_b(w, w->b0);
    if (!clause) goto do_fail;
    S = clause;
    goto instance_load;
}
W(OP_145_INSTANCE_TAIL):
    w->h = H;
R(OP_145_INSTANCE_TAIL):
    S = last_clause;
    goto instance_tail;
W(C_RETRY_PAD): P++;
W(C_RETRY): w->h = H;
    goto R(C_RETRY);
R(C_RETRY_PAD): P++;
R(C_RETRY): {
    auto fn = handle_fn<native_fn>(read32(P));
    E = w->e;
    if (!fn(w)) goto do_fail;
    goto R(PROCEED);
}
KEPT(COUNT_PAD, ++CELL(read32(P + 1)); P += 3)
KEPT(BUMP_COUNTER, ++CELL(read32(P)); P += 2)
    // count_entry: counter32 then two halfwords not read.
#define COUNT_ENTRY(cp_)                                  \
    do {                                                  \
        if (profiling) {                                  \
            eaddr c_ = read32(cp_);                       \
            ++CELL(c_);                                   \
            profiling = false;                            \
            if (w->b != w->b0) ++CELL(c_ + 4);            \
        }                                                 \
    } while (0)
KEPT(COUNT_ENTRY_PAD, COUNT_ENTRY(P + 1); P += 5)
KEPT(COUNT_ENTRY, COUNT_ENTRY(P); P += 4)

    // ---- The call sequence -------------------------------------------------
call_def:
    ++inference_count;
    if (H >= w->heap_limit_active) goto event_check;
dispatch:
    code_sel = D->entry_code;
    // Compiled predicates, the commonest callees, ahead of the table jump.
    if (code_sel == KIND_COMPACT_INDEXED) goto switch_first_arg;
    if (code_sel == KIND_COMPACT) {
        S = incore_ptr(D->clause_info)->varcase;
        goto static_entry_w;
    }
dispatch_code:
    switch (code_sel) {
    case KIND_PROFILED:
        profiling = true;
        [[fallthrough]];
    case KIND_COMPACT:
        S = incore_ptr(D->clause_info)->varcase;
        goto static_entry_w;
    case KIND_PROFILED_INDEXED:
        profiling = true;
        [[fallthrough]];
    case KIND_COMPACT_INDEXED:
        goto switch_first_arg;
    case KIND_FAST:
    case KIND_FAST_INDEXED:
    case KIND_TRUE:
        goto W(PROCEED);
    case KIND_UNDEFINED:
    case KIND_UNDEFINED2: {
        // A module's undefined predicate is the library's when the library
        // has one (compiled calls of library predicates name the caller's
        // record, so that a definition of the module's own takes over).
        // The record is bound to it: its later calls go straight there
        // until its kind or flags change, which gives it its own entry
        // code again.
        if (D->module && D->module != space_addr(prolog_module)) {
            definition* lib = module_predicate(prolog_module, D->name, D->arity, false);
            if (lib && lib->kind != KIND_UNDEFINED && lib->kind != KIND_UNDEFINED2) {
                if (D->entry_code == D->kind) {
                    D->library_target = space_addr(lib);
                    D->entry_code = ENTRY_LIBRARY;
                }
                D = lib;
                goto dispatch;
            }
        }
        w->h = H;
        w->x[0] = build_call_goal(w, D);
        w->x[1] = module_term_of(D);
        H = w->h;
        D = special_pred_or_null(SP_UNDEFINED_GOAL_2);
        if (!D) FAIL_W;
        goto dispatch;
    }
    case ENTRY_LIBRARY: {
        definition* lib = def_ptr(D->library_target);
        if (lib->kind != KIND_UNDEFINED && lib->kind != KIND_UNDEFINED2) {
            D = lib;
            goto dispatch;
        }
        D->entry_code = definition_entry_code(D);
        code_sel = D->entry_code;
        goto dispatch_code;
    }
    case ENTRY_META_QUALIFY:
        w->h = H;
        qualify_meta_registers(w, D, module_name_term(module_ptr(D->owner)));
        H = w->h;
        code_sel = D->kind;
        goto dispatch_code;
    case KIND_FOREIGN: {
        // A foreign function may raise (excp_flag 0, the throwing
        // choicepoint pushed) and still return success: the failure that
        // throws comes now, not at some later backtrack. The term
        // references it made end with it, so that none is left naming
        // cells that backtracking gives back.
        w->h = H;
        uint32_t refs = w->ref_count;
        foreign_call_depth++;
        int ok = handle_fn<native_fn>(D->clause_info)(w);
        foreign_call_depth--;
        if (w->ref_count > refs) w->ref_count = refs;
        if (!w->fli_data->excp_flag) {
            w->fli_data->excp_flag = 1;
            ok = 0;
        }
        if (!ok) {
            if (given_up_error) raise_given_up_error();
            goto do_fail;
        }
        H = w->h;
        goto W(PROCEED);
    }
    case KIND_NATIVE: {
        w->h = H;
        if (!handle_fn<native_fn>(D->clause_info)(w)) {
            // Raised from the built-in's own call, where only the catchers
            // around it are active.
            if (given_up_error) raise_given_up_error();
            goto do_fail;
        }
        H = w->h;
        goto W(PROCEED);
    }
    case KIND_DYNAMIC: {
        w->h = H;
        w->x[0] = build_call_goal(w, D);
        H = w->h;
        if (w->debug_mode != atom_const(A_OFF)) {
            w->x[1] = module_term_of(D);
            w->x[2] = address_word(space_addr(D));
            H = w->h;
            D = special_pred_or_null(SP_INTERPRET_COMPILED_GOAL_3);
            if (!D) FAIL_W;
            goto dispatch;
        }
        goto dynamic_call;
    }
    case KIND_INLINE: {
        w->h = H;
        int r = handle_fn<inline_fn>(D->clause_info)(w->x[0], w->x[1], w->x[2]);
        if (r <= 0) {
            if (given_up_error) raise_given_up_error();
            goto do_fail;
        }
        H = w->h;
        goto W(PROCEED);
    }
    case KIND_APPLY: {
        term done = deref(w->x[2]);
        if (!is_ref(done)) goto W(PROCEED);
        w->h = H;
        if (!bind_to(w, done, ATOM_NIL)) goto do_fail;
        if (w->debug_mode != atom_const(A_OFF)) {
            D = special_pred_or_null(SP_SLOW_APPLY_3);
            if (!D) FAIL_W;
            goto dispatch;
        }
        term goal = deref(w->x[0]);
        if (is_struct(goal)) w->goal_args = arg_addr(goal, 1);
        else if (is_list(goal)) w->goal_args = compound_addr(goal);
        D = def_ptr(address_of_word(deref(w->x[1])));
        goto secondary_dispatch;
    }
    case KIND_REBOOT: {
        term arg = deref(w->x[0]);
        apply_stack_sizes();
        reset_engine();
        if (definition* reboot = special_pred_or_null(SP_REBOOT_1)) set_initial_query_target(space_addr(reboot));
        H = w->h;
        w->x[0] = arg;
        goto W(PROCEED);
    }
    case KIND_CALL_MODULE:
        if (w->debug_mode != atom_const(A_OFF)) {
            D = special_pred_or_null(SP_DEBUG_GOAL_2);
            if (!D) FAIL_W;
            goto dispatch;
        }
        goto nodebug_call;
    case KIND_NODEBUG_CALL:
        goto nodebug_call;
    case KIND_META_CALL: {
        // A goal that names a predicate runs with its arguments in the
        // registers, no goal term built; the rest, and every goal while the
        // debugger is on (it traces the leaves of call/N), go the general
        // way in Prolog.
        w->h = H;
        unsigned extra = D->arity - 1u;
        definition* callee = w->debug_mode == atom_const(A_OFF) ? resolve_meta_call(w, extra) : nullptr;
        if (!callee) callee = general_meta_call(w, extra);
        H = w->h;
        if (!callee) FAIL_W;
        D = callee;
        goto call_def;
    }
    case KIND_META_LEAF: {
        // '$metacall_leaf'(Goal, Module): the same direct path; while the
        // debugger is on, and for goals it does not take, the Prolog
        // predicate '$metacall_goal'/2.
        static term metacall_goal = 0;
        w->h = H;
        definition* callee = w->debug_mode == atom_const(A_OFF) ? resolve_leaf_call(w) : nullptr;
        if (!callee) callee = prolog_predicate("$metacall_goal", 2, &metacall_goal);
        H = w->h;
        if (!callee) FAIL_W;
        D = callee;
        goto call_def;
    }
    case KIND_FAIL:
    case KIND_SAVE:
    case KIND_RESTORE:
        FAIL_W;
    case KIND_CURRENT_INSTANCE: {
        w->h = H;
        eaddr clause = dynamic_first_clause(w, D);
        if (!clause) goto do_fail;
        S = clause;
        goto instance_load;
    }
    case KIND_COLON: {
        term t = w->x[0];
        w->x[0] = w->x[1];
        w->x[1] = t;
        code_sel = KIND_CALL_MODULE;
        goto dispatch_code;
    }
    case KIND_INSTANCE: {
        FRESH(H);
        w->x[3] = global_ref(H);
        H += 4;
        w->x[4] = w->x[5] = make_small(0);
        w->h = H;
        S = address_of_word(deref(w->x[2]));
        goto instance_load;
    }
    case KIND_UNWIND_STACK:
        w->h = H;
        unwound = unwind_to_catcher(w) != 0;
        goto do_fail;
    case KIND_RESUME: {
        w->h = H;
        eaddr resume = resume_heap_overflow_frame(w);
        if (!resume) {
            unwound = unwind_with_resource_error(w, ERR_NO_MEMORY) != 0;
            goto do_fail;
        }
        P = CODE(resume);
        E = w->e;
        NEXT_R;
    }
    case KIND_GET_ATTRIBUTES:
    case KIND_PUT_ATTRIBUTES:
    case KIND_DELETE_ATTRIBUTES: {
        module_record* home = D->module ? module_ptr(D->module) : prolog_module;
        w->h = H;
        int ok = code_sel == KIND_GET_ATTRIBUTES   ? op_get_attributes(w, home)
                 : code_sel == KIND_PUT_ATTRIBUTES ? op_put_attributes(w, home)
                                                   : op_delete_attributes(w, home);
        if (!ok) goto do_fail;
        H = w->h;
        goto W(PROCEED);
    }
    case KIND_FD_CONSTRAINT: {
        w->h = H;
        w->x[0] = build_call_goal(w, D);
        w->x[1] = address_word(space_addr(D));
        H = w->h;
        D = special_pred_or_null(SP_SOLVE_FD_CONSTRAINT_2);
        if (!D) FAIL_W;
        goto dispatch;
    }
    case KIND_SPIED:
        if (w->debug_mode != atom_const(A_OFF)) {
            w->h = H;
            w->x[0] = build_call_goal(w, D);
            w->x[1] = module_term_of(D);
            H = w->h;
            D = special_pred_or_null(SP_DEBUG_GOAL_2);
            if (!D) FAIL_W;
            goto dispatch;
        }
        if (!(D->flags & PRED_BLOCK)) {
            code_sel = unflagged_entry_code(D);
            goto real_kind;
        }
        [[fallthrough]];
    case KIND_BLOCKED:
        w->h = H;
        if (block_check_and_suspend(w, space_addr(&w->x[0]), D)) {
            H = w->h;
            goto W(PROCEED);
        }
        H = w->h;
        code_sel = unflagged_entry_code(D);
    real_kind:
        if (code_sel == KIND_SPIED || code_sel == KIND_BLOCKED) FAIL_W;
        goto dispatch_code;
    default:
        FAIL_W;
    }

static_entry_w: {
    // S holds the chain.
    const try_node* first = space_ptr<try_node>(S);
    w->b0 = w->b;
    eaddr next = first->next;
    w->next_alternative = next;
    P = CODE(first->full_entry);
    if (next) {
        if (may_start_guard(P) && !profiling) {
            w->h = H;
            bool write = true;
            P = enter_guarded(w, P, &write);
            if (write) NEXT_W;
            NEXT_R;
        }
        push_choicepoint(w, next, H);
    }
    NEXT_W;
}

switch_first_arg: {
    term t = w->x[0];
    term key;
    incore_info* info = incore_ptr(D->clause_info);
    eaddr chain;
    for (;;) {
        if (is_struct(t) && compound_addr(t) < H) {
            S = compound_addr(t) + 4;
            key = CELL(compound_addr(t));
            break;
        }
        if (is_list(t) && compound_addr(t) < H) {
            S = compound_addr(t);
            chain = info->lstcase;
            goto static_entry_r;
        }
        if (is_ref(t)) {
            term c = CELL(ref_addr(t));
            if (c == t) {
                S = info->varcase;
                goto static_entry_w;
            }
            w->x[0] = t = c;
            continue;
        }
        key = t;
        break;
    }
    // An absent key finds an empty slot, whose value is the default chain.
    chain = hash_probe(hash_at(info->othercase), key)->value;
static_entry_r: {
    const try_node* first = space_ptr<try_node>(chain);
    w->b0 = w->b;
    eaddr next = first->next;
    w->next_alternative = next;
    if (next) push_choicepoint(w, next, H);
    w->h = H;
    P = CODE(first->read_entry);
    NEXT_R;
}
}

nodebug_call: {
    w->h = H;
    module_record* m = lookup_module(deref(w->x[1]), false);
    definition* callee = goal_predicate(m, deref(w->x[0]), &w->goal_args, false);
    if (!callee) {
        D = special_pred_or_null(SP_UNDEFINED_GOAL_2);
        if (!D) goto do_fail;
        goto dispatch;
    }
    // The goal's meta arguments run where the goal was called, as for a
    // call by functor.
    if (callee->meta_spec) w->goal_args = qualify_meta_args(w, callee, w->goal_args, deref(w->x[1]));
    D = callee;
    goto secondary_dispatch;
}

secondary_dispatch: {
    // H is in the worker here.
    unsigned c = D->entry_code;
    if (c == KIND_SPIED) c = (D->flags & PRED_BLOCK) ? unsigned(KIND_BLOCKED) : unflagged_entry_code(D);
    if (c == KIND_BLOCKED) {
        if (block_check_and_suspend(w, w->goal_args, D)) {
            H = w->h;
            goto W(PROCEED);
        }
        c = unflagged_entry_code(D);
    }
    if (c == KIND_DYNAMIC) {
        H = w->h;
        goto dynamic_call;
    }
    for (unsigned i = 0, n = D->arity; i < n; i++) w->x[i] = CELL(w->goal_args + 4 * i);
    H = w->h;
    code_sel = c;
    if (code_sel == KIND_SPIED || code_sel == KIND_BLOCKED) FAIL_W;
    goto dispatch_code;
}

dynamic_call: {
    // X0 is the goal.
    w->x[1] = module_term_of(D);
    w->h = H;
    w->x[3] = atom_const(A_INTERPRET);
    w->b0 = w->b;
    w->x[2] = address_word(space_addr(D));
    eaddr clause = dynamic_first_clause(w, D);
    if (!clause) goto do_fail;
    S = clause;
    goto instance_load;
}

instance_load: {
    // S is the clause; w->h is authoritative. Copy it, unify the head. A
    // copy the heap has no room for fails with the noted resource error,
    // the clause left as it was.
    if (!load_stored_term(S, 6)) goto do_fail;
    term head = CELL(w->h - 8);
    term x0 = deref(w->x[0]);
    if (is_ref(x0)) {
        if (!bind_pair(x0, deref(head))) goto do_fail;
    } else if (is_compound(x0)) {
        // The arguments one level down in line, deeper pairs by the
        // general unification.
        term hd = deref(head);
        if (is_ref(hd) || !unify_fast(w, x0, hd)) goto do_fail;
    }
    last_clause = S;
    goto instance_tail;
}

instance_tail: {
    // S is the clause just loaded.
    term body = CELL(w->h - 4);
    term x3 = w->x[3];
    if (!is_ref(x3)) {
        // A fact: its body `true` is done, as a static fact's would be.
        if (body == atom_const(A_TRUE)) {
            H = w->h;
            goto W(PROCEED);
        }
        w->x[0] = body;
        w->x[2] = choice_level(w, w->b0);
        H = w->h;
        D = special_pred_or_null(SP_METACALL_4);
        if (!D) FAIL_W;
        goto call_def;
    }
    x3 = deref(x3);
    if (is_ref(x3)) {
        if (!bind_to(w, x3, address_word(S))) goto do_fail;
    } else if (S && x3 != address_word(S)) {
        goto do_fail;
    }
    if (!unify_terms(w->x[1], body)) goto do_fail;
    H = w->h;
    goto W(PROCEED);
}

event_check: {
    // H is authoritative here; D is the callee.
    if (w->local_top + WAKE_LOCAL_BYTES * w->wake_count >= w->local_limit) {
        save_call(w, D);
        D = true_pred();
        w->h = H;
        if (!grow_local_stack()) {
            // Full again with its reserve spent: the error is thrown here,
            // since no Prolog code can run on the stack to raise it.
            unwound = unwind_with_resource_error(w, ERR_LOCAL_STACK_FULL) != 0;
            goto do_fail;
        }
        H = w->h;
    }
    if (choice_block_full_error) {
        w->h = H;
        unwound = unwind_with_resource_error(w, take_choice_block_error()) != 0;
        goto do_fail;
    }
    if (w->wake_count > 0) {
        w->h = H;
        D = queue_wakeups(w, D);
        H = w->h;
    }
    if (H >= w->heap_limit) {
        save_call(w, D);
        w->h = H;
        D = true_pred();
        // With the margin free and not a word more, h is still at the
        // limit, and the saved call would come straight back here.
        if (heap_overflow(HEAP_MARGIN_WORDS) != HEAP_ROOM || w->h >= w->heap_limit) {
            unwound = unwind_with_resource_error(w, ERR_NO_MEMORY) != 0;
            goto do_fail;
        }
        H = w->h;
    }
    w->heap_limit_active = w->heap_limit;
    if (w->heap_limit_restore == 0) {
        w->heap_limit_restore = w->heap_limit;
        save_call(w, D);
        definition* ev = special_pred_or_null(SP_USER_EVENT_0);
        D = ev ? ev : true_pred();
    }
    goto dispatch;
}

do_fail: {
    // w->h is authoritative.
    w->heap_limit_active = w->heap_limit_restore;
    choicepoint* c = choice_ptr(w->b);
    eaddr floor = c->tr & ~3u;
    if (w->tr > floor) {
        w->wake_count = 0;
        // The trail top is kept in tr while the loop runs, w->tr set as
        // it leaves.
        eaddr tr = w->tr;
        while (tr > floor) {
            tr -= 4;
            term top = CELL(tr);
            if (trail_is_var(top)) {
                CELL(ref_addr(top)) = top;
            } else if (!trail_is_undo(top)) {
                // A value entry {$mutable structure, old value, old stamp}.
                tr -= 8;
                term mutable_word = CELL(tr);
                term old_value = CELL(tr + 4);
                eaddr m = compound_addr(mutable_word);
                CELL(m + 4) = old_value;
                CELL(m + 8) = top;
            } else {
                w->tr = tr;
                // Run the undo goal; its continuation fails back here.
                eaddr env = c->local_top;
                CELL(env) = c->e;
                CELL(env + 4) = c->cp;
                w->e = env;
                if (!cell_at(undo_continuation + 2)) {
                    definition* f = special_pred_or_null(SP_FAIL_0);
                    set_undo_continuation_target(space_addr(f ? f : fallback_pred(KIND_FAIL)));
                }
                w->cp = undo_continuation;
                w->local_top = env + 8;
                w->x[0] = top;
                w->x[1] = atom_const(A_PROLOG);
                H = w->h;
                goto nodebug_call;
            }
        }
        w->tr = tr;
    }
    // The choicepoint and its try node are read into locals before the
    // worker is written, which the compiler must otherwise assume may
    // change them.
    eaddr b = w->b;
    eaddr e = c->e;
    w->local_top = c->local_top;
    H = c->h;
    w->h = H;
    w->e = e;
    w->cp = c->cp;
    if (given_up_error) {
        // A built-in gave up for want of room: its error, raised from the
        // state of this choicepoint, comes before the alternative.
        raise_given_up_error();
        goto do_fail;
    }
    const term* regs = choice_regs(c);
    const try_node* alt = space_ptr<try_node>(c->alternative);
    int16_t fs = alt->frame_size;
    eaddr next = alt->next;
    eaddr entry = alt->full_entry;
    term x0 = regs[0], x1 = regs[1], x2 = regs[2], x3 = regs[3];
    w->x[0] = x0;
    w->x[1] = x1;
    w->x[2] = x2;
    w->x[3] = x3;
    for (unsigned i = 4, n = (unsigned(fs) - sizeof(choicepoint)) / 4; i < n; i++) w->x[i] = regs[i];
    eaddr b0 = b + eaddr(fs);
    w->b0 = b0;
    if (next) c->alternative = next;
    else if (b0 < w->choice_end) set_b(w, b0);
    E = e;
    P = CODE(entry);
    if (is_ref(x0)) NEXT_W;
    NEXT_R;
}

#undef COUNT_ENTRY
#undef CALL_OUT_END
#undef CALL_OUT_BEGIN
#undef CUT_TO
#undef U_XLOC_W
#undef U_XVAL_R
#undef U_XVAL_W
#undef U_XVAR_R
#undef U_XVAR_W
#undef PUSH_VOIDS
#undef FIRST_ARG_MISMATCH
#undef GET_CONSTANT
#undef LOAD_ARGS
#undef LINK
#undef KEPT
#undef SAME
#undef FRESH
#undef FAIL_R
#undef FAIL_W
#undef R_TO_W
#undef W_TO_R
#undef NEXT_R
#undef NEXT_W
#undef CODE
#undef ADDR
#undef Y
#undef X
#undef CELL
#undef R
#undef W
}
