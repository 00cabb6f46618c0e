// The native term writer: the clauses of the Prolog writer in plain mode,
// one function each. A token's class decides whether a blank goes in
// before the next token; the classes and the glue table are the Prolog
// writer's. A check pass first makes sure the term is one this writer
// finishes, since nothing can be taken back once written.
#include "builtins/term_writer.h"

#include <cstdint>

#include "builtins/atom_mode.h"
#include "builtins/operator_table.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/char_io.h"
#include "engine/number_text.h"
#include "engine/streams.h"
#include "engine/term_walks.h"

namespace {

// Deeper terms go to the Prolog writer, which needs no native stack.
constexpr uint32_t MAX_DEPTH = 4000;

// Token classes: what the last token ends in, or what the next one starts
// with (OPEN for an opening bracket).
enum token_class { P, A, D, S, Q, PA, PS, PQ, PM, OPEN };

struct atoms_used {
    term plain, true_, false_, names, wo, var, curly, minus, plus, comma, bar;
    term xfx, xfy, yfx, fy, fx, xf, yf;
};
atoms_used at;

void intern_atoms() {
    if (at.plain) return;
    at = {intern_atom("plain"), intern_atom("true"), intern_atom("false"), intern_atom("names"),
          intern_atom("wo"), intern_atom("$VAR"), intern_atom("{}"), intern_atom("-"),
          intern_atom("+"), intern_atom(","), intern_atom("|"),
          intern_atom("xfx"), intern_atom("xfy"), intern_atom("yfx"), intern_atom("fy"),
          intern_atom("fx"), intern_atom("xf"), intern_atom("yf")};
}


struct writer {
    stream_record* s;
    bool quoted, ignore_ops;
    int numbervars;

    void put(int c) { stream_putc_n(c, 1, s); }

    static bool glue(token_class last, token_class first) {
        switch (last) {
        case A: return first == A || first == D;
        case D: return first == A || first == D || first == Q;
        case S: return first == S;
        case Q: return first == Q;
        case PA: return first == A || first == D || first == OPEN;
        case PS: return first == S || first == OPEN;
        case PQ: return first == Q || first == OPEN;
        case PM: return first == S || first == D || first == OPEN;
        default: return false;
        }
    }
    void space(token_class last, token_class first) {
        if (glue(last, first)) put(' ');
    }
    void open(token_class last) {
        space(last, OPEN);
        put('(');
    }

    static token_class code_class(unsigned char c) {
        if (c >= '0' && c <= '9') return D;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 192) return A;
        for (const char* p = "#$&*+-./:<=>?@^\\`~"; *p; p++)
            if (c == static_cast<unsigned char>(*p)) return S;
        return P;
    }

    // A name that reads as a variable: "_" or a capital letter, then
    // letters, digits and underscores.
    static bool reads_as_variable(term a) {
        const atom_record* rec = atom_rec(a);
        const unsigned char* text = reinterpret_cast<const unsigned char*>(rec->text);
        if (rec->length == 0 || !(text[0] == '_' || (text[0] >= 'A' && text[0] <= 'Z'))) return false;
        for (uint32_t i = 1; i < rec->length; i++)
            if (code_class(text[i]) != A && code_class(text[i]) != D) return false;
        return true;
    }

    // Priority and type of name's operator of class c; false when it has
    // none.
    bool op_of(term name, op_class c, int32_t* priority, term* type) {
        const op_entry* e = op_find(name);
        if (!op_priority(e, c)) return false;
        *priority = int32_t(e->priority[c]);
        const term types[OP_TYPE_COUNT] = {at.xfx, at.xfy, at.yfx, at.fy, at.fx, at.xf, at.yf};
        *type = types[e->type[c]];
        return true;
    }
    bool is_op(term name) { return op_any(op_find(name)); }

    token_class atom(term a, token_class last) {
        switch (atom_mode_of(a)) {
        case 0: space(last, A); write_atomic(a, 0, s); return A;
        case 2: space(last, S); write_atomic(a, 0, s); return S;
        case 4: space(last, P); write_atomic(a, 0, s); return P;
        default: break;
        }
        if (quoted) {
            space(last, Q);
            write_atomic(a, 1, s);
            return Q;
        }
        const atom_record* rec = atom_rec(a);
        const unsigned char* text = reinterpret_cast<const unsigned char*>(rec->text);
        if (rec->length == 0) return P;
        space(last, code_class(text[0]));
        write_atomic(a, 0, s);
        return code_class(text[rec->length - 1]);
    }

    token_class number(term t, token_class last) {
        const char* text = number_to_text(t, 10);
        space(last, text[0] == '-' ? S : D);
        stream_puts(s, text, 1);
        return D;
    }

