// The native parser: an operator-precedence parser over a clause's kept
// tokens, clause for clause the Prolog parser of boot/runtime/read.pl
// (whose comments give the grammar), building the term at the heap top.
//
// Room: every token adds at most four words to the term (a functor word
// and an argument cell, a list pair, an operator's term), and a variable,
// a string or a number a bounded amount more; that much is made once
// before the first word is built, so the heap cannot move while C
// variables hold terms. When the parser gives up, the heap top goes back
// to where the term started: nothing outside it points into it.
#include "builtins/clause_parser.h"

#include <cstring>

#include "builtins/operator_table.h"
#include "builtins/tokenizer.h"
#include "engine/atoms.h"
#include "engine/block_alloc.h"
#include "engine/errors.h"
#include "engine/memory_error.h"
#include "engine/number_text.h"
#include "engine/records.h"
#include "engine/stacks.h"

namespace {

// Deeper nesting goes to the Prolog parser, which needs no native stack.
constexpr unsigned MAX_DEPTH = 1000;
// Room the number conversions want free beyond what they build.
constexpr uint32_t NUMBER_MARGIN_WORDS = 160;
constexpr uint32_t CALLER_WORDS = 8;

struct token {
    kept_token k;      // as the scanner kept it
    const char* text;  // its text, NUL-ended
    term atom;         // TK_ATOM, TK_NAME: the atom
};

struct named_var {
    const char* text;
    uint32_t length;
    eaddr entry;  // the v/4 structure
};

// Working memory, kept from clause to clause. A reserve that the space
// cannot hold gives false, the array as it was, with the heap's resource
// error noted.
template <class T>
struct growing {
    T* at = nullptr;
    size_t capacity = 0;
    bool reserve(size_t n) {
        if (n <= capacity) return true;
        size_t bigger = capacity ? capacity : 64;
        while (bigger < n) bigger *= 2;
        void* p = at ? block_try_realloc(at, capacity * sizeof(T), bigger * sizeof(T))
                     : block_try_alloc(bigger * sizeof(T));
        if (!p) {
            give_up_with_error(ERR_NO_MEMORY);
            return false;
        }
        at = static_cast<T*>(p);
        capacity = bigger;
        return true;
    }
};

growing<token> tokens;
growing<term> arg_stack;
growing<int32_t> var_slots;  // open addressing: index into vars + 1
growing<named_var> vars;
growing<char> scratch;

// The hash of a text that the parser's tables are keyed by (FNV-1a). Not
// the reader's hash of a variable's name, which keeps only its last
// sixteen characters and spreads names that differ in a digit or two over
// a few values: the names V1 .. V100000 share a few thousand, and the
// variable table's probes would grow with the clause's variables.
uint32_t text_hash(const char* text, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h ^ (h >> 15);
}

struct atoms_used {
    term curly, bar, semicolon, comma, minus, v, m, codes, chars, atom;
};
atoms_used at;

void intern_atoms() {
    if (at.curly) return;
    at = {intern_atom("{}"), intern_atom("|"), intern_atom(";"), intern_atom(","), intern_atom("-"),
          intern_atom("v"), intern_atom("m"), intern_atom("codes"), intern_atom("chars"), intern_atom("atom")};
}

struct parser {
    const token* toks;
    uint32_t n, pos;
    unsigned depth;
    unsigned live;
    bool out_of_room;  // a working array could not grow: the parse gave up
    term double_quotes;
    uint32_t var_count, var_mask;
    size_t args_top;

    const token* peek() const { return pos < n ? &toks[pos] : nullptr; }
    const token* after() const { return pos + 1 < n ? &toks[pos + 1] : nullptr; }

    static bool is_word(const token* t, predefined_atom a) {
        return t && t->k.kind == TK_WORD && t->k.word == atom_const(a);
    }
    static bool is_atom_token(const token* t) { return t && (t->k.kind == TK_ATOM || t->k.kind == TK_NAME); }

    // --- Building, in the room made ---

