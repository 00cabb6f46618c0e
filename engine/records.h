// The records through which every part of the engine meets the abstract
// machine: the worker register block, environments, choicepoints, trail
// entries, try nodes, code cells and the predicate record.
//
// The layouts a foreign resource reads are declared in <tolvane/tolvane.h>;
// field order and sizes must not change.
#ifndef TOLVANE_ENGINE_RECORDS_H
#define TOLVANE_ENGINE_RECORDS_H

#include <cstddef>
#include <cstdint>

#include <tolvane/tolvane.h>

#include "engine/space.h"
#include "engine/terms.h"

// The worker, glue_fli_info, environment, choicepoint and definition are
// the public records of <tolvane/tolvane.h>: foreign resources compile
// against that header, and the engine uses its declarations as they are.
static_assert(offsetof(worker, x) == 192, "X(N) must lie at byte 192 + 4N of the worker");
static_assert(sizeof(worker) == 192 + 4 * 256, "worker size");
static_assert(offsetof(worker, space_base) % 8 == 0 && offsetof(worker, next_alternative) == 168,
              "the space base takes reserved words only");

constexpr unsigned xreg_offset(unsigned n) { return 192 + 4 * n; }

// The one engine worker; it lies in the engine space (at a fixed place, once
// init_worker has run after the space was reserved).
extern worker* engine_worker;
void init_worker();

// Environment: a frame on the local stack. Y(N) lies 8 + 4N bytes in.
// The bytes of an environment of n permanent variables.
constexpr eaddr environment_bytes(unsigned n) { return eaddr(offsetof(environment, y) + 4 * n); }

// Choicepoint: a frame on the trail/choicepoint block, growing down. It has
// no link: the frame size recorded in its alternative's try node gives the
// address of the previous one. The saved argument registers follow it.
static_assert(sizeof(choicepoint) == 24, "choicepoint fixed part");

inline term* choice_regs(choicepoint* c) { return reinterpret_cast<term*>(c + 1); }

constexpr unsigned BOTTOM_CHOICE_BYTES = 36;
constexpr unsigned TRAIL_GAP_BYTES = 2048;     // kept between tr and b
constexpr unsigned HEAP_MARGIN_BYTES = 4608;   // heap_end - heap_limit
constexpr unsigned LOCAL_MARGIN_BYTES = 2112;  // local_end - local_limit
// The heap_overflow request of the event check and of garbage_collect/0:
// the whole margin, so that the heap is at most at heap_limit after it
// (at it, with no word more free, the event check counts as full).
constexpr uint32_t HEAP_MARGIN_WORDS = HEAP_MARGIN_BYTES / 4;
// The grow_choice_area request when the trail top comes within
// TRAIL_GAP_BYTES of b.
constexpr int32_t TRAIL_GROWTH_REQUEST = 512;
constexpr uint32_t CHOICE_TAG_OFFSET = 0x78000000;

// try_node: 16 bytes; chains of them index a static predicate's clauses.
struct try_node {
    eaddr next;
    eaddr full_entry;   // entered in write mode
    eaddr read_entry;   // entered in read mode when the first argument matched
    int16_t frame_size; // bytes of a choicepoint whose alternative is this node
    uint16_t ordinal;
};
static_assert(sizeof(try_node) == 16, "try_node is 16 bytes");

// Choicepoint levels: distances from the block end as small integers, so
// that a name survives a move of the block.
inline term choice_level(const worker* w, eaddr c) { return w->choice_end_tagged - c; }
inline eaddr choice_of_level(const worker* w, term level) { return w->choice_end_tagged - level; }

inline choicepoint* choice_ptr(eaddr c) { return space_ptr<choicepoint>(c); }
inline eaddr previous_choice(eaddr c) {
    return c + space_ptr<try_node>(choice_ptr(c)->alternative)->frame_size;
}

// Trail entries, read from the top word.
inline bool trail_is_var(term top) { return is_ref(top); }
inline bool trail_is_value(term top) { return is_small(top); }  // 3-word $mutable entry
inline bool trail_is_undo(term top) { return top >= TAG_ATOM; }  // an undo goal: atom or compound