    static bool atomic(term t) {
        return !is_ref(t) && (!is_compound(t) || (is_struct(t) && is_box_header(struct_functor(t))));
    }

    void arg(term x) {
        x = deref(x);
        if (atomic(x)) write_atomic(x, quoted, s);
        else term_(x, 999, P);
    }

    void list(term t) {
        put('[');
        arg(list_head(t));
        for (t = deref(list_tail(t));; t = deref(list_tail(t))) {
            if (is_ref(t)) {
                put('|');
                write_atomic(t, 0, s);
                break;
            }
            if (t == ATOM_NIL) break;
            if (!is_list(t)) {
                put('|');
                term_(t, 999, P);
                break;
            }
            put(',');
            arg(list_head(t));
        }
        put(']');
    }

    void canonical(term t, term name, unsigned n, token_class last) {
        atom(name, last);
        put('(');
        for (unsigned i = 1; i <= n; i++) {
            if (i > 1) put(',');
            arg(struct_arg(t, i));
        }
        put(')');
    }

    token_class operand(term a, int32_t priority, token_class last) {
        a = deref(a);
        if (is_atom(a) && is_op(a)) {
            open(last);
            atom(a, P);
            put(')');
            return P;
        }
        return term_(a, priority, last);
    }

    token_class infix(term t, term name, int32_t op, term type, int32_t priority, token_class last) {
        int32_t left = type == at.yfx ? op : op - 1;
        int32_t right = type == at.xfy ? op : op - 1;
        bool bracket = op > priority;
        if (bracket) {
            open(last);
            last = P;
        }
        last = operand(struct_arg(t, 1), left, last);
        if (name == at.comma) {
            put(',');
            last = P;
        } else if (name == at.bar) {
            put('|');
            last = P;
        } else {
            last = atom(name, last);
            if (last == A) last = PA;
        }
        last = operand(struct_arg(t, 2), right, last);
        if (!bracket) return last;
        put(')');
        return P;
    }

    token_class unary(term t, term name, int32_t op, term type, bool prefix, int32_t priority, token_class last) {
        int32_t inner = type == at.fy || type == at.yf ? op : op - 1;
        bool bracket = op > priority;
        if (bracket) {
            open(last);
            last = P;
        }
        if (prefix) {
            last = atom(name, last);
            if (name == at.minus || name == at.plus) last = PM;
            else if (last == A) last = PA;
            else if (last == S) last = PS;
            else if (last == Q) last = PQ;
            last = operand(struct_arg(t, 1), inner, last);
        } else {
            last = operand(struct_arg(t, 1), inner, last);
            last = atom(name, last);
        }
        if (!bracket) return last;
        put(')');
        return P;
    }

    token_class compound(term t, int32_t priority, token_class last) {
        term f = struct_functor(t);
        term name = functor_name(f);
        unsigned n = functor_arity(f);
        int32_t op;
        term type;
        if (n == 1) {
            term x = deref(struct_arg(t, 1));
            if (name == at.var && numbervars == NUMBER_TRUE && is_small(x) && small_value(x) >= 0) {
                space(last, A);
                int32_t k = small_value(x);
                put('A' + k % 26);
                if (k >= 26) write_atomic(make_small(k / 26), 0, s);
                return A;
            }
            if (name == at.var && is_atom(x) &&
                (numbervars == NUMBER_NAMES || (numbervars == NUMBER_TRUE && reads_as_variable(x)))) {
                space(last, A);
                write_atomic(x, 0, s);
                return A;
            }
            if (!ignore_ops && name == at.curly) {
                put('{');
                term_(x, 1200, P);
                put('}');
                return P;
            }
            if (!ignore_ops && op_of(name, OP_PREFIX, &op, &type)) return unary(t, name, op, type, true, priority, last);
            if (!ignore_ops && op_of(name, OP_POSTFIX, &op, &type)) return unary(t, name, op, type, false, priority, last);
        } else if (n == 2 && !ignore_ops && op_of(name, OP_INFIX, &op, &type)) {
            return infix(t, name, op, type, priority, last);
        }
        canonical(t, name, n, last);
        return P;
    }

    token_class term_(term t, int32_t priority, token_class last) {
        t = deref(t);
        if (is_ref(t)) {
            space(last, A);
            write_atomic(t, 0, s);
            return A;
        }
        if (is_atom(t)) return atom(t, last);
        if (is_list(t)) {
            list(t);
            return P;
        }
        if (is_small(t) || is_box_header(struct_functor(t))) return number(t, last);
        return compound(t, priority, last);
    }
};

