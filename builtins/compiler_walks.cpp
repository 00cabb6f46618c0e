// The clause compiler's term walks (boot/compiler/compiler.pl and
// normalise.pl), which run for every clause consulted: $cv_ids/3,
// $cv_table/4, $cv_classify/6 and $cv_functor_in/1; and its
// lookups in short lists of ids, registers and id-location pairs:
// $cv_member/2, $cv_key_value/3,4, $cv_ids_at/3, $cv_key_put/4;
// $cv_number_list/3, which numbers a clause's variables; and the items
// of an instruction's operands (boot/compiler/items.pl): $code_operands/8.
#include "builtins/compiler_walks.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/compare.h"
#include "engine/stacks.h"
#include "engine/term_walks.h"
#include "engine/unify.h"

namespace {

// The subterms still to visit, the last to visit first; and the ids found.
work_stack pending_area;
work_stack ids_area;

// A compound that is no box (a float or bignum is a struct with a box
// header): its arguments pushed so that the first is visited next.
bool push_args(term t) {
    if (is_list(t)) {
        if (!work_try_reserve(&pending_area, 2)) return false;
        pending_area.words[pending_area.top++] = list_tail(t);
        pending_area.words[pending_area.top++] = list_head(t);
        return true;
    }
    unsigned arity = functor_arity(struct_functor(t));
    if (!work_try_reserve(&pending_area, arity)) return false;
    for (unsigned i = arity; i >= 1; i--) pending_area.words[pending_area.top++] = cell_at(arg_addr(t, i));
    return true;
}

bool is_plain_struct(term t) { return is_struct(t) && !is_box_header(struct_functor(t)); }

// n > 0 list cells at the heap top, each one's tail the next and the
// last one's a new variable (a tail given by the caller may be a local
// variable, which no heap cell may hold); the heads are the caller's.
eaddr new_tail(worker* w, uint32_t n) {
    eaddr cells = w->h;
    for (uint32_t i = 0; i + 1 < n; i++) cell_at(cells + 8 * i + 4) = make_list(cells + 8 * (i + 1));
    eaddr last = cells + 8 * (n - 1) + 4;
    cell_at(last) = global_ref(last);
    w->h = cells + 8 * n;
    return cells;
}

void trim_areas() {
    work_trim(&pending_area);
    work_trim(&ids_area);
}

}  // namespace

// $cv_ids(+Term, -Ids, ?Tail): Ids is the list of the I of each subterm
// '$cv'(I) of Term, in the order they occur (depth first, arguments left
// to right), followed by Tail. A '$cv'(I) is not looked into.
int bip_cv_ids(worker* w) {
    static term cv = functor_word(intern_atom("$cv"), 1);
    pending_area.top = ids_area.top = 0;
    if (!work_try_reserve(&pending_area, 1)) return 0;
    pending_area.words[pending_area.top++] = w->x[0];
    while (pending_area.top > 0) {
        term t = deref(pending_area.words[--pending_area.top]);
        if (is_struct(t) && struct_functor(t) == cv) {
            if (!work_try_reserve(&ids_area, 1)) {
                trim_areas();
                return 0;
            }
            ids_area.words[ids_area.top++] = deref(cell_at(arg_addr(t, 1)));
        } else if ((is_list(t) || is_plain_struct(t)) && !push_args(t)) {
            trim_areas();
            return 0;
        }
    }
    uint32_t n = ids_area.top;
    // The ids are the integers of '$cv'(I), which a collection leaves as
    // they are; an id that is some other term is refused.
    for (uint32_t i = 0; i < n; i++)
        if (!is_small(ids_area.words[i])) {
            trim_areas();
            return 0;
        }
    if (n == 0) {
        trim_areas();
        return unify_terms(w->x[1], w->x[2]);
    }
    uint64_t need = 2 * uint64_t(n) + 1 + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4 ||
        (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 3))) {
        trim_areas();
        return 0;
    }
    eaddr cells = new_tail(w, n);
    for (uint32_t i = 0; i < n; i++) cell_at(cells + 8 * i) = ids_area.words[i];
    trim_areas();
    return unify_terms(w->x[1], make_list(cells)) && unify_terms(cell_at(cells + 8 * (n - 1) + 4), w->x[2]);
}

