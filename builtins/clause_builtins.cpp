// Built-ins that add compiled clauses to static predicates and inspect
// their clause index.
#include "builtins/clause_builtins.h"
#include "engine/atoms.h"
#include "engine/clause_index.h"
#include "engine/code_cells.h"
#include "engine/code_verifier.h"
#include "engine/dynamic_database.h"
#include "engine/hash_table.h"
#include "engine/instructions.h"
#include "engine/layout.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/terminal.h"
#include "engine/unify.h"

namespace {

inline bool is_static_kind(unsigned kind) { return kind <= KIND_FAST_INDEXED; }

// A clause reference: the address word of a code object that
// $make_bytecode_object/4 or the quick-load reader made and that is not
// linked into a predicate yet.
bool clause_ref_address(term ref, eaddr* clause) {
    ref = deref(ref);
    if (!is_small(ref)) return false;
    eaddr a = address_of_word(ref);
    if (a < LAYOUT_ARENA_START || a % 4 != 0 || !code_object_is_noted(a)) return false;
    *clause = a;
    return true;
}

definition* static_predicate_in(term spec, term module) {
    module_record* m = lookup_module(deref(module), false);
    if (!m) return nullptr;
    definition* def = resolve_pred_spec(deref(spec), m);
    if (!def || !is_static_kind(def->kind) || def->clause_info == 0) return nullptr;
    return def;
}

uint32_t flags_from_mask(int32_t mask) {
    uint32_t f = 0;
    if (mask & MASK_VAR) f |= CLAUSE_IN_VARCASE;
    if (mask & MASK_LIST) f |= CLAUSE_IN_LSTCASE;
    if (mask & MASK_OTHER_BITS) f |= CLAUSE_IN_OTHERCASE;
    if (mask & MASK_ENDS_CHAIN) f |= CLAUSE_ENDS_CHAIN;
    if (mask & MASK_FALLS_THROUGH) f |= CLAUSE_FALLS_THROUGH;
    return f;
}

bool local_preds_carry_flag(eaddr d) {
    while (d != 0) {
        const definition* def = def_ptr(d);
        if (def->flags & PRED_FROM_MASKS) return true;
        if (def->name & 2) break;
        d = def->name & ~3u;
    }
    return false;
}

// Append clause after the last one; a trailing placeholder is replaced, the
// clause inheriting its number and its clause-local predicates.
void append_clause(incore_info* in, eaddr clause) {
    clause_object* c = clause_ptr(clause);
    clause_object* last = clause_ptr(in->last_clause);
    if (in->first_clause != 0 && clause_is_placeholder(last)) {
        uint32_t number = last->next_clause;
        c->next_clause = number;
        c->local_preds = last->local_preds;
        eaddr* link = number == 1 ? &in->first_clause
                                  : &clause_ptr(nth_clause(in, number - 1))->next_clause;
        *link = clause;
        block_free(last, PLACEHOLDER_CLAUSE_BYTES);
    } else {
        c->next_clause = last->next_clause + 1;
        last->next_clause = clause;
    }
    in->last_clause = clause;
}

}  // namespace