    static eaddr take(uint32_t words) {
        worker* w = engine_worker;
        eaddr a = w->h;
        w->h = a + 4 * words;
        return a;
    }
    static term compound(term name, unsigned arity, const term* args) {
        // '.'(H, T) is the list cell [H|T], as =.. makes it.
        if (arity == 2 && name == atom_const(A_DOT)) {
            eaddr a = take(2);
            cell_at(a) = args[0];
            cell_at(a + 4) = args[1];
            return make_list(a);
        }
        eaddr a = take(arity + 1);
        cell_at(a) = functor_word(name, arity);
        for (unsigned i = 0; i < arity; i++) cell_at(a + 4 * (i + 1)) = args[i];
        return make_struct(a);
    }
    static term unary(term name, term x) { return compound(name, 1, &x); }
    static term binary(term name, term x, term y) {
        term args[2] = {x, y};
        return compound(name, 2, args);
    }
    static term fresh_var() {
        eaddr a = take(1);
        cell_at(a) = global_ref(a);
        return global_ref(a);
    }
    static term codes_list(const char* text, uint32_t length, bool chars, bool* ok) {
        if (length == 0) return ATOM_NIL;
        eaddr a = take(2 * length);
        for (uint32_t i = 0; i < length; i++) {
            term c = make_small(static_cast<unsigned char>(text[i]));
            if (chars) {
                c = try_intern_atom_n(text + i, 1);
                if (!c) *ok = false;
            }
            cell_at(a + 8 * i) = c;
            cell_at(a + 8 * i + 4) = i + 1 < length ? make_list(a + 8 * (i + 1)) : ATOM_NIL;
        }
        return make_list(a);
    }

    // --- Tokens as terms ---

    bool number(const token* t, bool negative, term* out) {
        if (t->k.kind == TK_CODE) {
            *out = make_small(negative ? -int32_t(t->k.word) : int32_t(t->k.word));
            return true;
        }
        const char* text = t->text + t->k.word;
        uint32_t digits = t->k.length - t->k.word;
        // A decimal integer of up to nine digits needs no general conversion.
        if (t->k.radix == 10 && digits > 0 && digits <= 9) {
            int32_t v = 0;
            uint32_t i = 0;
            for (; i < digits && text[i] >= '0' && text[i] <= '9'; i++) v = 10 * v + (text[i] - '0');
            if (negative) v = -v;
            if (i == digits && small_fits(v)) {
                *out = make_small(v);
                return true;
            }
        }
        if (negative) {
            uint32_t length = t->k.length - t->k.word;
            if (!scratch.reserve(length + 2)) {
                out_of_room = true;
                return false;
            }
            scratch.at[0] = '-';
            memcpy(scratch.at + 1, text, length + 1);
            text = scratch.at;
        }
        *out = text_to_number(text, t->k.radix, live);
        // No number: not a number text (the Prolog parser says why), or no
        // room for its digits (the heap's error is noted).
        if (!*out && given_up_error) out_of_room = true;
        return *out != 0;
    }

    term variable(const token* t) {
        if (t->k.length == 1 && t->text[0] == '_') return fresh_var();
        uint32_t s = text_hash(t->text, t->k.length) & var_mask;
        while (int32_t k = var_slots.at[s]) {
            named_var* v = &vars.at[k - 1];
            if (v->length == t->k.length && memcmp(v->text, t->text, t->k.length) == 0) {
                cell_at(v->entry + 16) = at.m;
                return global_ref(v->entry + 12);
            }
            s = (s + 1) & var_mask;
        }
        bool ok = true;
        term name = codes_list(t->text, t->k.length, false, &ok);
        eaddr e = take(5);
        cell_at(e) = functor_word(at.v, 4);
        cell_at(e + 4) = make_small(variable_name_hash(t->text, t->k.length));
        cell_at(e + 8) = name;
        cell_at(e + 12) = global_ref(e + 12);
        cell_at(e + 16) = global_ref(e + 16);
        vars.at[var_count] = named_var{t->text, t->k.length, e};
        var_slots.at[s] = int32_t(++var_count);
        return global_ref(e + 12);
    }

    bool string(const token* t, term* out) {
        bool ok = true;
        if (double_quotes == at.codes) {
            *out = codes_list(t->text, t->k.length, false, &ok);
        } else if (double_quotes == at.chars) {
            *out = codes_list(t->text, t->k.length, true, &ok);
        } else if (double_quotes == at.atom) {
            if (t->k.length > ATOM_MAX_LENGTH) return false;
            *out = try_intern_atom_n(t->text, t->k.length);
            ok = *out != 0;
        } else {
            return false;
        }
        // No atom for a character or the text: no room for it (the heap's
        // error is noted), or a NUL byte that the Prolog parser reports.
        if (!ok && given_up_error) out_of_room = true;
        return ok;
    }

