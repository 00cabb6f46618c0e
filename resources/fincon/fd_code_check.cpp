// The code check: decode the code once to find where instructions start
// and check their immediates, then follow every path from the first word
// with the stack's shape, merging paths at their common instructions.
#include "fd_code_check.h"

#include <cstring>

namespace {

// These letters are compared directly with those in the instruction table's effect strings.
// TYPE_RETURN marks the stack place a case gives to its branches.
constexpr uint8_t TYPE_VALUE = 'V', TYPE_SET = 'S', TYPE_RETURN = 'R';

// An instruction occupies one word plus this count, which is how decode and step find the next
// one.
unsigned immediate_count(const fd_instruction& ins) {
    return (ins.imm[0] != IMM_NONE) + (ins.imm[1] != IMM_NONE);
}

bool is_domain_value(fd_word w) { return fd_is_small(w) || w == FD_INF || w == FD_SUP; }

// Holds the state of one check over storage the caller supplies: a slot for each code word and
// FD_STACK_DEPTH shape bytes for each slot. A slot joins the work list only on its first arrival,
// so loops in the code end and each reached instruction is stepped once.
struct checker {
    const fd_code_item* code;
    unsigned length;
    const fd_literal_info* literals;
    unsigned literal_count;
    unsigned arity;
    fd_check_slot* slots;
    uint8_t* shapes;
    // Head of the list of instructions still to step, linked through the slots' next fields; -1
    // when empty.
    int32_t work = -1;

    uint8_t* shape(unsigned pc) { return shapes + size_t(pc) * FD_STACK_DEPTH; }

    // Checks range and kind together, so a caller never reads a literal as something it is not.
    const fd_literal_info* literal(const fd_code_item& item, fd_literal_kind kind) {
        if (item.n < 0 || item.n >= literal_count || literals[item.n].kind != kind) return nullptr;
        return &literals[item.n];
    }

    // The type a pushed constant has, or 0 when it is none the machine
    // can compute with.
    uint8_t constant_type(const fd_code_item& item) {
        fd_word w;
        if (item.kind == ITEM_SET_LITERAL) return literal(item, LIT_SET) ? TYPE_SET : 0;
        if (item.kind == ITEM_TERM_LITERAL) {
            const fd_literal_info* lit = literal(item, LIT_CONSTANT);
            if (!lit) return 0;
            w = lit->word;
        } else if (item.kind == ITEM_ATOM) {
            w = item.word;
        } else {
            return 0;
        }
        if (is_domain_value(w)) return TYPE_VALUE;
        // The empty list is the empty set, so it counts as a set and not as a value.
        return w == FD_NIL ? TYPE_SET : 0;
    }

    // Returns nullptr for an acceptable operand, else the complaint.
    const char* immediate(fd_immediate kind, const fd_code_item& item) {
        bool number = item.kind == ITEM_INTEGER || item.kind == ITEM_ARGUMENT;
        switch (kind) {
        case IMM_NONE: return nullptr;
        case IMM_LOCAL:
            return number && item.n >= 0 && item.n < FD_LOCAL_SLOTS ? nullptr : "a local slot number out of range";
        case IMM_ARGUMENT:
        case IMM_VARIABLE:
            return number && item.n >= 0 && item.n < arity ? nullptr : "an argument number beyond the arity";
        case IMM_VALUE:
            return constant_type(item) == TYPE_VALUE ? nullptr : "a constant operand that is no domain value";
        case IMM_CONSTANT: return constant_type(item) ? nullptr : "a pushed constant that is neither value nor set";
        case IMM_FLAG: return number ? nullptr : "a flag that is no integer";
        case IMM_LABEL:
            // Only the range can be checked here, as later instruction starts are not yet known.
            // Whether the label meets one is tested by arrive.
            return item.kind == ITEM_LABEL && item.n >= 0 && item.n < length ? nullptr : "a label outside the code";
        case IMM_TABLE: return item.kind == ITEM_TABLE_LITERAL && literal(item, LIT_TABLE) ? nullptr : "no key table";
        }
        return "an unknown operand";
    }

    // Records the stack shape on the first arrival at pc and queues it. Later arrivals must bring
    // the same depth, types and context, so one step per instruction covers every path to it.
    const char* arrive(int64_t pc, const uint8_t* stack, int depth, int32_t context) {
        if (pc < 0 || pc >= length || !slots[pc].start) return "a path that leaves the code or enters an instruction";
        fd_check_slot& s = slots[pc];
        if (s.depth < 0) {
            s.depth = depth;
            s.context = context;
            memcpy(shape(unsigned(pc)), stack, size_t(depth));
            s.next = work;
            work = int32_t(pc);
            return nullptr;
        }
        if (s.depth != depth || s.context != context || memcmp(shape(unsigned(pc)), stack, size_t(depth)) != 0)
            return "two paths that meet with different stacks";
        return nullptr;
    }

