// $instruction_table/1 and $code_items/4: code_items/4 of
// boot/compiler/items.pl done natively, for the clauses consult compiles.
#include "builtins/code_items.h"

#include <cstring>
#include <iterator>

#include "engine/atoms.h"
#include "engine/stacks.h"
#include "engine/unify.h"

namespace {

// The operand kinds of ins_op/3, in the order of kind_names.
enum operand_kind : uint8_t {
    K_X, K_Y, K_RAW, K_INT, K_FN, K_FN_SKIP2, K_COUNTERS2, K_CTX, K_CONST, K_FUNCTOR, K_PRED,
    K_BOX, K_YLIST, K_LOADLIST, K_LABEL, K_NONE, K_UNKNOWN
};
const char* const kind_names[] = {"x",     "y",       "raw",     "int",  "fn",  "fn_skip2",
                                  "counters2", "ctx", "const", "functor", "pred", "box",
                                  "ylist", "loadlist", "label", "none"};

constexpr unsigned MAX_OPERANDS = 8;
constexpr unsigned TABLE_SLOTS = 1024;  // a power of two, well above the instructions

// One instruction: the atom or functor word of its term, its number and
// its operands' kinds; an instruction with a kind this file does not know
// is kept, unusable, so that its clauses take the Prolog path.
struct instruction_row {
    term key;
    uint16_t op;
    uint8_t count;
    bool no_operands;  // kinds [none]: the arguments are not operands
    bool usable;
    uint8_t kinds[MAX_OPERANDS];
};

instruction_row table[TABLE_SLOTS];
unsigned table_rows = 0;
// The number of the backtrack instruction, which pads a label cell to a
// word boundary; -1 when the table has none.
int32_t pad_op = -1;

unsigned slot_of(term key) {
    unsigned i = (key * 2654435761u) >> 22;
    while (table[i].key != 0 && table[i].key != key) i = (i + 1) & (TABLE_SLOTS - 1);
    return i;
}

operand_kind kind_of(term t) {
    if (!is_atom(t)) return K_UNKNOWN;
    const char* text = atom_text(t);
    for (unsigned k = 0; k < std::size(kind_names); k++)
        if (std::strcmp(text, kind_names[k]) == 0) return operand_kind(k);
    return K_UNKNOWN;
}

// The key of an instruction term: its atom, or the functor word of a
// compound that is no number box; 0 for anything else.
term instruction_key(term t) {
    if (is_atom(t)) return t;
    if (is_struct(t) && !is_box_header(struct_functor(t))) return struct_functor(t);
    return 0;
}

// The items being counted (build false) or written at the heap top.
struct item_sink {
    bool build;
    eaddr p;       // the next free cell
    eaddr tail;    // the last list cell's tail, 0 before the first
    uint64_t words;
    uint64_t bytes;
    uint32_t counters;
};

eaddr item_cell(item_sink* s) {
    eaddr c = s->p;
    s->p += 8;
    if (s->tail != 0) cell_at(s->tail) = make_list(c);
    s->tail = c + 4;
    return c;
}

void emit(item_sink* s, term t) {
    s->words += 2;
    if (s->build) cell_at(item_cell(s)) = t;
}

void emit1(item_sink* s, term f, term arg) {
    s->words += 4;
    if (!s->build) return;
    eaddr c = item_cell(s);
    eaddr st = s->p;
    s->p += 8;
    cell_at(st) = f;
    cell_at(st + 4) = arg;
    cell_at(c) = make_struct(st);
}

// large(N, _), the second argument a new variable.
void emit_large(item_sink* s, term n) {
    static const term large = functor_word(atom_const(A_LARGE), 2);
    s->words += 5;
    if (!s->build) return;
    eaddr c = item_cell(s);
    eaddr st = s->p;
    s->p += 12;
    cell_at(st) = large;
    cell_at(st + 4) = n;
    cell_at(st + 8) = global_ref(st + 8);
    cell_at(c) = make_struct(st);
}

term f1(predefined_atom a) { return functor_word(atom_const(a), 1); }

// A proper list of at most 65535 elements: its length.
bool short_list(term l, uint32_t* n) {
    *n = 0;
    for (l = deref(l); is_list(l); l = deref(list_tail(l)))
        if (++*n > 0xffff) return false;
    return l == ATOM_NIL;
}

bool emit_operand(item_sink* s, operand_kind k, term v) {
    static const term quoted_nil = intern_atom("[]");
    static const term ctx = functor_word(intern_atom("ctx"), 2);
    static const term yu = functor_word(intern_atom("yu"), 1);
    static const term y = f1(A_Y);
    static const term label = functor_word(intern_atom("label"), 1);
    // A label operand may name a cell whose mark comes later.
    if (is_ref(v) && k != K_COUNTERS2 && k != K_LABEL) return false;
    switch (k) {
    case K_X: emit1(s, f1(A_X), v); s->bytes += 2; return true;
    case K_Y: emit1(s, y, v); s->bytes += 2; return true;
    case K_RAW:
        if (!is_small(v)) return false;
        emit(s, make_small(int32_t(uint32_t(small_value(v)) & 0xffff)));
        s->bytes += 2;
        return true;
    case K_INT: emit1(s, f1(A_LONG), v); s->bytes += 4; return true;
    case K_FN: emit1(s, f1(A_BUILTIN), v); s->bytes += 4; return true;
    case K_FN_SKIP2:
        emit1(s, f1(A_BUILTIN), v);
        emit(s, make_small(0));
        emit(s, make_small(0));
        s->bytes += 8;
        return true;
    case K_COUNTERS2:
        emit(s, atom_const(A_COUNTER));
        emit(s, atom_const(A_COUNTER));
        s->bytes += 8;
        s->counters += 2;
        return true;
    case K_CTX: {
        if (!is_struct(v) || struct_functor(v) != ctx) return false;
        term words = deref(struct_arg(v, 1)), live = deref(struct_arg(v, 2));
        if (is_ref(words) || is_ref(live)) return false;
        emit1(s, f1(A_LONG), words);
        emit(s, live);
        s->bytes += 6;
        return true;
    }
    case K_CONST: emit1(s, f1(A_TAGGED), v == quoted_nil ? ATOM_NIL : v); s->bytes += 4; return true;
    case K_FUNCTOR: emit1(s, f1(A_FUNCTOR), v); s->bytes += 4; return true;
    case K_PRED: emit1(s, f1(A_EMUL_ENTRY), v); s->bytes += 4; return true;
    case K_BOX:
        // Floats and small integers; a bignum's digits are counted by the
        // Prolog path.
        if (is_small(v)) s->bytes += 8;
        else if (is_struct(v) && is_float_header(struct_functor(v))) s->bytes += 12;
        else return false;
        emit_large(s, v);
        return true;
    case K_YLIST:
    case K_LOADLIST: {
        uint32_t n;
        if (!short_list(v, &n)) return false;
        emit(s, make_small(int32_t(n)));
        for (term l = deref(v); is_list(l); l = deref(list_tail(l))) {
            term e = deref(list_head(l));
            if (k == K_YLIST) {
                if (is_ref(e)) return false;
                emit1(s, y, e);
                continue;
            }
            if (!is_struct(e) || (struct_functor(e) != y && struct_functor(e) != yu)) return false;
            term slot = deref(struct_arg(e, 1));
            if (is_ref(slot)) return false;
            emit1(s, struct_functor(e) == y ? y : f1(A_Y_UNSAFE), slot);
        }
        s->bytes += 2 + 2 * uint64_t(n);
        return true;
    }
    case K_LABEL: emit1(s, label, v); s->bytes += 4; return true;
    default:
        return false;
    }
}

// The marks of branching code, as ins_mark/5 places them: '$label'(B)
// binds B to its offset, '$label_cell'(Off, T) is the word at the aligned
// offset Off that holds the address of T, after a backtrack instruction
// when the word would not be aligned. They are bound while counting, so
// that the cells written after hold their offsets. False for no mark.
bool emit_mark(item_sink* s, term ins, bool* ok) {
    static const term label_mark = functor_word(intern_atom("$label"), 1);
    static const term cell_mark = functor_word(intern_atom("$label_cell"), 2);
    static const term label = functor_word(intern_atom("label"), 1);
    if (!is_struct(ins)) return false;
    term f = struct_functor(ins);
    if (f == label_mark) {
        *ok = s->build || unify_terms(struct_arg(ins, 1), make_small(int32_t(s->bytes)));
        return true;
    }
    if (f != cell_mark) return false;
    *ok = true;
    if (s->bytes % 4 != 0) {
        if (pad_op < 0) {
            *ok = false;
            return true;
        }
        emit1(s, functor_word(atom_const(A_O), 1), make_small(pad_op));
        s->bytes += 2;
    }
    if (!s->build && !unify_terms(struct_arg(ins, 1), make_small(int32_t(s->bytes)))) {
        *ok = false;
        return true;
    }
    emit1(s, label, deref(struct_arg(ins, 2)));
    s->bytes += 4;
    return true;
}

// The items of the instruction list code, counted or written; false where
// code_items/4 would fail, or where the Prolog path is left to decide.
bool emit_code(item_sink* s, term code) {
    static const term o = f1(A_O);
    uint64_t steps = 0;
    for (code = deref(code); is_list(code); code = deref(list_tail(code))) {
        if (++steps > (1u << 24)) return false;
        term ins = deref(list_head(code));
        bool ok;
        if (emit_mark(s, ins, &ok)) {
            if (!ok) return false;
            continue;
        }
        term key = instruction_key(ins);
        if (key == 0) return false;
        const instruction_row* row = &table[slot_of(key)];
        if (row->key != key || !row->usable) return false;
        emit1(s, o, make_small(row->op));
        s->bytes += 2;
        if (row->no_operands) continue;
        unsigned arity = is_atom(ins) ? 0 : functor_arity(struct_functor(ins));
        if (arity != row->count) return false;
        for (unsigned i = 0; i < arity; i++)
            if (!emit_operand(s, operand_kind(row->kinds[i]), deref(struct_arg(ins, i + 1)))) return false;
    }
    return code == ATOM_NIL;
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
        instruction_row* row = &table[slot_of(key)];
        if (row->key == 0) table_rows++;
        *row = instruction_row{key, uint16_t(small_value(op)), 0, false, n <= MAX_OPERANDS, {}};
        for (term k = deref(struct_arg(r, 3)); is_list(k) && row->usable; k = deref(list_tail(k))) {
            operand_kind kind = kind_of(deref(list_head(k)));
            if (kind == K_UNKNOWN) row->usable = false;
            else if (kind == K_NONE) row->no_operands = true;
            else row->kinds[row->count++] = kind;
        }
        if (row->no_operands && row->count != 0) row->usable = false;
    }
    if (!ok || l != ATOM_NIL) {
        std::memset(table, 0, sizeof table);
        table_rows = 0;
        return 0;
    }
    const instruction_row* pad = &table[slot_of(intern_atom("backtrack"))];
    if (pad->key != 0 && pad->usable && pad->count == 0) pad_op = pad->op;
    return 1;
}

// $code_items(+Code, -Size, -Counters, -Items): as code_items/4. Fails
// where that would fail, before $instruction_table/1 has run, for an
// instruction the table does not know and for a box of a bignum (which
// the Prolog path then writes).
int bip_code_items(worker* w) {
    if (table_rows == 0) return 0;
    item_sink count{false, 0, 0, 0, 0, 0};
    if (!emit_code(&count, w->x[0])) return 0;
    uint64_t need = count.words + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 8 || count.bytes > (1u << 24) ||
        (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 4)))
        return 0;
    eaddr first = w->h;
    item_sink build{true, first, 0, 0, 0, 0};
    emit_code(&build, w->x[0]);
    term items = ATOM_NIL;
    if (build.tail != 0) {
        cell_at(build.tail) = ATOM_NIL;
        items = make_list(first);
    }
    w->h = build.p;
    return unify_terms(w->x[1], make_small(int32_t(count.bytes))) &&
           unify_terms(w->x[2], make_small(int32_t(count.counters))) && unify_terms(w->x[3], items);
}