    // --- The grammar ---

    bool parse(unsigned max, term* out, unsigned* priority) {
        const token* t = peek();
        if (!t || ++depth > MAX_DEPTH) return false;
        pos++;
        term left;
        unsigned p0;
        if (!primary(t, max, &left, &p0) || !infix(max, &left, &p0)) return false;
        depth--;
        *out = left;
        if (priority) *priority = p0;
        return true;
    }

    bool expect(predefined_atom a) {
        if (!is_word(peek(), a)) return false;
        pos++;
        return true;
    }

    bool primary(const token* t, unsigned max, term* out, unsigned* p) {
        *p = 0;
        switch (t->k.kind) {
        case TK_ATOM:
        case TK_NAME:
            return primary_atom(t->atom, max, out, p);
        case TK_NUMBER:
        case TK_CODE:
            return number(t, t->k.negative, out);
        case TK_VAR:
            *out = variable(t);
            return true;
        case TK_STRING:
            return string(t, out);
        case TK_BAD:
            return false;  // the Prolog parser reports it
        case TK_WORD:
            break;
        }
        switch (atom_index(t->k.word)) {
        case A_SPACE_LPAREN:
        case A_LPAREN:
            return parse(1200, out, nullptr) && expect(A_RPAREN);
        case A_LBRACKET:
            if (expect(A_RBRACKET)) return primary_atom(ATOM_NIL, max, out, p);
            return list(out);
        case A_LBRACE: {
            if (expect(A_RBRACE)) return primary_atom(at.curly, max, out, p);
            term inner;
            if (!parse(1200, &inner, nullptr) || !expect(A_RBRACE)) return false;
            *out = unary(at.curly, inner);
            return true;
        }
        default:
            return false;
        }
    }

    bool list(term* out) {
        eaddr first = 0, last = 0;
        for (;;) {
            term element;
            if (!operand(false, &element)) return false;
            eaddr cell = take(2);
            cell_at(cell) = element;
            cell_at(cell + 4) = ATOM_NIL;
            if (last) cell_at(last + 4) = make_list(cell);
            else first = cell;
            last = cell;
            if (!expect(A_COMMA)) break;
        }
        if (expect(A_BAR)) {
            term tail;
            if (!parse(999, &tail, nullptr)) return false;
            cell_at(last + 4) = tail;
        }
        if (!expect(A_RBRACKET)) return false;
        *out = make_list(first);
        return true;
    }

    bool args(term name, term* out) {
        size_t base = args_top;
        for (;;) {
            term a;
            if (!operand(true, &a)) return false;
            if (!arg_stack.reserve(args_top + 1)) {
                out_of_room = true;
                return false;
            }
            arg_stack.at[args_top++] = a;
            if (expect(A_COMMA)) continue;
            if (!expect(A_RPAREN)) return false;
            break;
        }
        size_t arity = args_top - base;
        args_top = base;
        if (arity > 255) return false;
        *out = compound(name, unsigned(arity), arg_stack.at + base);
        return true;
    }

    // An argument or list element of priority 999; a simple one right
    // before the token that ends it needs no operator parser.
    bool operand(bool in_args, term* out) {
        const token* t = peek();
        const token* sep = after();
        if (!t) return false;
        bool ends = is_word(sep, A_COMMA) || (in_args ? is_word(sep, A_RPAREN)
                                                      : is_word(sep, A_BAR) || is_word(sep, A_RBRACKET));
        if (ends) {
            switch (t->k.kind) {
            case TK_ATOM:
            case TK_NAME:
                pos++;
                *out = t->atom;
                return true;
            case TK_VAR:
                pos++;
                *out = variable(t);
                return true;
            case TK_NUMBER:
            case TK_CODE:
                pos++;
                return number(t, t->k.negative, out);
            case TK_STRING:
                pos++;
                return string(t, out);
            default:
                break;
            }
        }
        return parse(999, out, nullptr);
    }

    static unsigned prefix_priority(const op_entry* e) { return op_priority(e, OP_PREFIX); }

    // A prefix operator is an atom where no operand can follow it.
    bool operand_absent(const token* t) const {
        if (!is_atom_token(t)) return false;
        if (is_word(after(), A_LPAREN)) return false;
        const op_entry* e = op_find(t->atom);
        return (op_priority(e, OP_INFIX) || op_priority(e, OP_POSTFIX)) && !prefix_priority(e);
    }