// $cv_functor_in(+Term): Term has a compound subterm of one argument
// whose name begins with $cv.
int bip_cv_functor_in(worker* w) {
    pending_area.top = 0;
    if (!work_try_reserve(&pending_area, 1)) return 0;
    pending_area.words[pending_area.top++] = w->x[0];
    while (pending_area.top > 0) {
        term t = deref(pending_area.words[--pending_area.top]);
        if (is_plain_struct(t) && functor_arity(struct_functor(t)) == 1) {
            const atom_record* rec = atom_rec(functor_name(struct_functor(t)));
            if (rec->length >= 3 && std::memcmp(rec->text, "$cv", 3) == 0) {
                work_trim(&pending_area);
                return 1;
            }
        }
        if ((is_list(t) || is_plain_struct(t)) && !push_args(t)) {
            work_trim(&pending_area);
            return 0;
        }
    }
    work_trim(&pending_area);
    return 0;
}

// $cv_member(+X, +List): List holds an element X == it. The walk stops at
// the first cell that is no list cell.
int bip_cv_member(worker* w) {
    term x = deref(w->x[0]);
    for (term l = deref(w->x[1]); is_list(l); l = deref(list_tail(l)))
        if (compare_terms(x, deref(list_head(l))) == 0) return 1;
    return 0;
}

namespace {

// The value of the first pair Key-Value of a list of pairs whose key is
// key (==); 0 when there is none.
term key_value(term pairs, term key) {
    static term pair = functor_word(intern_atom("-"), 2);
    for (term l = deref(pairs); is_list(l); l = deref(list_tail(l))) {
        term p = deref(list_head(l));
        if (is_struct(p) && struct_functor(p) == pair && compare_terms(key, deref(struct_arg(p, 1))) == 0)
            return struct_arg(p, 2);
    }
    return 0;
}

}  // namespace

// $cv_key_value(+Pairs, +Key, ?Value): Value is that of the first pair
// Key-Value of Pairs whose key is Key (==); fails when there is none.
int bip_cv_key_value(worker* w) {
    term v = key_value(w->x[0], deref(w->x[1]));
    return v != 0 && unify_terms(w->x[2], v);
}

// $cv_key_value(+Pairs, +Key, +Default, ?Value): the same, Value being
// Default when there is no such pair.
int bip_cv_key_value_or(worker* w) {
    term v = key_value(w->x[0], deref(w->x[1]));
    return unify_terms(w->x[3], v != 0 ? v : w->x[2]);
}

// $cv_number_list(+Vars, +N0, -N): binds the variables of the list Vars
// in order to '$cv'(N0), '$cv'(N0 + 1), ..., N being N0 plus their
// number. Fails when an element is no variable, or is the same variable
// as an earlier one.
int bip_cv_number_list(worker* w) {
    static term cv = functor_word(intern_atom("$cv"), 1);
    term n0 = deref(w->x[1]);
    if (!is_small(n0)) return 0;
    uint64_t n = 0;
    term l = deref(w->x[0]);
    for (; is_list(l); l = deref(list_tail(l))) n++;
    if (l != ATOM_NIL || !small_fits(int64_t(small_value(n0)) + int64_t(n))) return 0;
    uint64_t need = 2 * n + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4 || (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 3))) return 0;
    int32_t i = small_value(deref(w->x[1]));
    for (l = deref(w->x[0]); is_list(l); l = deref(list_tail(l)), i++) {
        term v = deref(list_head(l));
        if (!is_ref(v)) return 0;
        eaddr s = w->h;
        w->h = s + 8;
        cell_at(s) = cv;
        cell_at(s + 4) = make_small(i);
        if (!unify_terms(v, make_struct(s))) return 0;
    }
    return unify_terms(w->x[2], make_small(i));
}