work_stack check_stack;

// A list's tail checked for a cycle while the list was entered: pushed
// with this bit in its depth word, it is not checked again.
constexpr uint32_t CHECKED_TAIL = 0x80000000u;

// Brent's cycle check along the tail of a list.
bool tail_ends(term u) {
    term slow = u;
    uint32_t power = 1, steps = 0;
    for (term l = deref(list_tail(u)); is_list(l); l = deref(list_tail(l))) {
        if (l == slow) return false;
        if (++steps == power) {
            slow = l;
            power *= 2;
            steps = 0;
        }
    }
    return true;
}

// The term nests at most MAX_DEPTH deep, its lists end, and with
// numbering on no '$VAR' holds a bignum. A list waits on the work stack
// as its next element and its rest, so that the stack holds no more than
// the open terms of one path: the arguments of at most MAX_DEPTH
// compounds. Where even that finds no room, or the space cannot hold the
// text of a bignum, the check gives up with the heap's resource error
// noted (work_try_reserve, bignum_text_room).
bool writable(term t, bool numbering) {
    work_stack* ws = &check_stack;
    ws->top = 0;
    bool ok = work_try_reserve(ws, 2);
    if (ok) {
        ws->words[ws->top++] = t;
        ws->words[ws->top++] = 0;
    }
    while (ok && ws->top) {
        uint32_t depth = ws->words[--ws->top];
        term u = deref(ws->words[--ws->top]);
        bool checked = depth & CHECKED_TAIL;
        depth &= ~CHECKED_TAIL;
        if (depth > MAX_DEPTH) {
            ok = false;
        } else if (is_list(u)) {
            if (!checked && !tail_ends(u)) {
                ok = false;
            } else if ((ok = work_try_reserve(ws, 4))) {
                term next = deref(list_tail(u));
                ws->words[ws->top++] = next;
                ws->words[ws->top++] = is_list(next) ? depth | CHECKED_TAIL : depth + 1;
                ws->words[ws->top++] = list_head(u);
                ws->words[ws->top++] = depth + 1;
            }
        } else if (is_struct(u) && is_bignum_header(struct_functor(u)) && is_box_header(struct_functor(u))) {
            // Its text is made as it is written: the room for it before
            // anything is.
            ok = bignum_text_room(compound_addr(u), 10);
        } else if (is_struct(u) && !is_box_header(struct_functor(u))) {
            term f = struct_functor(u);
            unsigned n = functor_arity(f);
            if (numbering && n == 1 && functor_name(f) == at.var) {
                term x = deref(struct_arg(u, 1));
                if (is_struct(x) && is_box_header(struct_functor(x)) && !is_float_header(struct_functor(x))) ok = false;
            }
            if (ok && (ok = work_try_reserve(ws, 2 * n))) {
                for (unsigned i = 1; i <= n; i++) {
                    ws->words[ws->top++] = struct_arg(u, i);
                    ws->words[ws->top++] = depth + 1;
                }
            }
        }
    }
    ws->top = 0;
    work_trim(ws);
    return ok;
}

bool flag(term t, bool* out) {
    t = deref(t);
    if (t == at.true_) *out = true;
    else if (t == at.false_) *out = false;
    else return false;
    return true;
}

}  // namespace

bool write_plain_term(stream_record* s, term t, bool quoted, bool ignore_ops, int numbervars) {
    intern_atoms();
    writer wr{s, quoted, ignore_ops, numbervars};
    t = deref(t);
    if (!op_find(at.comma) || write_error_pending(s) || !writable(t, numbervars == NUMBER_TRUE)) return false;
    wr.term_(t, 1200, P);
    return true;
}

int bip_write_plain(worker* w) {
    intern_atoms();
    term o = deref(w->x[2]);
    if (!is_struct(o) || struct_functor(o) != functor_word(at.wo, 5)) return 0;
    if (deref(struct_arg(o, 1)) != at.plain || deref(struct_arg(o, 5)) != make_small(0)) return 0;
    bool quoted, ignore_ops;
    if (!flag(struct_arg(o, 2), &quoted) || !flag(struct_arg(o, 3), &ignore_ops)) return 0;
    term nv = deref(struct_arg(o, 4));
    int numbervars;
    if (nv == at.true_) numbervars = NUMBER_TRUE;
    else if (nv == at.false_) numbervars = NUMBER_NONE;
    else if (nv == at.names) numbervars = NUMBER_NAMES;
    else return 0;
    stream_record* s = stream_from_term(w->x[0], STREAM_OUTPUT, 0);
    return s && write_plain_term(s, w->x[1], quoted, ignore_ops, numbervars);
}
