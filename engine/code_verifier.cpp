// The code verifier. The instruction list (engine/instructions.h) gives, for
// every instruction, its operands in code order and what it does to the
// checks that run along the code: the arguments a unify sequence still has
// to fill, the heap words pushed since the last point where the margin was
// known to be free.
#include "engine/code_verifier.h"

#include <cstring>

#include "engine/inline_ops.h"
#include "engine/atoms.h"
#include "engine/clause_index.h"
#include "engine/instructions.h"
#include "engine/layout.h"
#include "engine/settings.h"
#include "engine/block_alloc.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/quickload.h"
#include "engine/bytecode.h"
#include "engine/records.h"

bool verify_loaded_code = true;

namespace {

struct instruction_shape {
    const char* operands;
    uint16_t flags;
    uint8_t cells;
    uint8_t heap;
    uint8_t fn;
    uint8_t then_cells;
};

const instruction_shape shapes[INSTRUCTION_COUNT] = {
#define INSTRUCTION_SHAPE(name, operands, flags, cells, heap, fn, then_cells) \
    {operands, flags, cells, heap, fn, then_cells},
    TOLVANE_INSTRUCTIONS(INSTRUCTION_SHAPE)
#undef INSTRUCTION_SHAPE
};

// Heap words that a call's check leaves free for the code up to the next one.
constexpr uint32_t MARGIN_WORDS = HEAP_MARGIN_BYTES / 4;
// A frame and every Y slot must fit in the room the local stack keeps free
// above its limit.
constexpr uint32_t MAX_FRAME_BYTES = LOCAL_MARGIN_BYTES;
constexpr unsigned X_REGISTERS = sizeof(worker::x) / sizeof(term);
constexpr uint32_t MAX_BOX_BYTES = 4 * MARGIN_WORDS;

inline uint32_t read32(const uint16_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 16); }

bool valid_xreg(unsigned off) { return off >= 192 && (off - 192) % 4 == 0 && (off - 192) / 4 < X_REGISTERS; }
bool valid_yreg(unsigned off) { return off >= 8 && off % 4 == 0 && off + 4 <= MAX_FRAME_BYTES; }

bool valid_atom(term a) { return is_atom(a) && (a & 3) == 0 && atom_index(a) < atom_count(); }

bool valid_constant(term c) { return is_small(c) || valid_atom(c); }

bool valid_functor(term f) { return is_functor(f) && valid_atom(functor_name(f)); }

// --- Predicate records -------------------------------------------------------

bool record_shape(eaddr a) {
    if (a < LAYOUT_ARENA_START || a % 4 != 0 || a > SPACE_SIZE - sizeof(definition)) return false;
    const definition* d = def_ptr(a);
    return d->resume_op == RESUME_CALL_WORD && d->arity <= 255 && d->frame_size == 8 + 4 * d->arity;
}

struct module_search {
    const definition* want;
    eaddr only;  // the one module to look in, 0 for every module
    bool found;
};

void search_module(module_record* m, void* p) {
    auto* s = static_cast<module_search*>(p);
    if (!s->found && is_atom(s->want->name) && (s->only == 0 || space_addr(m) == s->only))
        s->found = module_predicate(m, s->want->name, s->want->arity, false) == s->want;
}

// A named predicate: some module's table holds it under its own name. Its
// home module, which mostly does, is searched first: the others only when
// that one does not hold it.
bool is_named_predicate(eaddr a) {
    if (!record_shape(a) || def_ptr(a)->module == 0) return false;
    module_search s{def_ptr(a), def_ptr(a)->module, false};
    for_each_module(search_module, &s);
    if (s.found) return true;
    s.only = 0;
    for_each_module(search_module, &s);
    return s.found;
}

bool is_predicate_record(eaddr a, unsigned depth);

// A clause-local predicate: its record names its owner and its place in
// the owner's list of locals, and it belongs to the clause the owner is
// being given, whose locals hang on the placeholder at the end of the
// owner's clauses until the clause takes its place: the list holds it at
// that place. Locals of finished clauses go with their clauses, so no
// other code may name them.
bool is_local_predicate(eaddr a, unsigned depth) {
    if (!record_shape(a) || def_ptr(a)->module != 0) return false;
    eaddr owner_addr = def_ptr(a)->owner;
    uint32_t place = def_ptr(a)->library_target;
    if (place == 0 || !is_predicate_record(owner_addr, depth + 1)) return false;
    const definition* owner = def_ptr(owner_addr);
    if (owner->kind > KIND_FAST_INDEXED || owner->clause_info == 0) return false;
    const incore_info* in = incore_ptr(owner->clause_info);
    if (in->first_clause == 0 || !clause_is_placeholder(clause_ptr(in->last_clause))) return false;
    const eaddr* head = &clause_ptr(in->last_clause)->local_preds;
    uint32_t reached;
    return *head != 0 && space_addr(clause_local_at(head, place, &reached)) == a && reached == place;
}