namespace {

// The number of pairs I-x(R0, _) of a list of id-location pairs whose R0
// is r (==), storing each I as the head of the next list cell from cells
// on when cells is not 0; -1 when the list does not end in [].
int64_t ids_at(term locs, term r, eaddr cells) {
    static term pair = functor_word(intern_atom("-"), 2), x = functor_word(intern_atom("x"), 2);
    int64_t n = 0;
    term l = deref(locs);
    for (; is_list(l); l = deref(list_tail(l))) {
        term p = deref(list_head(l));
        if (!is_struct(p) || struct_functor(p) != pair) continue;
        term loc = deref(struct_arg(p, 2));
        if (!is_struct(loc) || struct_functor(loc) != x || compare_terms(deref(struct_arg(loc, 1)), r) != 0) continue;
        if (cells) cell_at(cells + 8 * uint32_t(n)) = deref(struct_arg(p, 1));
        n++;
    }
    return l == ATOM_NIL ? n : -1;
}

}  // namespace

// $cv_ids_at(+Locs, +R, -Ids): Ids are the I of the pairs I-x(R0, _) of
// the list Locs whose R0 is R (==), in order; other elements are passed
// over. Fails when Locs does not end in [].
int bip_cv_ids_at(worker* w) {
    int64_t n = ids_at(w->x[0], deref(w->x[1]), 0);
    if (n < 0 || n > int64_t(UINT32_MAX / 16)) return 0;
    if (n == 0) return unify_terms(w->x[2], ATOM_NIL);
    uint32_t need = 2 * uint32_t(n) + HEAP_MARGIN_WORDS;
    if (heap_words_short(w, need) && !try_ensure_heap_space(need, 3)) return 0;
    eaddr cells = w->h;
    ids_at(w->x[0], deref(w->x[1]), cells);
    for (uint32_t i = 0; i < uint32_t(n); i++)
        cell_at(cells + 8 * i + 4) = i + 1 < uint32_t(n) ? make_list(cells + 8 * (i + 1)) : ATOM_NIL;
    w->h = cells + 8 * uint32_t(n);
    return unify_terms(w->x[2], make_list(cells));
}

// $cv_key_put(+Pairs0, +Key, +Value, -Pairs): Pairs is [Key-Value|Rest],
// Rest being Pairs0 less its first pair whose key is Key (==); the pairs
// before that one are copied, those after it shared. Fails when an
// element of Pairs0 is no pair, Pairs0 does not end in [], or Key or
// Value is a variable.
int bip_cv_key_put(worker* w) {
    static term pair = functor_word(intern_atom("-"), 2);
    uint64_t before = 0;
    bool found = false;
    term l = deref(w->x[0]);
    for (; is_list(l); l = deref(list_tail(l))) {
        term p = deref(list_head(l));
        if (!is_struct(p) || struct_functor(p) != pair) return 0;
        if (compare_terms(deref(w->x[1]), deref(struct_arg(p, 1))) == 0) {
            found = true;
            break;
        }
        before++;
    }
    if (!found && l != ATOM_NIL) return 0;
    if (!found) before = 0;
    term key = deref(w->x[1]), value = deref(w->x[2]);
    if (is_ref(key) || is_ref(value)) return 0;
    uint64_t need = 5 + 2 * before + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4 ||
        (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 4)))
        return 0;
    eaddr p = w->h;
    cell_at(p) = pair;
    cell_at(p + 4) = deref(w->x[1]);
    cell_at(p + 8) = deref(w->x[2]);
    eaddr first = p + 12;
    cell_at(first) = make_struct(p);
    eaddr tail = first + 4;
    l = deref(w->x[0]);
    for (uint64_t i = 0; i < before; i++, l = deref(list_tail(l))) {
        eaddr c = first + 8 * (i + 1);
        cell_at(tail) = make_list(c);
        cell_at(c) = list_head(l);
        tail = c + 4;
    }
    // l is the found pair's cell, whose tail is the rest.
    cell_at(tail) = found ? list_tail(l) : deref(w->x[0]);
    w->h = first + 8 * (before + 1);
    return unify_terms(w->x[3], make_list(first));
}