    bool primary_atom(term a, unsigned max, term* out, unsigned* p) {
        *p = 0;
        const token* t = peek();
        if (!t) {
            *out = a;
            return true;
        }
        if (is_word(t, A_LPAREN)) {
            pos++;
            return args(a, out);
        }
        if (is_word(t, A_COMMA) || is_word(t, A_RPAREN) || is_word(t, A_RBRACKET) || is_word(t, A_RBRACE) ||
            is_word(t, A_BAR)) {
            *out = a;
            return true;
        }
        const op_entry* e = op_find(a);
        unsigned op = prefix_priority(e);
        // A prefix operator above the priority its place allows is an atom
        // here; an operand after it is then a syntax error.
        if (op && op <= max && !operand_absent(t)) {
            op_type type = op_type(e->type[OP_PREFIX]);
            unsigned arg_max = type == OP_FY ? op : op - 1;
            *p = op;
            term arg;
            if (!parse(arg_max, &arg, nullptr)) return false;
            *out = unary(a, arg);
            return true;
        }
        *out = a;
        return true;
    }

    // Infix and postfix operators after a term of priority *p while they
    // fit.
    bool infix(unsigned max, term* left, unsigned* p) {
        for (;;) {
            token* t = const_cast<token*>(peek());
            if (!t || is_word(t, A_RPAREN) || is_word(t, A_RBRACKET) || is_word(t, A_RBRACE)) return true;
            if (is_word(t, A_COMMA)) {
                if (max < 1000 || *p > 999) return true;
                pos++;
                term right;
                if (!parse(1000, &right, nullptr)) return false;
                *left = binary(at.comma, *left, right);
                *p = 1000;
                continue;
            }
            if (is_word(t, A_BAR)) {
                const op_entry* e = op_find(at.bar);
                unsigned op = op_priority(e, OP_INFIX);
                op_type type = op ? op_type(e->type[OP_INFIX]) : OP_XFY;
                term name = op ? at.bar : at.semicolon;
                if (!op) op = 1100;
                unsigned lmax, rmax;
                op_operand_priorities(type, op, &lmax, &rmax);
                if (op > max || *p > lmax) return true;
                pos++;
                term right;
                if (!parse(rmax, &right, nullptr)) return false;
                *left = binary(name, *left, right);
                *p = op;
                continue;
            }
            bool split = (t->k.kind == TK_NUMBER || t->k.kind == TK_CODE) && t->k.negative;
            if (!is_atom_token(t) && !split) return true;
            term name = split ? at.minus : t->atom;
            const op_entry* e = op_find(name);
            unsigned lmax, rmax;
            if (unsigned op = op_priority(e, OP_INFIX)) {
                op_operand_priorities(op_type(e->type[OP_INFIX]), op, &lmax, &rmax);
                if (op > max || *p > lmax) return true;
                // A negative numeral after a term is the minus and the
                // number.
                if (split) t->k.negative = false;
                else pos++;
                term right;
                if (!parse(rmax, &right, nullptr)) return false;
                *left = binary(name, *left, right);
                *p = op;
                continue;
            }
            if (unsigned op = op_priority(e, OP_POSTFIX)) {
                op_operand_priorities(op_type(e->type[OP_POSTFIX]), op, &lmax, &rmax);
                if (op > max || *p > lmax) return true;
                if (split) t->k.negative = false;
                else pos++;
                *left = unary(name, *left);
                *p = op;
                continue;
            }
            return true;
        }
    }
};

// Names recur from clause to clause: a direct-mapped cache of the atoms
// of short ones saves the walk down the atom table's tree. Atoms live as
// long as the system, so an entry never goes stale. An entry keeps the
// text's hash, so that a new name (most names of a file of facts) is told
// from the entry without reading the entry's atom record.
constexpr unsigned NAME_CACHE_SIZE = 4096;
constexpr size_t NAME_CACHE_LENGTH = 32;
struct name_entry {
    uint32_t hash;
    term atom;
};
name_entry name_cache[NAME_CACHE_SIZE];

// An atom of the text: cut at a NUL byte and to the atom table's limit,
// as the tokenizer's atom(A) tokens are; 0, with the heap's resource error
// noted, where the space has no room for it.
term name_atom(const char* text, size_t length) {
    if (length > NAME_CACHE_LENGTH) {
        length = strnlen(text, length < ATOM_MAX_LENGTH ? length : ATOM_MAX_LENGTH);
        return try_intern_atom_n(text, length);
    }
    uint32_t h = text_hash(text, length);
    name_entry* slot = &name_cache[h & (NAME_CACHE_SIZE - 1)];
    if (slot->atom && slot->hash == h) {
        const atom_record* r = atom_rec(slot->atom);
        if (r->length == length && memcmp(r->text, text, length) == 0) return slot->atom;
    }
    term a = try_intern_atom_n(text, strnlen(text, length));
    // A text with a NUL names a shorter atom: only whole texts are kept.
    if (a && last_atom_found->length == length) *slot = name_entry{h, a};
    return a;
}

// The tokens indexed, the words of room they may take, and how many are
// variables; false when the space has no room to index them (the error
// noted).
bool index_tokens(const char* kept, size_t bytes, uint32_t* count, uint64_t* room, uint32_t* var_tokens) {
    uint32_t n = 0, vars = 0;
    uint64_t words = 0;
    // Every kept token takes its record and a NUL at least.
    if (!tokens.reserve(bytes / (sizeof(kept_token) + 1) + 1)) return false;
    for (const char* p = kept; p < kept + bytes; n++) {
        token* t = &tokens.at[n];
        memcpy(&t->k, p, sizeof t->k);
        const kept_token& k = t->k;
        t->text = p + sizeof k;
        t->atom = 0;
        words += 4;
        switch (k.kind) {
        case TK_ATOM: t->atom = k.word; break;
        case TK_NAME:
            t->atom = name_atom(t->text, k.length);
            if (!t->atom) return false;
            break;
        case TK_VAR:
            words += 8 + 2 * uint64_t(k.length);
            vars++;
            break;
        case TK_STRING: words += 2 * uint64_t(k.length); break;
        case TK_NUMBER: words += k.length / 4 + 8; break;
        default: break;
        }
        p += sizeof k + k.length + 1;
    }
    *count = n;
    *room = words;
    *var_tokens = vars;
    return true;
}

}  // namespace

