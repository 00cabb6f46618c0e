// $instruction_table/1 and $code_items/4: code_items/4 of
// boot/compiler/items.pl done natively, for the clauses consult compiles.
#include "builtins/code_items.h"
#include "builtins/compiler_walks.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/bytecode.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

// Kinds beyond the operand codes of put_operand: a number box, which this
// file writes itself, and [none] (the arguments are no operands).
constexpr int K_BOX = 100;
constexpr int K_UNKNOWN = -1;

constexpr unsigned MAX_OPERANDS = 8;
constexpr unsigned TABLE_SLOTS = 1024;  // a power of two, well above the instructions

// One instruction: the atom or functor word of its term, its number and
// its operands' kinds; an instruction with a kind that neither file
// writes is kept, unusable, so that its clauses take the Prolog path. A
// row with an argument word is that of one instruction of one small
// integer argument, whose number ins_op/3 gives only for the instance.
struct instruction_row {
    term key;
    term arg;  // 0 for the row of every instruction of the functor
    uint16_t op;
    uint8_t count;
    bool no_operands;  // kinds [none]: the arguments are not operands
    bool usable;
    int8_t kinds[MAX_OPERANDS];
};

instruction_row table[TABLE_SLOTS];
unsigned table_rows = 0;
// The number of the backtrack instruction, which pads a label cell to a
// word boundary; -1 when the table has none.
int32_t pad_op = -1;

unsigned slot_of(term key, term arg) {
    unsigned i = ((key ^ (arg * 40503u)) * 2654435761u) >> 22;
    while (table[i].key != 0 && (table[i].key != key || table[i].arg != arg)) i = (i + 1) & (TABLE_SLOTS - 1);
    return i;
}

// The row for instruction ins of key key, or null.
const instruction_row* row_of(term key, term ins) {
    const instruction_row* row = &table[slot_of(key, 0)];
    if (row->key == key) return row;
    if (!is_struct(ins) || functor_arity(key) != 1) return nullptr;
    term arg = deref(struct_arg(ins, 1));
    if (!is_small(arg)) return nullptr;
    row = &table[slot_of(key, arg)];
    return row->key == key ? row : nullptr;
}

// The key of an instruction term: its atom, or the functor word of a
// compound that is no number box; 0 for anything else.
term instruction_key(term t) {
    if (is_atom(t)) return t;
    if (is_struct(t) && !is_box_header(struct_functor(t))) return struct_functor(t);
    return 0;
}

// large(N, _), the second argument a new variable: the box of a float or
// a small integer (a bignum's digits are counted by the Prolog path).
bool put_large(operand_writer* o, term n) {
    static const term large = functor_word(atom_const(A_LARGE), 2);
    if (is_small(n)) o->bytes += 8;
    else if (is_struct(n) && is_float_header(struct_functor(n))) o->bytes += 12;
    else return false;
    if (o->h) {
        eaddr s = o->h;
        o->h += 12;
        cell_at(s) = large;
        cell_at(s + 4) = n;
        cell_at(s + 8) = global_ref(s + 8);
        put_item(o, make_struct(s));
    } else {
        put_item(o, 0);
    }
    o->words += 3;
    return true;
}

term f_o() { return functor_word(atom_const(A_O), 1); }

// The marks of branching code, as ins_mark/5 places them: '$label'(B)
// binds B to its offset, '$label_cell'(Off, T) is the word at the aligned
// offset Off that holds the address of T, after a backtrack instruction
// when the word would not be aligned. They are bound where they are met,
// counted or written: a label item written before its mark holds the
// variable, which has its offset by the time the items are read. False
// for no mark.
bool put_mark(operand_writer* o, term ins, bool* ok) {
    static const term label_mark = functor_word(intern_atom("$label"), 1);
    static const term cell_mark = functor_word(intern_atom("$label_cell"), 2);
    static const term label = functor_word(intern_atom("label"), 1);
    if (!is_struct(ins)) return false;
    term f = struct_functor(ins);
    if (f == label_mark) {
        *ok = unify_terms(struct_arg(ins, 1), make_small(int32_t(o->bytes)));
        return true;
    }
    if (f != cell_mark) return false;
    *ok = false;
    if (o->bytes % 4 != 0) {
        if (pad_op < 0) return true;
        put_unary(o, f_o(), make_small(pad_op));
        o->bytes += 2;
    }
    if (!unify_terms(struct_arg(ins, 1), make_small(int32_t(o->bytes)))) return true;
    put_unary(o, label, deref(struct_arg(ins, 2)));
    o->bytes += 4;
    *ok = true;
    return true;
}

