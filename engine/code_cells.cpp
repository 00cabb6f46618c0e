// The shared end node, the return-point table and the undo continuation.
#include "engine/code_cells.h"

#include "engine/instructions.h"
#include "engine/memory.h"
#include "engine/records.h"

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
        table[2 * i] = uint16_t(8 + 4 * i);
        table[2 * i + 1] = RESUME_CALL_WORD;
    }
    // {frame size 8, execute, pred32}: the operand lands 4-byte aligned.
    auto* undo = static_cast<uint16_t*>(block_alloc(8));
    undo[0] = 8;
    undo[1] = instruction_word(OP_EXECUTE);
    undo[2] = 0;
    undo[3] = 0;
    proceed_table = space_addr(table);
    undo_continuation = space_addr(undo) + 2;
}

eaddr return_point(unsigned live) {
    if (!proceed_table) init_proceed_table();
    if (live >= RETURN_POINT_COUNT) live = RETURN_POINT_COUNT - 1;
    return proceed_table + 4 * live + 2;
}

void set_undo_continuation_target(eaddr fail_definition) {
    if (!proceed_table) init_proceed_table();
    cell_at(undo_continuation + 2) = fail_definition;
}