bool is_predicate_record(eaddr a, unsigned depth) {
    if (depth > 16 || !record_shape(a)) return false;
    return def_ptr(a)->module ? is_named_predicate(a) : is_local_predicate(a, depth);
}

// The named predicate whose clause-local predicates d is one of, through
// the owners of locals of locals (d itself for a named predicate).
eaddr owner_of(eaddr d) {
    for (unsigned depth = 0; def_ptr(d)->module == 0 && depth <= 16; depth++) d = def_ptr(d)->owner;
    return d;
}

// Verified objects that name clause-local predicates, each with their
// owner (0 once the owner's clause-local predicates are freed), until they
// are installed. Redefining a predicate frees its clause-local predicates,
// so an object installed into another predicate must not name them.
struct local_note {
    eaddr object, owner;
};
local_note* local_notes;
uint32_t local_note_count, local_note_capacity;

local_note* find_note(eaddr object) {
    for (uint32_t i = 0; i < local_note_count; i++)
        if (local_notes[i].object == object) return &local_notes[i];
    return nullptr;
}

void drop_note(local_note* n) { *n = local_notes[--local_note_count]; }

// False, with nothing noted, when the space has no room for a new note.
bool note_local_owner(eaddr object, eaddr owner) {
    if (local_note* n = find_note(object)) {
        if (owner) n->owner = owner;
        else drop_note(n);
        return true;
    }
    if (!owner) return true;
    if (local_note_count == local_note_capacity) {
        uint32_t grown = local_note_capacity ? 2 * local_note_capacity : 16;
        void* p = block_try_realloc(local_notes, sizeof(local_note) * local_note_capacity, sizeof(local_note) * grown);
        if (!p) return false;
        local_notes = static_cast<local_note*>(p);
        local_note_capacity = grown;
    }
    local_notes[local_note_count++] = {object, owner};
    return true;
}

// --- Functions of the inline-operation table ----------------------------------

int inline_code_of(eaddr handle) {
    if (!inline_op_table || handle < inline_op_table || (handle - inline_op_table) % 8 != 0) return -1;
    unsigned code = (handle - inline_op_table) / 8;
    if (code >= INLINE_OP_COUNT || inline_op_handle(code) != handle) return -1;
    return int(code);
}

int arity_in(const inline_name* names, unsigned count, unsigned code) {
    for (unsigned i = 0; i < count; i++)
        if (inline_name_code(names[i]) == code) return int(inline_name_arity(names[i]));
    return -1;
}

bool fn_fits(uint8_t shape, eaddr handle) {
    int code = inline_code_of(handle);
    if (code < 0) return false;
    unsigned c = unsigned(code);
    bool predicate = (c >= INLINE_COMPARE_FIRST && c < INLINE_COMPARE_INT_FIRST) || c >= INLINE_PREDICATE_FIRST;
    switch (shape) {
    case FN_ARITH_INT: return c >= INLINE_INT_FORMS_FIRST && c < INLINE_COMPARE_FIRST;
    case FN_COMPARE_INT: return c >= INLINE_COMPARE_INT_FIRST && c < INLINE_PREDICATE_FIRST;
    case FN_ARITH2:
        if (c == INLINE_STD_DIV) return true;
        [[fallthrough]];
    case FN_ARITH0: case FN_ARITH1:
        return c <= INLINE_EVALUABLE_LAST &&
               arity_in(evaluable_names, EVALUABLE_NAME_COUNT, c) == int(shape - FN_ARITH0);
    case FN_TEST1: case FN_TEST2:
        return predicate &&
               arity_in(inline_predicate_names, INLINE_PREDICATE_NAME_COUNT, c) == int(shape - FN_TEST1 + 1);
    case FN_INLINE3: return predicate;
    default: return false;
    }
}

// --- The walk -------------------------------------------------------------------

