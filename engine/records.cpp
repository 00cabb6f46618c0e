// Constructors of the predicate record and the special-predicate array.
#include "engine/records.h"
#include "engine/layout.h"
#include "engine/block_alloc.h"

#include <cstring>

// Sets up the single worker inside the engine space and builds predicate records there.
// init_worker must run after the space is reserved, and a repeated call returns at once. A new
// record starts undefined, and set_pred_flags later recomputes its entry_code.
worker* engine_worker = nullptr;

void init_worker() {
    if (engine_worker) return;
    engine_worker = space_ptr<worker>(LAYOUT_WORKER);
    engine_worker->fli_data = space_ptr<glue_fli_info>(LAYOUT_FLI_INFO);
    engine_worker->space_base = space_base;
    engine_worker->fli_data->term = engine_worker->x;
    engine_worker->fli_data->excp_flag = 1;
}

eaddr special_preds[SPECIAL_PRED_COUNT];
unsigned special_pred_count = 0;

void add_special_pred(eaddr def) {
    // The call order fixes the index: the first call fills SP_GET_1, the next SP_GET_2.
    if (special_pred_count < SPECIAL_PRED_COUNT) special_preds[special_pred_count++] = def;
}

namespace {

definition* init_definition(definition* d, term name, unsigned arity) {
    uint32_t reserved;
    memcpy(&reserved, &d->reserved, sizeof reserved);  // left as allocated
    memset(d, 0, sizeof *d);
    memcpy(&d->reserved, &reserved, sizeof reserved);
    d->arity = uint16_t(arity);
    // Arity 3 gives 20 bytes: 8 ahead of the arguments and 4 for each.
    d->frame_size = uint16_t(8 + 4 * arity);
    d->resume_op = RESUME_CALL_WORD;
    d->name = name;
    set_pred_kind(d, KIND_UNDEFINED);
    return d;
}

}  // namespace

definition* new_definition(term name, unsigned arity) {
    return init_definition(static_cast<definition*>(block_alloc(sizeof(definition))), name, arity);
}

definition* try_new_definition(term name, unsigned arity) {
    void* block = block_try_alloc(sizeof(definition));
    return block ? init_definition(static_cast<definition*>(block), name, arity) : nullptr;
}

void set_pred_flags(definition* d, uint16_t set, uint16_t clear) {
    // A bit in both masks ends up clear, since clear is applied last.
    d->flags = uint16_t((d->flags | set) & ~clear);
    d->entry_code = definition_entry_code(d);
}
