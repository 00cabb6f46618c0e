// The shared end node, the return-point table and the undo continuation.
#include "engine/code_cells.h"

#include <cstring>

#include "engine/emulator.h"
#include "engine/instructions.h"
#include "engine/block_alloc.h"
#include "engine/records.h"
#include "engine/startup.h"

// Builds the small pieces of engine code that exist outside any clause and keeps their addresses
// in globals. A global of 0 means its cell is not made yet, so the makers test it and can be
// called repeatedly, in whatever order they are first needed. init_special_code makes the end node
// and the return-point table first, then the cells that new_code_cell lays out, and patches in
// predicates as they become registered.
eaddr shared_end_node = 0;
eaddr shared_backtrack_code = 0;
eaddr proceed_table = 0;
eaddr undo_continuation = 0;

namespace {
inline uint16_t* halfwords(eaddr a) { return space_ptr<uint16_t>(a); }
}

eaddr find_fail_node() {
    if (shared_end_node) return shared_end_node;
    // The node and its one-instruction code share one small cell.
    static_assert(sizeof(try_node) + 4 <= SMALL_CELL_BYTES, "end node fits a cell");
    auto* node = static_cast<try_node*>(block_alloc(sizeof(try_node) + 4));
    // The code starts right behind the node, and both entries point at it, so node and code live
    // and die together.
    eaddr code = space_addr(node) + eaddr(sizeof(try_node));
    halfwords(code)[0] = instruction_word(OP_BACKTRACK);
    halfwords(code)[1] = 0;
    node->next = 0;
    node->full_entry = code;
    node->read_entry = code;
    node->frame_size = int16_t(sizeof(choicepoint));
    node->ordinal = 0;
    shared_backtrack_code = code;
    shared_end_node = space_addr(node);
    return shared_end_node;
}

void init_proceed_table() {
    if (proceed_table) return;
    auto* table = static_cast<uint16_t*>(block_alloc(4 * RETURN_POINT_COUNT));
    for (unsigned i = 0; i < RETURN_POINT_COUNT; i++) {
        // The frame size sits in the halfword just before the resume word. For i = 3 the pair is
        // {20, resume_call} at byte 12.
        table[2 * i] = uint16_t(8 + 4 * i);
        table[2 * i + 1] = RESUME_CALL_WORD;
    }
    // {frame size 8, execute, pred32}: the operand lands 4-byte aligned.
    auto* undo = static_cast<uint16_t*>(block_alloc(8));
    undo[0] = 8;
    undo[1] = instruction_word(OP_EXECUTE);
    // A zero operand marks the target as unset; init_special_code tests for it.
    undo[2] = 0;
    undo[3] = 0;
    proceed_table = space_addr(table);
    // Points past the frame size to the execute word at byte 2, which leaves the operand at byte
    // 4.
    undo_continuation = space_addr(undo) + 2;
}

eaddr return_point(unsigned live) {
    if (!proceed_table) init_proceed_table();
    // Larger counts share the last pair: 300 becomes 255, whose frame size is 1028.
    if (live >= RETURN_POINT_COUNT) live = RETURN_POINT_COUNT - 1;
    return proceed_table + 4 * live + 2;
}

void set_undo_continuation_target(eaddr fail_definition) {
    if (!proceed_table) init_proceed_table();
    cell_at(undo_continuation + 2) = fail_definition;
}

eaddr dynamic_retry_cell = 0;
eaddr cerror_call_cell = 0;
eaddr raise_exception_call_cell = 0;

namespace {

void put32(uint16_t* code, uint32_t v) {
    code[0] = uint16_t(v);
    code[1] = uint16_t(v >> 16);
}

// Try node, then its code: the code's 32-bit operand lands 4-byte aligned.
try_node* new_code_cell(eaddr next_self, int16_t frame_size) {
    // next_self is only a flag: nonzero links the node to itself, 0 ends the chain. The clearing
    // also zeroes the padding halfword and operand that callers leave unwritten.
    auto* node = static_cast<try_node*>(block_alloc(CODE_CELL_BYTES));
    memset(node, 0, CODE_CELL_BYTES);
    eaddr code = space_addr(node) + eaddr(sizeof(try_node));
    node->next = next_self ? space_addr(node) : 0;
    node->full_entry = code;
    node->read_entry = code;
    node->frame_size = frame_size;
    return node;
}

inline uint16_t* cell_code(try_node* node) { return space_ptr<uint16_t>(node->full_entry); }

}  // namespace