// A label cell is a word of the code that holds a branch target; label
// operands name it, and the cells they name after the last instruction
// are data, which the walk steps over.
enum start_kind : unsigned char { NOT_A_START, INSTRUCTION, INSIDE_SEQUENCE, LABEL_CELL };

struct branch {
    uint32_t from, to;  // halfword indices
};

struct verifier {
    const uint16_t* code;
    uint32_t halves;
    eaddr code_addr;
    eaddr counters_start, counters_end;
    unsigned char* starts;  // what begins at each halfword
    int64_t* incoming;      // heap room that branches bring to a halfword, -1 for none
    branch* branches;
    uint32_t branch_count, branch_capacity;
    eaddr local_owner;  // owner of the clause-local predicates named, or 0
};

const char* add_branch(verifier* v, uint32_t from, int64_t to) {
    if (to < 0 || to >= int64_t(v->halves)) return "$qload: branch target outside the code";
    if (v->branch_count == v->branch_capacity) {
        uint32_t grown = v->branch_capacity ? 2 * v->branch_capacity : 16;
        void* p = block_try_realloc(v->branches, sizeof(branch) * v->branch_capacity, sizeof(branch) * grown);
        if (!p) return VERIFY_NO_ROOM;
        v->branches = static_cast<branch*>(p);
        v->branch_capacity = grown;
    }
    v->branches[v->branch_count++] = {from, uint32_t(to)};
    return nullptr;
}

// What one instruction at halfword i adds to the checks along the code.
struct step {
    uint32_t next;     // halfword after it
    uint32_t heap;     // words it pushes
    uint32_t cells;    // argument cells it fills
    uint32_t opens;    // cells of the structure or list it starts
    uint32_t budget;   // heap words a heap check makes free, else 0
};

#define NEED(n) do { if (p + (n) > v->halves) return "$qload: instruction runs past the end of the code"; } while (0)