namespace {

// The occurrences of '$cv'(I) in root, counted into table (first chunk,
// last chunk, count for each I below n) as occurrences in chunk c.
// False for an id that is no integer below n, or when the work stack
// could not grow.
bool count_occurrences(term root, uint32_t c, uint32_t n, uint32_t* table) {
    static term cv = functor_word(intern_atom("$cv"), 1);
    pending_area.top = 0;
    if (!work_try_reserve(&pending_area, 1)) return false;
    pending_area.words[pending_area.top++] = root;
    while (pending_area.top > 0) {
        term t = deref(pending_area.words[--pending_area.top]);
        if (is_struct(t) && struct_functor(t) == cv) {
            term id = deref(cell_at(arg_addr(t, 1)));
            if (!is_small(id) || small_value(id) < 0 || uint32_t(small_value(id)) >= n) return false;
            uint32_t* e = table + 3 * uint32_t(small_value(id));
            if (e[2]++ == 0) e[0] = c;
            e[1] = c;
        } else if ((is_list(t) || is_plain_struct(t)) && !push_args(t)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// $cv_table(+NVars, +Args, +Chunks, -Infos): Infos is the list of
// info(I, _, _, First, Last, Count) for I from 0 below NVars, First and
// Last the chunks of the first and the last occurrence of '$cv'(I) and
// Count the number of its occurrences, Args (a head's arguments) counting
// as occurring in chunk 0. Fails when some I has no occurrence, or an
// occurrence's I is no integer below NVars.
int bip_cv_table(worker* w) {
    static term info = functor_word(intern_atom("info"), 6);
    term nt = deref(w->x[0]);
    if (!is_small(nt) || small_value(nt) < 0 || small_value(nt) > int32_t(UINT32_MAX / 64)) return 0;
    uint32_t n = uint32_t(small_value(nt));
    ids_area.top = 0;
    if (!work_try_reserve(&ids_area, 3 * n + 1)) return 0;
    uint32_t* table = ids_area.words;
    std::memset(table, 0, 4 * size_t(3 * n));
    bool ok = count_occurrences(w->x[1], 0, n, table);
    uint32_t c = 0;
    for (term l = deref(w->x[2]); ok && is_list(l); l = deref(list_tail(l)), c++)
        ok = count_occurrences(list_head(l), c, n, table);
    for (uint32_t i = 0; ok && i < n; i++) ok = table[3 * i + 2] > 0;
    if (!ok) {
        trim_areas();
        return 0;
    }
    if (n == 0) {
        trim_areas();
        return unify_terms(w->x[3], ATOM_NIL);
    }
    uint64_t need = 9 * uint64_t(n) + HEAP_MARGIN_WORDS;
    if (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 4)) {
        trim_areas();
        return 0;
    }
    eaddr cells = w->h;
    for (uint32_t i = 0; i < n; i++) {
        eaddr cell = cells + 36 * i, s = cell + 8;
        cell_at(cell) = make_struct(s);
        cell_at(cell + 4) = i + 1 < n ? make_list(cells + 36 * (i + 1)) : ATOM_NIL;
        cell_at(s) = info;
        cell_at(s + 4) = make_small(int32_t(i));
        cell_at(s + 8) = global_ref(s + 8);
        cell_at(s + 12) = global_ref(s + 12);
        cell_at(s + 16) = make_small(int32_t(table[3 * i]));
        cell_at(s + 20) = make_small(int32_t(table[3 * i + 1]));
        cell_at(s + 24) = make_small(int32_t(table[3 * i + 2]));
    }
    w->h = cells + 36 * n;
    trim_areas();
    return unify_terms(w->x[3], make_list(cells));
}

// $cv_classify(+Infos, +Env, +NChunks, -NPerm, -PermIds, -Sizes): gives
// each info(I, Kind, Slot, First, Last, Count) of Infos (I ascending) its
// kind and slot: void (slot none) when the variable occurs once, perm
// when Env is yes and its first and last chunks differ, else temp (slot
// none). The NPerm permanent variables get the slots from 0 on, the
// longest-lived first (the last chunk descending, then I ascending);
// PermIds are their I ascending, and Sizes holds for each chunk C below
// NChunks the environment size after its call, 8 + 4 x (permanent
// variables whose last chunk is after C). Fails when an element is no
// such info, or a last chunk is not below NChunks.
int bip_cv_classify(worker* w) {
    static term info = functor_word(intern_atom("info"), 6);
    static term a_void = intern_atom("void"), a_perm = intern_atom("perm"), a_temp = intern_atom("temp"),
                a_none = intern_atom("none"), a_yes = intern_atom("yes");
    term nc = deref(w->x[2]);
    if (!is_small(nc) || small_value(nc) < 0 || small_value(nc) > int32_t(UINT32_MAX / 64)) return 0;
    uint32_t chunks = uint32_t(small_value(nc));
    bool env = deref(w->x[1]) == a_yes;
    // first_slot[c]: the permanent variables whose last chunk is after c,
    // which is the first slot of those whose last chunk is c.
    ids_area.top = 0;
    if (!work_try_reserve(&ids_area, chunks + 1)) return 0;
    uint32_t* first_slot = ids_area.words;
    std::memset(first_slot, 0, 4 * size_t(chunks + 1));
    uint32_t perms = 0;
    term l = deref(w->x[0]);
    for (; is_list(l); l = deref(list_tail(l))) {
        term t = deref(list_head(l));
        if (!is_struct(t) || struct_functor(t) != info) break;
        term f = deref(struct_arg(t, 4)), la = deref(struct_arg(t, 5)), c = deref(struct_arg(t, 6));
        if (!is_small(deref(struct_arg(t, 1))) || !is_small(f) || !is_small(la) || !is_small(c) ||
            small_value(la) < 0 || uint32_t(small_value(la)) >= chunks || perms == UINT32_MAX / 64)
            break;
        if (small_value(c) != 1 && env && f != la) {
            perms++;
            first_slot[small_value(la)]++;
        }
    }
    if (l != ATOM_NIL) {
        trim_areas();
        return 0;
    }
    uint64_t need = 2 * uint64_t(perms) + 2 * uint64_t(chunks) + HEAP_MARGIN_WORDS;
    if (need > UINT32_MAX / 4 || (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 6))) {
        trim_areas();
        return 0;
    }
    for (uint32_t c = chunks, after = 0; c-- > 0;) {
        uint32_t n = first_slot[c];
        first_slot[c] = after;
        after += n;
    }
    term sizes = ATOM_NIL;
    if (chunks > 0) {
        eaddr cells = w->h;
        for (uint32_t c = 0; c < chunks; c++) {
            cell_at(cells + 8 * c) = make_small(int32_t(8 + 4 * first_slot[c]));
            cell_at(cells + 8 * c + 4) = c + 1 < chunks ? make_list(cells + 8 * (c + 1)) : ATOM_NIL;
        }
        w->h = cells + 8 * chunks;
        sizes = make_list(cells);
    }
    term ids = ATOM_NIL;
    eaddr tail = 0;
    bool ok = true;
    for (l = deref(w->x[0]); ok && is_list(l); l = deref(list_tail(l))) {
        term t = deref(list_head(l));
        term f = deref(struct_arg(t, 4)), la = deref(struct_arg(t, 5)), c = deref(struct_arg(t, 6));
        term kind = a_temp, slot = a_none;
        if (small_value(c) == 1) {
            kind = a_void;
        } else if (env && f != la) {
            kind = a_perm;
            slot = make_small(int32_t(first_slot[small_value(la)]++));
            eaddr cell = w->h;
            w->h = cell + 8;
            cell_at(cell) = deref(struct_arg(t, 1));
            cell_at(cell + 4) = ATOM_NIL;
            if (tail) cell_at(tail) = make_list(cell);
            else ids = make_list(cell);
            tail = cell + 4;
        }
        ok = unify_terms(struct_arg(t, 2), kind) && unify_terms(struct_arg(t, 3), slot);
    }
    trim_areas();
    return ok && unify_terms(w->x[3], make_small(int32_t(perms))) && unify_terms(w->x[4], ids) &&
           unify_terms(w->x[5], sizes);
}

namespace {

// The operand kinds of an instruction (boot/compiler/instructions.pl) that
// $code_operands/8 writes.
struct operand_kind {
    const char* name;
    term atom;
};
enum operand_code {
    OK_X, OK_Y, OK_RAW, OK_INT, OK_FN, OK_FN_SKIP2, OK_COUNTERS2, OK_CTX, OK_LABEL, OK_CONST, OK_FUNCTOR,
    OK_PRED, OK_YLIST, OK_LOADLIST, OK_COUNT
};
operand_kind operand_kinds[OK_COUNT] = {
    {"x", 0}, {"y", 0}, {"raw", 0}, {"int", 0}, {"fn", 0}, {"fn_skip2", 0}, {"counters2", 0},
    {"ctx", 0}, {"label", 0}, {"const", 0}, {"functor", 0}, {"pred", 0}, {"ylist", 0}, {"loadlist", 0},
};

}  // namespace

int operand_code_of(term k) {
    if (!operand_kinds[0].atom)
        for (operand_kind& o : operand_kinds) o.atom = intern_atom(o.name);
    for (int i = 0; i < OK_COUNT; i++)
        if (operand_kinds[i].atom == k) return i;
    return -1;
}

void put_item(operand_writer* o, term item) {
    if (o->h) {
        eaddr cell = o->h;
        o->h += 8;
        cell_at(cell) = item;
        cell_at(cell + 4) = ATOM_NIL;
        if (o->tail) cell_at(o->tail) = make_list(cell);
        else o->first = make_list(cell);
        o->tail = cell + 4;
    }
    o->words += 2;
}

// f(Arg) as an item.
void put_unary(operand_writer* o, term functor, term arg) {
    if (o->h) {
        eaddr s = o->h;
        o->h += 8;
        cell_at(s) = functor;
        cell_at(s + 4) = arg;
        put_item(o, make_struct(s));
    } else {
        put_item(o, 0);
    }
    o->words += 2;
}

bool put_operand(operand_writer* o, int code, term v) {
    static term f_x = functor_word(intern_atom("x"), 1), f_y = functor_word(intern_atom("y"), 1),
                f_long = functor_word(intern_atom("long"), 1),
                f_builtin = functor_word(intern_atom("builtin"), 1),
                f_tagged = functor_word(intern_atom("tagged"), 1),
                f_functor = functor_word(intern_atom("functor"), 1),
                f_entry = functor_word(intern_atom("emul_entry"), 1),
                f_unsafe = functor_word(intern_atom("y_unsafe"), 1),
                f_ctx = functor_word(intern_atom("ctx"), 2), f_label = functor_word(intern_atom("label"), 1),
                f_yu = functor_word(intern_atom("yu"), 1), a_counter = intern_atom("counter"),
                a_nil_text = intern_atom("[]");
    term d = deref(v);
    switch (code) {
    case OK_X: put_unary(o, f_x, d); o->bytes += 2; return true;
    case OK_Y: put_unary(o, f_y, d); o->bytes += 2; return true;
    case OK_RAW:
        if (!is_small(d)) return false;
        put_item(o, make_small(int32_t(uint32_t(small_value(d)) & 0xffff)));
        o->bytes += 2;
        return true;
    case OK_INT: put_unary(o, f_long, d); o->bytes += 4; return true;
    case OK_FN: put_unary(o, f_builtin, d); o->bytes += 4; return true;
    case OK_FN_SKIP2:
        put_unary(o, f_builtin, d);
        put_item(o, make_small(0));
        put_item(o, make_small(0));
        o->bytes += 8;
        return true;
    case OK_COUNTERS2:
        put_item(o, a_counter);
        put_item(o, a_counter);
        o->bytes += 8;
        o->counters += 2;
        return true;
    case OK_CTX:
        if (!is_struct(d) || struct_functor(d) != f_ctx) return false;
        put_unary(o, f_long, deref(struct_arg(d, 1)));
        put_item(o, deref(struct_arg(d, 2)));
        o->bytes += 6;
        return true;
    case OK_LABEL: put_unary(o, f_label, d); o->bytes += 4; return true;
    case OK_CONST: put_unary(o, f_tagged, d == a_nil_text ? ATOM_NIL : d); o->bytes += 4; return true;
    case OK_FUNCTOR: put_unary(o, f_functor, d); o->bytes += 4; return true;
    case OK_PRED: put_unary(o, f_entry, d); o->bytes += 4; return true;
    case OK_YLIST:
    case OK_LOADLIST: {
        uint32_t n = 0;
        term l = d;
        for (; is_list(l) && n < 65535; l = deref(list_tail(l))) n++;
        if (l != ATOM_NIL) return false;
        put_item(o, make_small(int32_t(n)));
        for (l = d; is_list(l); l = deref(list_tail(l))) {
            term de = deref(list_head(l));
            if (code == OK_YLIST) {
                put_unary(o, f_y, de);
                continue;
            }
            if (!is_struct(de) || (struct_functor(de) != f_y && struct_functor(de) != f_yu)) return false;
            put_unary(o, struct_functor(de) == f_y ? f_y : f_unsafe, deref(struct_arg(de, 1)));
        }
        o->bytes += 2 + 2 * uint64_t(n);
        return true;
    }
    }
    return false;
}

namespace {

// The operands of instruction I of the kinds Kinds, written or counted;
// the kinds [none] stand for no operands.
bool put_operands(operand_writer* o, term kinds, term instr) {
    static term a_none = intern_atom("none");
    term k0 = deref(kinds);
    if (is_list(k0) && deref(list_head(k0)) == a_none && deref(list_tail(k0)) == ATOM_NIL) return true;
    term i = deref(instr);
    unsigned arity = is_struct(i) ? functor_arity(struct_functor(i)) : 0;
    unsigned a = 0;
    term k = deref(kinds);
    for (; is_list(k); k = deref(list_tail(k))) {
        int code = operand_code_of(deref(list_head(k)));
        if (code < 0 || ++a > arity || !put_operand(o, code, struct_arg(i, a))) return false;
    }
    return k == ATOM_NIL && a == arity;
}

}  // namespace

// $code_operands(+Kinds, +Instr, +B0, -B, +C0, -C, -Items, ?Tail): the
// items of the operands of the instruction term Instr, whose arguments
// are of the operand kinds Kinds in order (boot/compiler/items.pl; [none]
// for no operands), then Tail; B is B0 plus the bytes they stand for, C is C0 plus their counter
// words. Fails for a kind it does not write (box) or an operand of no
// such form, which items_operands/8 then takes.
int bip_code_operands(worker* w) {
    term b0 = deref(w->x[2]), c0 = deref(w->x[4]);
    if (!is_small(b0) || !is_small(c0)) return 0;
    operand_writer count = {0, 0, 0, 0, ATOM_NIL, 0};
    if (!put_operands(&count, w->x[0], w->x[1])) return 0;
    uint64_t need = count.words + HEAP_MARGIN_WORDS;
    int64_t b = int64_t(small_value(b0)) + int64_t(count.bytes), c = int64_t(small_value(c0)) + count.counters;
    if (!small_fits(b) || !small_fits(c) || need > UINT32_MAX / 4) return 0;
    if (heap_words_short(w, need) && !try_ensure_heap_space(uint32_t(need), 8)) return 0;
    operand_writer o = {w->h, 0, 0, 0, ATOM_NIL, 0};
    if (!put_operands(&o, w->x[0], w->x[1])) return 0;
    w->h = o.h;
    if (o.tail) {
        if (!unify_terms(w->x[6], o.first)) return 0;
        // The last cell's tail is the caller's Tail, which may be a local
        // variable: the cell is bound to it through unification.
        term fresh = global_ref(o.tail);
        cell_at(o.tail) = fresh;
        if (!unify_terms(fresh, w->x[7])) return 0;
    } else if (!unify_terms(w->x[6], w->x[7])) {
        return 0;
    }
    return unify_terms(w->x[3], make_small(int32_t(b))) && unify_terms(w->x[5], make_small(int32_t(c)));
}