// The items of the instruction list code, counted or written; false where
// code_items/4 would fail, or where the Prolog path is left to decide.
bool put_code(operand_writer* o, term code) {
    uint64_t steps = 0;
    for (code = deref(code); is_list(code); code = deref(list_tail(code))) {
        if (++steps > (1u << 24)) return false;
        term ins = deref(list_head(code));
        bool ok;
        if (put_mark(o, ins, &ok)) {
            if (!ok) return false;
            continue;
        }
        term key = instruction_key(ins);
        if (key == 0) return false;
        const instruction_row* row = row_of(key, ins);
        if (!row || !row->usable) return false;
        put_unary(o, f_o(), make_small(row->op));
        o->bytes += 2;
        if (row->no_operands) continue;
        unsigned arity = is_atom(ins) ? 0 : functor_arity(struct_functor(ins));
        if (arity != row->count) return false;
        for (unsigned i = 0; i < arity; i++) {
            term v = deref(struct_arg(ins, i + 1));
            if (!(row->kinds[i] == K_BOX ? put_large(o, v) : put_operand(o, row->kinds[i], v))) return false;
        }
    }
    return code == ATOM_NIL;
}

// A proper list of at most 255 elements: its length.
bool short_list(term l, uint32_t* n) {
    *n = 0;
    for (l = deref(l); is_list(l); l = deref(list_tail(l)))
        if (++*n > 0xff) return false;
    return l == ATOM_NIL;
}

int kind_of(term t);

// A row from ins_op/3's answer for an instruction: Op a small integer,
// Kinds a list of n kinds.
void fill_row(instruction_row* row, term key, term arg, term op, term kinds, uint32_t n) {
    static const term none = intern_atom("none");
    if (row->key == 0) table_rows++;
    *row = instruction_row{key, arg, uint16_t(small_value(op)), 0, false, n <= MAX_OPERANDS, {}};
    for (term k = deref(kinds); is_list(k) && row->usable; k = deref(list_tail(k))) {
        term name = deref(list_head(k));
        int kind = kind_of(name);
        if (name == none) row->no_operands = true;
        else if (kind == K_UNKNOWN) row->usable = false;
        else row->kinds[row->count++] = int8_t(kind);
    }
    if (row->no_operands && row->count != 0) row->usable = false;
}

int kind_of(term t) {
    static const term box = intern_atom("box");
    if (t == box) return K_BOX;
    return is_atom(t) ? operand_code_of(t) : K_UNKNOWN;
}

// The items of the instruction list in x0, counted (count) and built
// (build) in room made for them above the heap top, which build.h ends;
// false, building nothing, where $code_items/4 fails. Room for arity
// registers is kept live.
bool code_items_of(worker* w, unsigned arity, operand_writer* count, operand_writer* build) {
    if (table_rows == 0) return false;
    *count = {0, 0, 0, 0, ATOM_NIL, 0};
    if (!put_code(count, w->x[0])) return false;
    uint64_t need = count->words + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 8 || count->bytes > (1u << 24) ||
        (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), arity)))
        return false;
    *build = {w->h, 0, 0, 0, ATOM_NIL, 0};
    put_code(build, w->x[0]);
    return true;
}

// The most heap words the items of the instruction list l can take: an
// instruction's number and a mark's two items take 8 at the most, an
// argument 8 (a number box 5), or 4 an element and 8 more when it is a
// list (a slot or load list). False for a list that is not proper or too
// long, which the counting pass is left to decide.
bool items_words_bound(term l, uint64_t* words) {
    uint64_t n = 0, steps = 0;
    for (l = deref(l); is_list(l); l = deref(list_tail(l))) {
        if (++steps > (1u << 20)) return false;
        term ins = deref(list_head(l));
        n += 8;
        if (!is_struct(ins)) continue;
        for (unsigned i = 1, arity = functor_arity(struct_functor(ins)); i <= arity; i++) {
            uint64_t elements = 0;
            term a = deref(struct_arg(ins, i));
            for (; is_list(a); a = deref(list_tail(a)))
                if (++elements > 65536) return false;
            n += 8 + 4 * elements;
        }
    }
    *words = n;
    return l == ATOM_NIL;
}

}  // namespace