const char* decode(verifier* v, uint32_t i, step* st, bool first) {
    unsigned word = v->code[i];
    if (word % 2 != 0 || word / 2 >= INSTRUCTION_COUNT) return "$qload: invalid instruction word";
    unsigned op = word / 2;
    const instruction_shape& sh = shapes[op];
    if (sh.flags & IF_REFUSED) return "$qload: instruction not allowed in loaded code";
    if ((sh.flags & IF_FIRST_ARG) && i != 0) return "$qload: first-argument instruction inside a clause";
    *st = step{0, sh.heap, sh.cells, 0, 0};
    uint32_t p = i + 1;
    for (const char* k = sh.operands; *k; k++) {
        switch (*k) {
        case 'p': case '_': case 'c':
            NEED(1);
            p += 1;
            break;
        case 'x':
            NEED(1);
            if (!valid_xreg(v->code[p])) return "$qload: X register out of range";
            p += 1;
            break;
        case 'y':
            NEED(1);
            if (!valid_yreg(v->code[p])) return "$qload: Y register out of range";
            p += 1;
            break;
        case 's':
            NEED(1);
            if (v->code[p] < 8 || v->code[p] % 4 != 0 || v->code[p] > MAX_FRAME_BYTES)
                return "$qload: environment size out of range";
            p += 1;
            break;
        case 'v':
            NEED(1);
            st->cells += v->code[p];
            st->heap += v->code[p];
            p += 1;
            break;
        case 'Y': case 'L': {
            NEED(1);
            unsigned n = v->code[p++];
            if (*k == 'L' && n > X_REGISTERS) return "$qload: load count out of range";
            NEED(n);
            for (unsigned j = 0; j < n; j++, p++) {
                unsigned y = v->code[p];
                bool unsafe = *k == 'L' && y % 4 == 3;
                if (!valid_yreg(unsafe ? y + 1 : y)) return "$qload: Y register out of range";
                if (unsafe) st->heap++;
            }
            break;
        }
        case 'k':
            NEED(2);
            if (!valid_constant(read32(v->code + p))) return "$qload: invalid constant";
            p += 2;
            break;
        case 'f':
            NEED(2);
            if (!valid_functor(read32(v->code + p))) return "$qload: invalid functor";
            if (sh.flags & IF_STARTS_STRUCT) st->opens = functor_arity(read32(v->code + p));
            p += 2;
            break;
        case 'd':
            NEED(2);
            if (!is_predicate_record(read32(v->code + p), 0)) return "$qload: invalid predicate reference";
            if (def_ptr(read32(v->code + p))->module == 0) {
                eaddr owner = owner_of(read32(v->code + p));
                if (v->local_owner && v->local_owner != owner)
                    return "$qload: clause-local predicates of two predicates";
                v->local_owner = owner;
            }
            p += 2;
            break;
        case 'F':
            NEED(2);
            if (!fn_fits(sh.fn, read32(v->code + p))) return "$qload: invalid inline operation";
            p += 2;
            break;
        case 'l': {
            NEED(2);
            eaddr label = read32(v->code + p);
            if (label < v->code_addr || label % 4 != 0 || label + 4 > v->code_addr + 2 * v->halves)
                return "$qload: label outside the code";
            eaddr target = cell_at(label);
            if (target < v->code_addr || (target - v->code_addr) % 2 != 0)
                return "$qload: branch target outside the code";
            if (first) {
                if (const char* m = add_branch(v, i, int64_t(target - v->code_addr) / 2)) return m;
                uint32_t cell = (label - v->code_addr) / 2;
                if (cell > i) v->starts[cell] = LABEL_CELL;
            }
            p += 2;
            break;
        }
        case 'i':
            NEED(2);
            p += 2;
            break;
        case 'w': {
            NEED(2);
            uint32_t words = read32(v->code + p);
            if (words > uint32_t(STACK_MAX_WORDS)) return "$qload: heap check too large";
            st->budget = words;
            p += 2;
            break;
        }
        case 'n': case 'N': {
            NEED(2);
            eaddr c = read32(v->code + p);
            uint32_t bytes = *k == 'N' ? 8 : 4;
            if (c < v->counters_start || c % 4 != 0 || c + bytes > v->counters_end)
                return "$qload: counter outside the object";
            p += 2;
            break;
        }
        case 'o':
            NEED(1);
            if (first) {
                if (const char* m = add_branch(v, i, int64_t(p) + int16_t(v->code[p]))) return m;
            }
            p += 1;
            break;
        case 'C': {
            NEED(3);
            const auto* r = reinterpret_cast<const heap_request*>(v->code + p);
            if (request_words(r) < 0 || request_words(r) > STACK_MAX_WORDS || request_live(r) > X_REGISTERS)
                return "$qload: heap request out of range";
            p += 3;
            break;
        }
        case 'b': {
            NEED(2);
            uint32_t header = read32(v->code + p);
            uint32_t bytes = box_bytes(header);
            bool ok = is_float_header(header) ||
                      (is_bignum_header(header) && is_box_header(header) && bytes >= 8 && (header & 3) == 0);
            if (!ok || bytes > MAX_BOX_BYTES) return "$qload: invalid number box";
            NEED(bytes / 2);
            st->heap += bytes / 4 + 1;
            p += bytes / 2;
            break;
        }
        }
    }
    st->next = p;
    return nullptr;
}

// One pass along the code. Heap room is followed as the words known to be
// free: the margin after a call, at least a heap check's words after it;
// where branches meet, the least of what each brings. A branch that goes
// back is seen by the next pass, so the walk runs until no pass lowers the
// room of a place it has passed.
const char* walk(verifier* v, bool first, bool* changed) {
    uint32_t pending = 0;  // argument cells the current unify sequence still has to fill
    int64_t room = MARGIN_WORDS;
    bool falls = true;
    uint32_t next_branch = 0;
    step st;
    for (uint32_t i = 0; i < v->halves; i = st.next) {
        if (v->starts[i] == LABEL_CELL) {
            if (falls || pending) return "$qload: code runs into a label cell";
            st.next = i + 2;
            continue;
        }
        if (first) v->starts[i] = pending ? INSIDE_SEQUENCE : INSTRUCTION;
        if (const char* m = decode(v, i, &st, first)) return m;
        const instruction_shape& sh = shapes[v->code[i] / 2];
        int64_t in = v->incoming[i];
        if (!falls) room = in >= 0 ? in : MARGIN_WORDS;
        else if (in >= 0 && in < room) room = in;
        if (sh.flags & IF_UNIFY) {
            if (st.cells > pending) return "$qload: unify instruction outside its structure";
            if ((sh.flags & IF_LAST_ARG) && st.cells != pending) return "$qload: structure argument count mismatch";
            pending -= st.cells;
        } else if (pending && !(sh.flags & IF_IN_SEQUENCE)) {
            return "$qload: structure argument count mismatch";
        }
        if (sh.flags & (IF_STARTS_STRUCT | IF_STARTS_LIST)) {
            pending = (sh.flags & IF_STARTS_LIST) ? 2 : st.opens;
            if (sh.then_cells > pending) return "$qload: structure argument count mismatch";
            pending -= sh.then_cells;
        }
        if (st.budget > room) room = st.budget;
        room -= st.heap;
        if (room < 0) return "$qload: heap use between checks too large";
        if (sh.flags & IF_REFRESH) room = MARGIN_WORDS;
        // The branches are in the order of their sources, as the first
        // pass met them. A target ahead takes the room in this pass; one
        // behind needs another.
        while (next_branch < v->branch_count && v->branches[next_branch].from < i) next_branch++;
        for (; next_branch < v->branch_count && v->branches[next_branch].from == i; next_branch++) {
            const branch& br = v->branches[next_branch];
            if (br.to >= v->halves) continue;
            int64_t& at = v->incoming[br.to];
            if (at < 0 || room < at) {
                at = room;
                if (br.to <= i) *changed = true;
            }
        }
        falls = !(sh.flags & IF_TERMINAL);
    }
    if (falls) return "$qload: code runs past its end";
    if (pending) return "$qload: structure argument count mismatch";
    return nullptr;
}