    const char* decode() {
        if (length == 0) return "no code";
        // Depth -1 means that no path has reached the word yet.
        for (unsigned pc = 0; pc < length; pc++) slots[pc] = {-1, -1, -1, false};
        for (unsigned i = 0; i < literal_count; i++)
            if (literals[i].kind == LIT_BAD) return "a literal that is neither constant, set nor key table";
        unsigned pc = 0;
        while (pc < length) {
            const fd_code_item& op = code[pc];
            if (op.kind != ITEM_INTEGER || op.n < 0 || op.n >= OP_COUNT) return "a word that is no opcode";
            const fd_instruction& ins = fd_instructions[op.n];
            unsigned count = immediate_count(ins);
            // The last operand sits at pc + count. With length 5, an instruction at 3 with two
            // operands would need word 5 and is refused.
            if (pc + count >= length) return "an instruction cut short by the end of the code";
            if (ins.fixed >= 0 && unsigned(ins.fixed) >= arity) return "an argument number beyond the arity";
            slots[pc].start = true;
            for (unsigned i = 0; i < count; i++)
                if (const char* e = immediate(ins.imm[i], code[pc + 1 + i])) return e;
            pc += 1 + count;
        }
        return nullptr;
    }

    // Applies one instruction to a copy of its recorded stack and passes the result to each
    // successor. It relies on decode having checked the operands.
    const char* step(unsigned pc) {
        uint8_t stack[FD_STACK_DEPTH + 4];
        int depth = slots[pc].depth;
        int32_t context = slots[pc].context;
        memcpy(stack, shape(pc), size_t(depth));
        const fd_instruction& ins = fd_instructions[code[pc].n];
        const fd_code_item* imm = code + pc + 1;
        unsigned next = pc + 1 + immediate_count(ins);

        if (ins.flow == FLOW_UNION) {
            if (depth < 1 || stack[depth - 1] != TYPE_SET) return "a union over something that is no set";
            int64_t after = imm[0].n;
            // The label must come right after a union-next instruction, which takes three words.
            // If that stands at 10, the label is 13 and word 12 holds the label of the loop body,
            // entered below with one more set on the stack.
            if (after < 3 || !slots[after - 3].start || code[after - 3].n != OP_UNION_NEXT)
                return "a union whose label does not follow its next step";
            if (const char* e = arrive(after, stack, depth, context)) return e;
            if (depth + 1 > int(FD_STACK_DEPTH)) return "a value stack deeper than its registers";
            stack[depth] = TYPE_SET;
            return arrive(code[after - 1].n, stack, depth + 1, context);
        }

        // An effect lists the types popped, then '>', then those pushed, with the stack top
        // rightmost. "VV>S" would take two values and leave a set.
        const char* effect = ins.effect;
        const char* arrow = strchr(effect, '>');
        int pops = int(arrow - effect);
        if (depth < pops) return "an instruction that takes more values than the stack holds";
        for (int i = 0; i < pops; i++)
            if (stack[depth - pops + i] != uint8_t(effect[i])) return "an operand of the wrong kind on the stack";
        depth -= pops;
        for (const char* p = arrow + 1; *p; p++) {
            if (depth >= int(FD_STACK_DEPTH)) return "a value stack deeper than its registers";
            // '?' stands for the type of the instruction's own constant, which decode has found to
            // be a value or a set.
            stack[depth++] = *p == '?' ? constant_type(imm[0]) : uint8_t(*p);
        }

        switch (ins.flow) {
        case FLOW_NEXT: return arrive(next, stack, depth, context);
        case FLOW_STOP: return nullptr;
        case FLOW_BRANCH:
            if (const char* e = arrive(next, stack, depth, context)) return e;
            if (depth >= int(FD_STACK_DEPTH)) return "a value stack deeper than its registers";
            // Changing the stack here does not disturb the fall-through path, since arrive has
            // already copied or compared it.
            stack[depth] = TYPE_SET;
            return arrive(imm[0].n, stack, depth + 1, context);
        case FLOW_UNION_NEXT:
            // Falling through drops the top entry, while the jump back to the body keeps it.
            if (const char* e = arrive(next, stack, depth - 1, context)) return e;
            return arrive(imm[1].n, stack, depth, context);
        case FLOW_CASE: {
            int64_t d = imm[1].n;
            // The default label is visited first, because a return later reads the outer context
            // from its slot. Branches then run with the label as their context and TYPE_RETURN on
            // top.
            if (const char* e = arrive(d, stack, depth, context)) return e;
            stack[depth - 1] = TYPE_RETURN;
            const fd_literal_info& table = literals[imm[0].n];
            for (unsigned i = 0; i < table.target_count; i++)
                if (const char* e = arrive(table.targets[i], stack, depth, int32_t(d))) return e;
            return nullptr;
        }
        case FLOW_RETURN:
            if (context < 0) return "a return outside a case";
            // Control resumes at the case's default label, so the stack must match the shape
            // recorded there.
            return arrive(context, stack, depth, slots[context].context);
        case FLOW_UNION: break;
        }
        return nullptr;
    }
};

}  // namespace

// Returns nullptr when the code is accepted, else a message. Decoding comes first because arrive
// depends on the start marks. Instructions that no path reaches have only their operands checked.
const char* fd_check_code(const fd_code_item* code, unsigned length, const fd_literal_info* literals,
                          unsigned literal_count, unsigned arity, fd_check_slot* slots, uint8_t* shapes) {
    checker c{code, length, literals, literal_count, arity, slots, shapes};
    if (const char* e = c.decode()) return e;
    uint8_t empty[1] = {0};
    if (const char* e = c.arrive(0, empty, 0, -1)) return e;
    while (c.work >= 0) {
        unsigned pc = unsigned(c.work);
        // The slot is unlinked before the step, which may push new work on the same list.
        c.work = slots[pc].next;
        if (const char* e = c.step(pc)) return e;
    }
    return nullptr;
}