// Predicate kinds and dispatch codes.
enum pred_kind : uint16_t {
    KIND_COMPACT = 0,
    KIND_COMPACT_INDEXED = 1,
    KIND_PROFILED = 2,
    KIND_PROFILED_INDEXED = 3,
    KIND_FAST = 4,
    KIND_FAST_INDEXED = 5,
    KIND_UNDEFINED = 6,
    KIND_NATIVE = 7,
    KIND_DYNAMIC = 8,
    KIND_INLINE = 9,
    KIND_APPLY = 10,
    KIND_REBOOT = 11,
    KIND_CALL_MODULE = 12,
    KIND_NODEBUG_CALL = 13,
    KIND_TRUE = 14,
    KIND_FAIL = 15,
    KIND_CURRENT_INSTANCE = 16,
    KIND_COLON = 17,
    KIND_INSTANCE = 18,
    KIND_UNWIND_STACK = 19,
    KIND_RESUME = 20,
    KIND_SAVE = 21,
    KIND_RESTORE = 22,
    KIND_GET_ATTRIBUTES = 23,
    KIND_PUT_ATTRIBUTES = 24,
    KIND_DELETE_ATTRIBUTES = 25,
    KIND_UNDEFINED2 = 26,
    KIND_FD_CONSTRAINT = 27,
    KIND_SPIED = 28,
    KIND_BLOCKED = 29,
    KIND_FOREIGN = 30,
    // Dispatch codes only, never a kind: a meta-predicate entered through
    // a module's own record qualifies its meta arguments with that module
    // first; an undefined record bound to module prolog's predicate of its
    // name sends its calls there.
    ENTRY_META_QUALIFY = 31,
    ENTRY_LIBRARY = 32,
    // call/1..8 by the record's arity (one more than the extra arguments),
    // straight to the called predicate where it can.
    KIND_META_CALL = 33,
    // metacall/4's call of a goal in a module: as call/1's direct path.
    KIND_META_LEAF = 34,
};
static_assert(int(KIND_UNDEFINED) == QV_KIND_UNDEFINED && int(KIND_NATIVE) == QV_KIND_NATIVE &&
                  int(KIND_FD_CONSTRAINT) == QV_KIND_FD_CONSTRAINT && int(KIND_SPIED) == QV_KIND_SPIED &&
                  int(KIND_BLOCKED) == QV_KIND_BLOCKED && int(KIND_DELETE_ATTRIBUTES) == QV_KIND_DELETE_ATTRIBUTES &&
                  int(KIND_FOREIGN) == QV_KIND_FOREIGN,
              "the kinds resources see");

// Flag bits of a definition.
constexpr uint16_t PRED_SPY = 0x01;
constexpr uint16_t PRED_DYNAMIC = 0x04;
constexpr uint16_t PRED_BLOCK = 0x08;
constexpr uint16_t PRED_MULTIFILE = 0x10;
constexpr uint16_t PRED_FROM_MASKS = 0x20;

constexpr uint16_t RESUME_CALL_WORD = 284;  // instruction 142, stored as 2n

// definition: the predicate record, 56 bytes from block_alloc. Together
// frame_size and resume_op serve as the continuation of a frame that saved
// the predicate's arguments; `reserved` is kept for the layout and not used
// by the engine.
static_assert(sizeof(definition) == 56, "definition is 56 bytes");
static_assert(offsetof(definition, kind) == 40 && offsetof(definition, clause_info) == 52,
              "the definition layout resources compile against");

// The dispatch code of a definition past its spy and block flags: its
// kind, or ENTRY_META_QUALIFY when it has meta arguments that calls
// through a module's own record qualify with that module.
inline uint16_t unflagged_entry_code(const definition* d) {
    return d->meta_spec && d->owner ? uint16_t(ENTRY_META_QUALIFY) : d->kind;
}

// The dispatch code a definition must carry for its kind and flags.
inline uint16_t definition_entry_code(const definition* d) {
    if (d->flags & PRED_SPY) return KIND_SPIED;
    if (d->flags & PRED_BLOCK) return KIND_BLOCKED;
    return unflagged_entry_code(d);
}

// Allocate a fresh, undefined predicate record; try_new_definition gives
// null where the space has no room for it.
definition* new_definition(term name, unsigned arity);
definition* try_new_definition(term name, unsigned arity);
// Set the kind and keep entry_code in step with it.
void set_pred_kind(definition* d, unsigned kind);
// Set or clear flag bits and keep entry_code in step.
void set_pred_flags(definition* d, uint16_t set, uint16_t clear);

inline definition* def_ptr(eaddr a) { return space_ptr<definition>(a); }

// Special predicates, named by index.
enum special_pred {
    SP_GET_1, SP_GET_2, SP_GET0_1, SP_GET0_2, SP_SKIP_1, SP_SKIP_2, SP_READ_TOKEN_5,
    SP_ZAP_CHPT_1, SP_TRUE_0, SP_FAIL_0, SP_METACALL_4, SP_UNDEFINED_GOAL_2,
    SP_SOLVE_FD_CONSTRAINT_2, SP_INTERPRET_COMPILED_GOAL_3, SP_REBOOT_1, SP_DEBUG_GOAL_2,
    SP_UNIFY_CVA_2, SP_CALL_GOALS_1, SP_SLOW_APPLY_3, SP_CALL_MODULE_2, SP_NODEBUG_CALL_2,
    SP_UNDEFINED_NATIVE_2, SP_RESUME_5, SP_CERROR_3, SP_RAISE_EXCEPTION_1, SP_DUMMY_0,
    SP_CONTROL_C_HANDLER_0, SP_USER_EVENT_0,
    SPECIAL_PRED_COUNT
};
static_assert(SPECIAL_PRED_COUNT == 28, "28 special predicates");

extern eaddr special_preds[SPECIAL_PRED_COUNT];
extern unsigned special_pred_count;  // filled in table order at start-up
void add_special_pred(eaddr def);
inline definition* special_pred_def(special_pred i) { return def_ptr(special_preds[i]); }

// Native built-ins take the worker and give 1 for success, 0 for failure.
typedef int (*native_fn)(worker*);
// Inline predicates take up to three argument words; a result <= 0 fails.
typedef int (*inline_fn)(term, term, term);

#endif