// $instruction_table(+Rows): Rows is a list of ins(Instruction, Op, Kinds)
// as ins_op/3 gives them; it replaces the table that $code_items/4 uses.
// Fails, leaving no table, on a malformed row.
int bip_instruction_table(worker* w) {
    std::memset(table, 0, sizeof table);
    table_rows = 0;
    pad_op = -1;
    static const term ins = functor_word(intern_atom("ins"), 3);
    term l = deref(w->x[0]);
    bool ok = true;
    for (; ok && is_list(l); l = deref(list_tail(l))) {
        term r = deref(list_head(l));
        if (!is_struct(r) || struct_functor(r) != ins || table_rows >= TABLE_SLOTS / 2) {
            ok = false;
            break;
        }
        term key = instruction_key(deref(struct_arg(r, 1)));
        term op = deref(struct_arg(r, 2));
        uint32_t n;
        if (key == 0 || !is_small(op) || small_value(op) < 0 || small_value(op) > 0x7fff ||
            !short_list(struct_arg(r, 3), &n)) {
            ok = false;
            break;
        }
        fill_row(&table[slot_of(key, 0)], key, 0, op, struct_arg(r, 3), n);
    }
    if (!ok || l != ATOM_NIL) {
        std::memset(table, 0, sizeof table);
        table_rows = 0;
        return 0;
    }
    const instruction_row* pad = &table[slot_of(intern_atom("backtrack"), 0)];
    if (pad->key != 0 && pad->usable && pad->count == 0) pad_op = pad->op;
    return 1;
}

// $instruction_row(+Instruction, +Op, +Kinds): adds the row of one
// instruction of one small integer argument, as ins_op/3 gives it for
// that instance, where the table has no row for its functor. Fails
// otherwise, and when the table is full or not there.
int bip_instruction_row(worker* w) {
    term ins = deref(w->x[0]);
    term op = deref(w->x[1]);
    uint32_t n;
    if (table_rows == 0 || table_rows >= TABLE_SLOTS / 2 || !is_struct(ins) ||
        is_box_header(struct_functor(ins)) || functor_arity(struct_functor(ins)) != 1 || !is_small(op) ||
        small_value(op) < 0 || small_value(op) > 0x7fff || !short_list(w->x[2], &n))
        return 0;
    term key = struct_functor(ins);
    term arg = deref(struct_arg(ins, 1));
    if (!is_small(arg) || table[slot_of(key, 0)].key == key) return 0;
    fill_row(&table[slot_of(key, arg)], key, arg, op, w->x[2], n);
    return 1;
}

// $code_items(+Code, -Size, -Counters, -Items): as code_items/4. Fails
// where that would fail, before $instruction_table/1 has run, for an
// instruction the table does not know and for a box of a bignum (which
// the Prolog path then writes).
int bip_code_items(worker* w) {
    operand_writer count, build;
    if (!code_items_of(w, 4, &count, &build)) return 0;
    w->h = build.h;
    return unify_terms(w->x[1], make_small(int32_t(count.bytes))) &&
           unify_terms(w->x[2], make_small(int32_t(count.counters))) && unify_terms(w->x[3], build.first);
}

// $code_object(+Code, -Object): the code object that $make_bytecode_object/4
// makes of the items $code_items/4 gives for Code. The items are built on
// the heap in one pass, in room made for the most any instruction of its
// arguments can take, and given back to the heap once written: nothing
// else refers to them. Fails where either would fail, making nothing
// (but the labels it has bound, to the offsets either gives them).
int bip_code_object(worker* w) {
    if (table_rows == 0) return 0;
    uint64_t bound;
    operand_writer build;
    if (!items_words_bound(w->x[0], &bound)) {
        operand_writer count;
        if (!code_items_of(w, 2, &count, &build)) return 0;
    } else {
        uint64_t need = bound + HEAP_MARGIN_WORDS;
        if (need > UINT32_MAX / 8 || (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 2)))
            return 0;
        build = {w->h, 0, 0, 0, ATOM_NIL, 0};
        if (!put_code(&build, w->x[0]) || build.bytes > (1u << 24)) return 0;
    }
    eaddr top = w->h;
    w->h = build.h;
    eaddr obj = code_object_of_items(int32_t(build.bytes), int32_t(build.counters), build.first);
    w->h = top;
    return obj && unify_terms(w->x[1], address_word(obj));
}
