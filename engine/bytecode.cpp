// Code objects, and $make_bytecode_object/4, with which the compiler running
// in the engine writes an item list into one.
#include "engine/bytecode.h"

#include <cstring>

#include "engine/inline_ops.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/clause_index.h"
#include "engine/code_cells.h"
#include "engine/code_verifier.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/modules.h"
#include "engine/predicates.h"
#include "engine/counter_areas.h"
#include "engine/dynamic_database.h"
#include "engine/quickload.h"
#include "engine/unify.h"

namespace {

// Sizes outside 0..the maxima give 0 before anything is allocated and with no error noted; a
// failed allocation notes ERR_NO_MEMORY first. The signed range check must come before the casts
// to unsigned, which would turn a negative size into a huge one.
eaddr new_code_object(int32_t code_bytes, int32_t counters, bool fallible) {
    if (code_bytes < 0 || code_bytes > CODE_OBJECT_MAX_BYTES || counters < 0 ||
        counters > CODE_OBJECT_MAX_COUNTERS)
        return 0;
    uint32_t bytes = code_object_bytes(uint32_t(code_bytes), uint32_t(counters));
    auto* c = static_cast<clause_object*>(fallible ? block_try_alloc(bytes) : block_alloc(bytes));
    if (!c) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    memset(c, 0, bytes);
    // The shared backtrack code is looked up on first need, so this has to run before the next
    // line stores it as the else continuation.
    if (!shared_backtrack_code) find_fail_node();
    c->else_continuation = shared_backtrack_code;
    // The two maxima keep the block below 2^25 bytes, so the shift by 7 still fits in 32 bits.
    c->size_flags = bytes << 7;
    c->counters = space_addr(c) + bytes - 4 * uint32_t(counters);
    if (counters > 0) register_counter_area(c->counters, uint32_t(counters));
    return space_addr(c);
}

}  // namespace

eaddr make_code_object(int32_t code_bytes, int32_t counters) { return new_code_object(code_bytes, counters, false); }

eaddr try_make_code_object(int32_t code_bytes, int32_t counters) { return new_code_object(code_bytes, counters, true); }

// The size comes from the block's layout, so it includes rounding and exceeds the size asked for.
// With 10 code bytes and 2 counters the block has (10 + 8 + 25) & ~3 = 40 bytes, the counters
// start at 32, and 32 - 20 leaves 12 bytes of code area.
uint32_t code_area_bytes(eaddr object) {
    return clause_ptr(object)->counters - clause_code(object);
}