// Branches land on instruction starts outside unify sequences; one that
// goes back must pass a call, where events and the heap are checked.
const char* check_branches(verifier* v) {
    for (uint32_t b = 0; b < v->branch_count; b++) {
        const branch& br = v->branches[b];
        if (br.to >= v->halves || v->starts[br.to] != INSTRUCTION) return "$qload: branch target not on an instruction";
        if (br.to <= br.from) {
            bool calls = false;
            for (uint32_t i = br.to; i <= br.from && !calls; i++)
                if ((v->starts[i] == INSTRUCTION || v->starts[i] == INSIDE_SEQUENCE) &&
                    (shapes[v->code[i] / 2].flags & IF_REFRESH))
                    calls = true;
            if (!calls) return "$qload: loop without a call";
        }
    }
    return nullptr;
}

const char* check(verifier* v) {
    bool changed = false;
    if (const char* m = walk(v, true, &changed)) return m;
    if (const char* m = check_branches(v)) return m;
    for (unsigned pass = 0; changed && pass < 8; pass++) {
        changed = false;
        if (const char* m = walk(v, false, &changed)) return m;
    }
    return changed ? "$qload: heap use between checks too large" : nullptr;
}

}  // namespace

const char* const VERIFY_NO_ROOM = "no room to check the code";

const char* verify_code_object(eaddr object, uint32_t code_bytes) {
    uint32_t area = code_area_bytes(object);
    if (code_bytes > area || code_bytes % 2 != 0) return "$qload: code larger than its declared size";
    if (code_bytes == 0) return "$qload: empty code object";
    verifier v{};
    v.code = space_ptr<const uint16_t>(clause_code(object));
    v.halves = code_bytes / 2;
    v.code_addr = clause_code(object);
    v.counters_start = clause_ptr(object)->counters;
    v.counters_end = object + clause_size(clause_ptr(object));
    v.starts = static_cast<unsigned char*>(block_try_alloc(v.halves));
    v.incoming = v.starts ? static_cast<int64_t*>(block_try_alloc(8 * size_t(v.halves))) : nullptr;
    const char* message = VERIFY_NO_ROOM;
    if (v.incoming) {
        memset(v.starts, 0, v.halves);
        for (uint32_t i = 0; i < v.halves; i++) v.incoming[i] = -1;
        message = check(&v);
    }
    block_free(v.incoming, 8 * size_t(v.halves));
    block_free(v.starts, v.halves);
    if (v.branches) block_free(v.branches, sizeof(branch) * v.branch_capacity);
    if (!note_local_owner(object, message ? 0 : v.local_owner)) message = VERIFY_NO_ROOM;
    return message;
}

bool local_references_fit(eaddr object, const definition* pred) {
    local_note* n = find_note(object);
    if (!n) return true;
    bool fits = n->owner != 0 && n->owner == owner_of(space_addr(pred));
    drop_note(n);
    return fits;
}

void forget_local_owner(const definition* owner) {
    eaddr a = owner_of(space_addr(owner));
    for (uint32_t i = 0; i < local_note_count; i++)
        if (local_notes[i].owner == a) local_notes[i].owner = 0;
}