parse_outcome parse_clause_tokens(const char* kept, size_t bytes, term double_quotes, unsigned live, term* t,
                                  term* vars_out) {
    intern_atoms();
    if (!op_find(at.comma)) return PARSE_DECLINED;  // the table is not set up yet
    uint64_t room;
    uint32_t n, var_tokens;
    if (!index_tokens(kept, bytes, &n, &room, &var_tokens)) return PARSE_NO_ROOM;
    if (n == 0) return PARSE_DECLINED;
    room += NUMBER_MARGIN_WORDS + CALLER_WORDS;
    if (room > 0x3fffffff) return PARSE_DECLINED;
    if (heap_words_short(engine_worker, room) && !try_ensure_heap_space(uint32_t(room), live)) return PARSE_NO_ROOM;

    uint32_t slots = 16;
    while (slots < 2 * var_tokens) slots *= 2;
    if (!var_slots.reserve(slots) || !vars.reserve(var_tokens + 1)) return PARSE_NO_ROOM;
    memset(var_slots.at, 0, slots * sizeof(int32_t));

    parser ps = {};
    ps.toks = tokens.at;
    ps.n = n;
    ps.live = live;
    ps.double_quotes = double_quotes;
    ps.var_mask = slots - 1;
    worker* w = engine_worker;
    eaddr start = w->h;
    term result;
    if (!ps.parse(1200, &result, nullptr) || ps.pos != n) {
        w->h = start;
        return ps.out_of_room ? PARSE_NO_ROOM : PARSE_DECLINED;
    }
    term list = ATOM_NIL;
    if (ps.var_count) {
        eaddr cells = parser::take(2 * ps.var_count);
        for (uint32_t i = 0; i < ps.var_count; i++) {
            cell_at(cells + 8 * i) = make_struct(vars.at[i].entry);
            cell_at(cells + 8 * i + 4) = i + 1 < ps.var_count ? make_list(cells + 8 * (i + 1)) : ATOM_NIL;
        }
        list = make_list(cells);
    }
    if (w->h + 4 * CALLER_WORDS > start + 4 * room) fatal_error("the parser's room was miscounted");
    *t = result;
    *vars_out = list;
    return PARSE_DONE;
}