namespace {

// Output position in one code object. pos is an offset from code and stays at or below cap;
// next_counter and counters_left move together, one counter word at a time.
struct item_writer {
    eaddr code;
    uint32_t pos;
    uint32_t cap;
    eaddr next_counter;
    uint32_t counters_left;
};

bool put_bytes(item_writer* iw, const void* bytes, uint32_t n) {
    // Because pos never passes cap, the subtraction cannot wrap. An item that does not fit leaves
    // the area and pos untouched.
    if (iw->cap - iw->pos < n) return false;
    memcpy(space_ptr<unsigned char>(iw->code + iw->pos), bytes, n);
    iw->pos += n;
    return true;
}

bool put_half(item_writer* iw, uint32_t v) {
    // Keeps the low 16 bits without a range check, so -1 is written as 0xffff.
    uint16_t h = uint16_t(v);
    return put_bytes(iw, &h, 2);
}

bool put_word(item_writer* iw, uint32_t v) {
    // Low half first: 0x00012345 goes out as 0x2345, 0x0001. Copying bytes lets a word start at a
    // position that is not a multiple of four.
    uint16_t h[2] = {uint16_t(v), uint16_t(v >> 16)};
    return put_bytes(iw, h, 4);
}

inline bool small_in(term t, int32_t lo, int32_t hi) {
    return is_small(t) && small_value(t) >= lo && small_value(t) <= hi;
}

// An operand that is not Name/Arity writes nothing and still counts as success.
bool put_functor(item_writer* iw, term spec) {
    if (!is_struct(spec) || struct_functor(spec) != functor_word(atom_const(A_SLASH), 2)) return true;
    term name = deref(struct_arg(spec, 1));
    term arity = deref(struct_arg(spec, 2));
    if (!is_atom(name) || !is_small(arity)) return true;
    // A larger arity would run into the tag bits of the word.
    if (!small_in(arity, 0, 255)) return false;
    return put_word(iw, functor_word(name, unsigned(small_value(arity))));
}

bool put_large(item_writer* iw, term t) {
    if (is_small(t)) {
        // A small integer is given the same boxed form as a larger one, header then value, 8 bytes
        // in all.
        uint32_t box[2] = {INTEGER_BOX_HEADER, uint32_t(small_value(t))};
        return put_bytes(iw, box, 8);
    }
    if (!is_struct(t) || !is_box_header(struct_functor(t))) return false;
    return put_bytes(iw, space_ptr(compound_addr(t)), box_bytes(struct_functor(t)));
}

bool put_long(item_writer* iw, term t) {
    if (is_small(t)) return put_word(iw, uint32_t(small_value(t)));
    if (is_struct(t) && struct_functor(t) == INTEGER_BOX_HEADER)
        return put_word(iw, cell_at(compound_addr(t) + 4));
    return false;
}

bool put_compound_item(item_writer* iw, term item) {
    term f = struct_functor(item);
    if (!is_functor(f)) return false;
    term arg = deref(struct_arg(item, 1));
    if (f == functor_word(atom_const(A_LARGE), 2)) return put_large(iw, arg);
    if (functor_arity(f) != 1) return false;
    switch (atom_index(functor_name(f))) {
    case A_O:
        // Accepts any small integer and keeps 15 bits before doubling: -3 becomes 2 * 0x7ffd =
        // 0xfffa, which is -6 in 16 bits.
        return is_small(arg) && put_half(iw, 2 * (uint32_t(small_value(arg)) & 0x7fff));
    case A_X:
        return small_in(arg, 0, 255) && put_half(iw, 192 + 4 * uint32_t(small_value(arg)));
    case A_Y:
        // The bound keeps the operand within 16 bits: the largest index is 16381, giving 8 + 65524
        // = 65532. The unsafe form of the same variable is one less, so the two never coincide.
        return small_in(arg, 0, (0xffff - 8) / 4) && put_half(iw, 8 + 4 * uint32_t(small_value(arg)));
    case A_Y_UNSAFE:
        return small_in(arg, 0, (0xffff - 8) / 4) && put_half(iw, 7 + 4 * uint32_t(small_value(arg)));
    case A_FUNCTOR:
        return put_functor(iw, arg);
    case A_TAGGED:
        return put_word(iw, arg);
    case A_EMUL_ENTRY: {
        // The word written is the address of the definition, found from the type-in module, not an
        // address of code.
        definition* def = resolve_callee_spec(arg, typein_module);
        return def && put_word(iw, space_addr(def));
    }
    case A_BUILTIN:
    {
        eaddr entry = small_in(arg, 0, INLINE_OP_COUNT - 1) ? inline_op_handle(unsigned(small_value(arg))) : 0;
        return entry && put_word(iw, entry);
    }
    case A_LONG:
        return put_long(iw, arg);
    default:
        // label(N): the address of byte N of this code (a label operand,
        // or the branch target that a label cell holds).
        static const term label = intern_atom("label");
        // The bound is the whole code area rather than the bytes written so far, so a label may
        // point forward.
        if (functor_name(f) == label)
            return small_in(arg, 0, int32_t(iw->cap) - 1) && put_word(iw, iw->code + uint32_t(small_value(arg)));
        return false;
    }
}

// Ends the engine instead of failing, both for more counter items than were declared and for
// fewer.
[[noreturn]] void counter_mismatch() {
    fatal_error("$make_bytecode_object: counter counts don't match");
}

bool put_item(item_writer* iw, term item) {
    if (is_unbound_ref(item)) return true;
    if (is_small(item)) return put_half(iw, uint32_t(small_value(item)));
    if (item == atom_const(A_COUNTER)) {
        if (!iw->counters_left) counter_mismatch();
        iw->counters_left--;
        // Counter items take the counter words in list order, the first one getting the lowest
        // address.
        bool ok = put_word(iw, iw->next_counter);
        iw->next_counter += 4;
        return ok;
    }
    if (is_struct(item)) return put_compound_item(iw, item);
    return false;
}

}  // namespace

eaddr code_object_of_items(int32_t size, int32_t counters, term item_list) {
    eaddr obj = try_make_code_object(size, counters);
    if (!obj) return 0;
    item_writer iw{clause_code(obj), 0, code_area_bytes(obj), clause_ptr(obj)->counters, uint32_t(counters)};

    // Brent's cycle test: a cyclic item list fails instead of looping. An
    // object that is not made whole goes (an item naming a predicate that
    // the space has no room for, among others).
    bool whole = true;
    term items = deref(item_list);
    term mark = items;
    uint32_t power = 1, steps = 0;
    while (whole && is_list(items)) {
        if (!put_item(&iw, deref(list_head(items)))) whole = false;
        items = deref(list_tail(items));
        // Compared before the mark moves, since a mark just set to items would match at once. The
        // mark moves after 1, 3, 7, 15... items.
        if (items == mark) whole = false;
        if (++steps == power) {
            mark = items;
            power *= 2;
            steps = 0;
        }
    }
    // A partial list, or one ending in anything but [], fails here.
    if (items != ATOM_NIL) whole = false;
    // Checked only for a whole list, as an item that failed may leave later counters untaken
    // without a miscount.
    if (whole && iw.counters_left) counter_mismatch();
    if (whole && verify_loaded_code) {
        // Only the bytes written are verified, not the rounding after them. The no-room result is
        // recognised by its pointer, not by its text.
        const char* message = verify_code_object(obj, iw.pos);
        if (message == VERIFY_NO_ROOM) give_up_with_error(ERR_NO_MEMORY);
        if (message) whole = false;
    }
    // The object is noted only once it is whole, and a failure to note it frees it as well.
    if (!whole || !note_code_object(obj)) {
        free_clause(obj);
        return 0;
    }
    return obj;
}

int bip_make_bytecode_object(worker* w) {
    term size = deref(w->x[0]);
    term counters = deref(w->x[1]);
    if (!is_small(size) || !is_small(counters)) return 0;
    eaddr obj = code_object_of_items(small_value(size), small_value(counters), w->x[2]);
    return obj && unify_terms(w->x[3], address_word(obj));
}