// $compiled_clause(Spec, ClauseRef, Mode, Info)
int bip_compiled_clause(worker* w) {
    definition* def = resolve_pred_spec(deref(w->x[0]), typein_module);
    if (!def) return 0;
    if (!is_static_kind(def->kind)) return 1;
    eaddr clause;
    if (!clause_ref_address(w->x[1], &clause)) return 0;
    term info = deref(w->x[3]);
    if (!is_struct(info) || functor_arity(struct_functor(info)) < 2) return 0;
    term mask_word = deref(struct_arg(info, 1));
    if (!is_small(mask_word)) return 0;
    int32_t mask = small_value(mask_word);
    term key = first_arg_key(struct_arg(info, 2));
    if (deref(w->x[2]) == atom_const(A_FASTCODE)) return 0;
    if (def->clause_info == 0) return 0;

    // A clause already linked into a predicate has a non-zero next-clause
    // word; appending it again would tie the clause list into a loop.
    clause_object* c = clause_ptr(clause);
    if (c->next_clause != 0 || clause_size(c) <= CLAUSE_HEADER_BYTES) return 0;

    // Its clause-local predicates must be its predicate's own: those of
    // another go when that one is redefined.
    if (!local_references_fit(clause, def)) return 0;

    // The room the index takes for the clause comes first: where the space
    // has no room for it, the clause is not linked and its code object is
    // freed.
    uint32_t flags = flags_from_mask(mask);
    int32_t classes = mask & MASK_CLASSES;
    bool index_now = (def->kind & 1) == 0 && classes != 0 && classes != MASK_CLASSES;
    if (!reserve_index_room(def, flags, key, index_now)) {
        free_clause(clause);
        return 0;
    }

    incore_info* in = incore_ptr(def->clause_info);
    drop_code_object(clause);
    append_clause(in, clause);
    c->size_flags = (c->size_flags & ~CLAUSE_FLAG_MASK) | flags;
    if ((mask & MASK_SETS_PRED_FLAG) || local_preds_carry_flag(c->local_preds))
        set_pred_flags(def, PRED_FROM_MASKS, 0);

    unsigned arity = def->arity;
    if (index_now) {
        set_pred_kind(def, def->kind + 1);
        start_indexing(in);
    }
    if (flags & CLAUSE_IN_VARCASE) add_clause_to_chain(&in->varcase, arity, clause, key == 0, true);
    if (def->kind & 1) {
        if (flags & CLAUSE_IN_LSTCASE)
            add_clause_to_chain(&in->lstcase, arity, clause, key == 0, false);
        if (flags & CLAUSE_IN_OTHERCASE) add_clause_to_othercase(&in->othercase, arity, clause, key);
    }
    release_index_room();
    propagate_definition(def);
    return 1;
}

// $clause_number(Spec, Module, N)
int bip_clause_number(worker* w) {
    definition* def = static_predicate_in(w->x[0], w->x[1]);
    if (!def) return 0;
    return unify_terms(w->x[2], make_small(int32_t(clause_count(incore_ptr(def->clause_info)))));
}

// $else_clause(Spec, N, Module)
int bip_else_clause(worker* w) {
    definition* def = static_predicate_in(w->x[0], w->x[2]);
    if (!def) return 0;
    term n = deref(w->x[1]);
    if (!is_small(n) || small_value(n) < 1) return 0;
    eaddr clause = nth_clause(incore_ptr(def->clause_info), uint32_t(small_value(n)));
    if (clause == 0) return 0;
    return clause_ptr(clause)->else_continuation != shared_backtrack_code;
}

// $erase_clause(ClauseRef)
int bip_erase_clause(worker* w) {
    eaddr clause;
    if (!clause_ref_address(w->x[0], &clause)) return 0;
    free_clause(clause);
    return 1;
}

// $predinfo(Goal, Module)
int bip_predinfo(worker* w) {
    module_record* m = lookup_module(deref(w->x[1]), false);
    if (!m) return 0;
    term goal = deref(w->x[0]);
    if (!is_atom(goal) && !is_compound(goal)) return 0;
    definition* def = goal_predicate(m, goal, nullptr, false);
    if (!def) return 0;
    term_message(0, "& definition = 0x%x\n", space_addr(def));
    if (is_static_kind(def->kind) && def->clause_info != 0) {
        incore_info* in = incore_ptr(def->clause_info);
        term_message(0, "& incore_info = 0x%x\n", def->clause_info);
        term_message(0, "& varcase = 0x%x\n", in->varcase);
        term_message(0, "& lstcase = 0x%x\n", in->lstcase);
        term_message(0, "& othercase = 0x%x\n", in->othercase);
        uint32_t count = clause_count(in);
        eaddr c = in->first_clause;
        for (uint32_t i = 1; i <= count; i++) {
            term_message(0, "& clause = 0x%x size = %d\n", c, int(clause_size(clause_ptr(c))));
            c = clause_ptr(c)->next_clause;
        }
    }
    return 1;
}