eaddr make_retry_code(eaddr fn, unsigned n) {
    // With n = 3 the frame takes the choicepoint plus 12 bytes of saved arguments.
    try_node* node = new_code_cell(1, int16_t(sizeof(choicepoint) + 4 * n));
    uint16_t* code = cell_code(node);
    code[0] = instruction_word(OP_C_RETRY_PAD);
    put32(code + 2, fn);
    return space_addr(node);
}

eaddr make_call_code(eaddr def) {
    // def must already be a valid record, since its arity is read here to size the frame.
    try_node* node = new_code_cell(0, int16_t(sizeof(choicepoint) + 4 * def_ptr(def)->arity));
    uint16_t* code = cell_code(node);
    code[0] = instruction_word(OP_EXECUTE_PAD);
    put32(code + 2, def);
    return space_addr(node);
}

void set_initial_query_target(eaddr def) {
    if (!initial_query_code) init_special_code();
    put32(space_ptr<uint16_t>(initial_query_code) + 2, def);
}

void init_special_code() {
    find_fail_node();
    init_proceed_table();
    if (!query_cell) {
        // Borrows the retry layout, then cuts the self link and replaces the instruction, so this
        // node has no further alternative.
        eaddr cell = make_retry_code(0, 3);
        try_node* node = space_ptr<try_node>(cell);
        node->next = 0;
        uint16_t* code = cell_code(node);
        code[0] = instruction_word(OP_EXIT_EMULATOR);
        code[1] = 0;
        code[2] = code[3] = 0;
        query_cell = cell;
    }
    if (!initial_query_code) {
        // call with no permanent variables, the frame size 8, exit_emulator 1.
        auto* code = static_cast<uint16_t*>(block_alloc(16));
        memset(code, 0, 16);
        code[0] = instruction_word(OP_CALL);
        code[1] = 0;
        code[4] = 8;
        code[5] = instruction_word(OP_EXIT_EMULATOR);
        code[6] = 1;
        initial_query_code = space_addr(code);
        // Byte 10 is halfword 5, the exit_emulator word, with frame size 8 in the halfword before
        // it, as in the return points.
        initial_query_continuation = initial_query_code + 10;
        if (special_pred_count > SP_NODEBUG_CALL_2)
            put32(code + 2, special_preds[SP_NODEBUG_CALL_2]);
    }
    if (!dynamic_retry_cell) {
        // Keeps the self link, so the node stays its own next alternative; only the instruction
        // word changes.
        dynamic_retry_cell = make_retry_code(0, 6);
        uint16_t* code = cell_code(space_ptr<try_node>(dynamic_retry_cell));
        code[0] = instruction_word(OP_RETRY_INSTANCE);
        code[1] = 0;
    }
    // The count is tested before the table is indexed. While the predicate is unregistered the
    // cell stays 0, and a later run makes it.
    if (!cerror_call_cell && special_pred_count > SP_CERROR_3 && special_preds[SP_CERROR_3])
        cerror_call_cell = make_call_code(special_preds[SP_CERROR_3]);
    if (!raise_exception_call_cell && special_pred_count > SP_RAISE_EXCEPTION_1 &&
        special_preds[SP_RAISE_EXCEPTION_1])
        raise_exception_call_cell = make_call_code(special_preds[SP_RAISE_EXCEPTION_1]);
    // Fills the operand only while it is still 0, so a target set earlier is kept. The read relies
    // on init_proceed_table having run above.
    if (special_pred_count > SP_FAIL_0 && special_preds[SP_FAIL_0] &&
        cell_at(undo_continuation + 2) == 0)
        set_undo_continuation_target(special_preds[SP_FAIL_0]);
    init_emulator_hooks();
}
