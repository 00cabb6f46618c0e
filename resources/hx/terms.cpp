// Terms and the bytes of a record: the key hash of a term, and the
// companion of the database predicates that turns a term into a
// self-contained byte record and back.
//
// A record holds no engine address: atoms travel by their text, so a
// database is the same in every run and on every machine. The encoding is
// "HXT" and a version byte, then the term in prefix order:
//   'v' u32            the variable numbered so by its first occurrence
//   'i' i64            an integer of 64 bits
//   'n' u32 text       any other number, by its decimal text
//   'f' 8 bytes        a float
//   'a' u32 text       an atom
//   'c' u8 u32 text    a compound of that arity and name, its arguments follow
//   'l'                a list cell, its head and tail follow
// (u32 and i64 little-endian; a text is its bytes after its u32 length).
// Both directions walk with an explicit stack, so no nesting is too deep.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tolvane/tolvane.h>

#include "hx.h"
#include "terms.h"

namespace {

constexpr char RECORD_MAGIC[4] = {'H', 'X', 'T', 1};

void put_u32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

void put_text(std::string& out, const char* text) {
    size_t n = strlen(text);
    put_u32(out, uint32_t(n));
    out.append(text, n);
}

// The index of the variable in `ref` among those met so far, adding it.
uint32_t variable_number(std::vector<QV_term_ref>& seen, QV_term_ref ref) {
    for (size_t i = 0; i < seen.size(); i++)
        if (QV_order_terms(seen[i], ref) == 0) return uint32_t(i);
    QV_term_ref keep = QV_new_term_ref();
    QV_set_term(keep, ref);
    seen.push_back(keep);
    return uint32_t(seen.size() - 1);
}

}  // namespace

namespace {

// An integer or an atom, the common key, without the walk's stack; false
// for any other term.
bool encode_atomic(QV_term_ref term, std::string& out) {
    long v;
    const char* text;
    int type = QV_type_of(term);
    if (type == 2 && QV_read_integer(term, &v)) {
        int64_t v64 = v;
        out += 'i';
        out.append(reinterpret_cast<const char*>(&v64), 8);
        return true;
    }
    if (type == 3 && QV_read_atom_text(term, &text)) {
        out += 'a';
        put_text(out, text);
        return true;
    }
    return false;
}

// Appends the bytes of the term of `word`, read in place, when it is made
// of atoms, small integers, compounds and variables only, and gives true;
// at any other word, false with `out` as it was, and encode_body reads the
// term through references.
bool encode_words(QV_term word, std::string& out) {
    size_t start = out.size();
    // Kept from call to call, so that a small term costs no allocation.
    static std::vector<QV_term> pending, seen;
    pending.assign(1, word);
    seen.clear();
    char head[9];
    while (!pending.empty()) {
        QV_term t = QV_deref(engine_space, pending.back());
        pending.pop_back();
        const QV_term* cells = QV_cell(engine_space, QV_compound_addr(t));
        const char* text;
        if (QV_is_ref(t)) {
            // A variable is numbered by its first place.
            uint32_t n = 0;
            while (n < seen.size() && seen[n] != t) n++;
            if (n == seen.size()) seen.push_back(t);
            head[0] = 'v';
            memcpy(head + 1, &n, 4);
            out.append(head, 5);
        } else if (QV_is_small(t)) {
            int64_t v = QV_small_value(t);
            head[0] = 'i';
            memcpy(head + 1, &v, 8);
            out.append(head, 9);
        } else if (QV_is_atom(t) && (text = QV_atom_text(t))) {
            out += 'a';
            put_text(out, text);
        } else if (QV_is_list(t)) {
            out += 'l';
            pending.push_back(cells[1]);
            pending.push_back(cells[0]);
        } else if (QV_is_struct(t) && QV_is_functor(cells[0]) && (text = QV_atom_text(QV_functor_name(cells[0])))) {
            uint32_t arity = QV_functor_arity(cells[0]);
            head[0] = 'c';
            head[1] = char(arity);
            out.append(head, 2);
            put_text(out, text);
            // Arguments go on the stack last first, so they come out in order.
            for (uint32_t i = arity; i >= 1; i--) pending.push_back(cells[i]);
        } else {
            out.resize(start);
            return false;
        }
    }
    return true;
}

// Appends the term's bytes to `out`.
bool encode_body(QV_term_ref term, std::string& out) {
    if (encode_words(term_word(term), out)) return true;
    if (encode_atomic(term, out)) return true;
    QV_term_ref mark = QV_new_term_refs(0);
    std::vector<QV_term_ref> pending{term}, seen;
    bool ok = true;
    while (ok && !pending.empty()) {
        QV_term_ref t = pending.back();
        pending.pop_back();
        if (encode_atomic(t, out)) continue;
        switch (QV_type_of(t)) {
            case 1:
                out += 'v';
                put_u32(out, variable_number(seen, t));
                break;
            case 2: {
                // Integers are atomic, above; a bigger number goes by its text.
                const char* text;
                ok = QV_read_number_text(t, &text);
                if (ok) out += 'n', put_text(out, text);
                break;
            }
            case 4: {
                double d;
                ok = QV_read_float(t, &d);
                if (ok) out += 'f', out.append(reinterpret_cast<const char*>(&d), 8);
                break;
            }
            case 5: {
                unsigned long name;
                int arity;
                ok = QV_read_name_arity(t, &name, &arity);
                if (!ok) break;
                if (QV_test_list_cell(t)) {
                    out += 'l';
                } else {
                    const char* text = QV_atom_text(name);
                    ok = text != nullptr;
                    if (!ok) break;
                    out += 'c';
                    out += char(arity);
                    put_text(out, text);
                }
                // Arguments go on the stack last first, so they come out in order.
                QV_term_ref args = QV_new_term_refs(arity);
                for (int i = arity; i >= 1 && ok; i--) {
                    ok = QV_read_arg(i, t, args + i - 1);
                    pending.push_back(args + i - 1);
                }
                break;
            }
            default:
                ok = false;
        }
    }
    QV_reset_term_refs(mark);
    return ok;
}

}  // namespace

bool encode_term(QV_term_ref term, std::string& out) {
    out.assign(RECORD_MAGIC, 4);
    return encode_body(term, out);
}

namespace {

struct reader {
    const uint8_t* at;
    const uint8_t* end;
    bool take(void* to, size_t n) {
        if (size_t(end - at) < n) return false;
        memcpy(to, at, n);
        at += n;
        return true;
    }
    bool text(std::string& s) {
        uint32_t n;
        if (!take(&n, 4) || size_t(end - at) < n) return false;
        s.assign(reinterpret_cast<const char*>(at), n);
        at += n;
        // A text with a NUL byte cannot be an atom's or a number's.
        return s.find('\0') == std::string::npos;
    }
    // The atom of the text that follows, 0 when the bytes hold none.
    unsigned long name();
};

// The atoms of the names records hold, by their text, so that a fetched
// record's functor and atoms cost a compare each, not a lookup in the atom
// table; atoms live as long as the engine, so an entry never goes stale.
struct name_entry {
    std::string text;
    unsigned long atom = 0;
};
name_entry name_cache[256];

unsigned long reader::name() {
    uint32_t n;
    if (!take(&n, 4) || size_t(end - at) < n) return 0;
    const char* text = reinterpret_cast<const char*>(at);
    at += n;
    uint32_t h = n ? n * 31u + uint8_t(text[0]) * 7u + uint8_t(text[n - 1]) : 0;
    name_entry& e = name_cache[h & 255];
    if (e.atom && e.text.size() == n && memcmp(e.text.data(), text, n) == 0) return e.atom;
    // A text with a NUL byte cannot be an atom's.
    if (memchr(text, 0, n)) return 0;
    e.text.assign(text, n);
    e.atom = QV_intern_text(e.text.c_str());
    return e.atom;
}


// Moves past one term; false when the bytes end first or hold no term.
bool skip_term(reader& r) {
    for (uint64_t pending = 1; pending > 0; pending--) {
        uint8_t tag, arity;
        uint32_t n;
        switch (!r.take(&tag, 1) ? 0 : tag) {
            case 'v':
                if (!r.take(&n, 4)) return false;
                break;
            case 'i':
            case 'f':
                if (size_t(r.end - r.at) < 8) return false;
                r.at += 8;
                break;
            case 'c':
                if (!r.take(&arity, 1) || arity == 0) return false;
                pending += arity;
                [[fallthrough]];
            case 'n':
            case 'a':
                if (!r.take(&n, 4) || size_t(r.end - r.at) < n) return false;
                r.at += n;
                break;
            case 'l':
                pending += 2;
                break;
            default:
                return false;
        }
    }
    return true;
}

// The references of a decode's open compounds, taken and given back in
// stack order, so that a compound costs no call for them: first from the
// caller's spare ones, then from blocks of the engine's (the first of
// which is the decode's mark, reset at its end). A compound's are given
// back once it is built, when its arguments' words are in its cells.
struct ref_pool {
    static constexpr int BLOCK = 8;
    QV_term_ref block, top, end, mark = -1;
    QV_term_ref take(int n) {
        if (end - top < n) {
            int size = n > BLOCK ? n : BLOCK;
            block = top = QV_new_term_refs(size);
            end = top + size;
            if (mark < 0) mark = block;
        }
        top += n;
        return top - n;
    }
    // Those of an earlier block stay taken until the decode ends.
    void give_back(QV_term_ref first) {
        if (first >= block) top = first;
    }
    // One that stays taken until the decode ends.
    QV_term_ref take_for_good() {
        QV_term_ref ref = take(1);
        block = top;
        return ref;
    }
};

// An atomic term or a variable whose tag was just read, into `ref`; false
// for bytes that hold none (a compound's tag among them). `variables` are
// the record's variables met so far, each in a reference of its own.
bool decode_leaf(reader& r, uint8_t tag, QV_term_ref ref, std::vector<QV_term_ref>& variables, ref_pool& refs) {
    static std::string text;
    switch (tag) {
        case 'v': {
            uint32_t n;
            if (!r.take(&n, 4) || n > variables.size()) return false;
            if (n < variables.size()) return QV_set_term(ref, variables[n]);
            variables.push_back(refs.take_for_good());
            return QV_set_fresh_var(ref) && QV_set_term(variables.back(), ref);
        }
        case 'i': {
            int64_t v;
            return r.take(&v, 8) && QV_set_integer(ref, long(v));
        }
        case 'n':
            return r.text(text) && QV_set_number_text(ref, text.c_str());
        case 'f': {
            double d;
            return r.take(&d, 8) && QV_set_float(ref, d);
        }
        case 'a': {
            unsigned long atom = r.name();
            return atom && QV_set_atom(ref, atom);
        }
        default:
            return false;
    }
}

// A compound of the walk below whose arguments are being made.
struct open_compound {
    QV_term_ref dest, args;  // where it goes, and its arguments' references
    unsigned long name;      // 0 for a list cell
    uint8_t arity, handed;   // arguments, and how many were begun
};

// The most arguments a compound is built with in one call.
constexpr int ONE_CALL_ARITY = 8;

// Sets the compound's destination once all its arguments are made.
bool close_compound(const open_compound& c) {
    QV_term_ref a = c.args;
    if (!c.name) return QV_build_list(c.dest, a, a + 1);
    // The references past the arity are passed but not read.
    if (c.arity <= ONE_CALL_ARITY)
        return QV_build_compound(c.dest, c.name, c.arity, a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7);
    QV_term_ref arg = QV_new_term_ref();
    bool ok = QV_set_skeleton(c.dest, c.name, c.arity);
    for (int i = 1; ok && i <= c.arity; i++) ok = QV_read_arg(i, c.dest, arg) && QV_unify(arg, a + i - 1);
    return ok;
}

// The most codes that one call makes into a list.
constexpr size_t CODE_RUN_LIMIT = size_t(1) << 20;

// When the bytes at `at` are a proper list of integers from 0 to 255
// (tags 'l' and 'i' in turn, ending in the atom []), its codes into
// `codes` and the place after the list; else null, and *broken the place
// where the run of such cells ends, which no later cell of it passes.
const uint8_t* code_run(const uint8_t* at, const uint8_t* end, std::string& codes, const uint8_t** broken) {
    static constexpr uint8_t nil[7] = {'a', 2, 0, 0, 0, '[', ']'};
    codes.clear();
    while (size_t(end - at) >= 10 && at[0] == 'l' && at[1] == 'i' && codes.size() < CODE_RUN_LIMIT) {
        int64_t v;
        memcpy(&v, at + 2, 8);
        if (v < 0 || v > 255) break;
        codes += char(v);
        at += 10;
    }
    if (!codes.empty() && size_t(end - at) >= 7 && memcmp(at, nil, 7) == 0) return at + 7;
    *broken = at;
    return nullptr;
}

// The term whose bytes begin at r.at and end at r.end, into `out`, made
// from the leaves up: a leaf with one call into its place, a compound with
// one call once its arguments are made (value(5) costs two), a list of
// codes with one call. The `spares` references from `spare` on are the
// caller's to overwrite.
bool decode_from(reader r, QV_term_ref out, QV_term_ref spare, int spares) {
    // Kept from call to call (a decode runs to its end before the next
    // begins), so that a small record costs no allocation.
    static std::vector<open_compound> open;
    static std::vector<QV_term_ref> variables;
    static std::string codes;
    static unsigned long nil_atom = QV_intern_text("[]");
    open.clear();
    variables.clear();
    ref_pool refs{spare, spare, spare + spares};
    QV_term_ref dest = out, nil = 0;
    const uint8_t* broken = r.at;
    bool ok = true;
    while (ok) {
        uint8_t tag, arity = 2;
        unsigned long name = 0;
        const uint8_t* after;
        if (!(ok = r.take(&tag, 1))) break;
        if (tag == 'l' && r.at > broken && (after = code_run(r.at - 1, r.end, codes, &broken))) {
            if (!nil) ok = QV_set_atom(nil = refs.take_for_good(), nil_atom);
            ok = ok && QV_set_code_list_n(dest, nil, long(codes.size()), codes.data());
            r.at = after;
        } else if (tag == 'c' || tag == 'l') {
            ok = tag == 'l' || (r.take(&arity, 1) && arity > 0 && (name = r.name()) != 0);
            if (ok) open.push_back({dest, refs.take(arity), name, arity, 0});
        } else {
            ok = decode_leaf(r, tag, dest, variables, refs);
        }
        // The compounds whose last argument this was are complete.
        while (ok && !open.empty() && open.back().handed == open.back().arity) {
            ok = close_compound(open.back());
            refs.give_back(open.back().args);
            open.pop_back();
        }
        if (open.empty()) break;
        dest = open.back().args + open.back().handed++;
    }
    ok = ok && open.empty() && r.at == r.end;
    if (refs.mark >= 0) QV_reset_term_refs(refs.mark);
    return ok;
}

}  // namespace

bool decode_term(const void* bytes, size_t length, QV_term_ref out) {
    reader r{static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length};
    char magic[4];
    if (!r.take(magic, 4) || memcmp(magic, RECORD_MAGIC, 4) != 0) return false;
    return decode_from(r, out, 0, 0);
}

namespace {

// The bytes of a record of '$hx_record'(Keys, Term) up to Keys: the magic,
// then '$hx_record'/2's tag, arity and name.
constexpr char RECORD_HEAD[] = "HXT\x01" "c\x02" "\x0a\0\0\0" "$hx_record";
constexpr size_t RECORD_HEAD_SIZE = sizeof RECORD_HEAD - 1;
static_assert(RECORD_HEAD_SIZE == 20 && RECORD_HEAD[3] == RECORD_MAGIC[3], "the record's head");
// The atom [] that ends a list.
constexpr char NIL_BYTES[] = "a\x02\0\0\0[]";
constexpr size_t NIL_SIZE = sizeof NIL_BYTES - 1;
// A probe's key runs from here to NIL_SIZE before its end.
constexpr size_t PROBE_KEY_AT = RECORD_HEAD_SIZE + 1;

// Begins a probe, up to its key's bytes.
void begin_probe(std::string& probe) {
    probe.assign(RECORD_HEAD, RECORD_HEAD_SIZE);
    probe += 'l';
}

void end_probe(std::string& probe) { probe.append(NIL_BYTES, NIL_SIZE); }

}  // namespace

bool encode_key(QV_term_ref key, std::string& probe) {
    begin_probe(probe);
    if (!encode_body(key, probe)) return false;
    end_probe(probe);
    return true;
}

int record_keyed(const void* bytes, size_t length, const std::string& probe, size_t* term_at) {
    // The common record, of the one key asked for, is the probe and its term.
    if (length >= probe.size() && memcmp(bytes, probe.data(), probe.size()) == 0) {
        *term_at = probe.size();
        return 1;
    }
    const char* key = probe.data() + PROBE_KEY_AT;
    size_t key_size = probe.size() - PROBE_KEY_AT - NIL_SIZE;
    reader r{static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length};
    if (length < RECORD_HEAD_SIZE || memcmp(bytes, RECORD_HEAD, RECORD_HEAD_SIZE) != 0) return -1;
    r.at += RECORD_HEAD_SIZE;
    bool keyed = false;
    uint8_t tag = 0;
    while (r.take(&tag, 1) && tag == 'l') {
        const uint8_t* start = r.at;
        if (!skip_term(r)) return -1;
        keyed = keyed || (size_t(r.at - start) == key_size && memcmp(start, key, key_size) == 0);
    }
    // The tag of [] was read.
    if (tag != 'a' || size_t(r.end - r.at) < NIL_SIZE - 1 || memcmp(r.at, NIL_BYTES + 1, NIL_SIZE - 1) != 0) return -1;
    *term_at = size_t(r.at - static_cast<const uint8_t*>(bytes)) + NIL_SIZE - 1;
    return keyed ? 1 : 0;
}

bool decode_term_at(const void* bytes, size_t length, size_t at, QV_term_ref out, QV_term_ref spare, int spares) {
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    return at <= length && decode_from(reader{begin + at, begin + length}, out, spare, spares);
}

namespace {

// Whether the text of the atom word `atom` is the n bytes at `text`.
bool atom_is(QV_term atom, const uint8_t* text, uint32_t n) {
    const char* name = QV_atom_text(atom);
    if (!name) return false;
    // Not a memcmp of n bytes: a name shorter than the record's text (which
    // a damaged record may make of any bytes) ends at its NUL.
    uint32_t i = 0;
    while (i < n && name[i] != 0 && uint8_t(name[i]) == text[i]) i++;
    return i == n && name[n] == 0;
}

enum match { DIFFERENT, SAME, UNDECIDED };

// Compares the term whose bytes follow at r.at with the term of `word` as it
// stands, reading its words in place: SAME when they are one term, so that
// unifying them binds nothing; DIFFERENT when they cannot unify (two terms
// that differ at a place where neither has a variable); UNDECIDED at the
// first variable of either, for any number but a small integer, and past
// the first MATCH_NODES terms and subterms: a larger term that has a
// variable would cost a long walk in vain before it is made and unified.
constexpr int MATCH_NODES = 8;

match match_in_place(reader r, QV_term word) {
    // The words of the arguments still to compare, the last first; a
    // compound's first argument is compared next without the stack.
    QV_term pending[MATCH_NODES];
    int count = 0, nodes = 0;
    for (QV_term t = word; nodes < MATCH_NODES; nodes++) {
        t = QV_deref(engine_space, t);
        uint8_t tag, arity;
        uint32_t n;
        if (QV_is_ref(t) || !r.take(&tag, 1)) return UNDECIDED;
        const QV_term* cells = QV_cell(engine_space, QV_compound_addr(t));
        // A structure whose first word is no functor is a number's box.
        bool functor = QV_is_struct(t) && QV_is_functor(cells[0]);
        switch (tag) {
            case 'i': {
                int64_t v;
                if (!r.take(&v, 8)) return UNDECIDED;
                if (!QV_is_small(t) || !QV_small_fits(long(v)))
                    return QV_is_small(t) || (QV_is_struct(t) && !functor) ? UNDECIDED : DIFFERENT;
                if (QV_small_value(t) != v) return DIFFERENT;
                break;
            }
            case 'a':
                if (!r.take(&n, 4) || size_t(r.end - r.at) < n) return UNDECIDED;
                if (!QV_is_atom(t) || !atom_is(t, r.at, n)) return DIFFERENT;
                r.at += n;
                break;
            case 'c':
                if (!r.take(&arity, 1) || !r.take(&n, 4) || size_t(r.end - r.at) < n) return UNDECIDED;
                // A record's '.'/2 is made a list cell.
                if (QV_is_list(t)) return UNDECIDED;
                if (!functor || QV_functor_arity(cells[0]) != arity || !atom_is(QV_functor_name(cells[0]), r.at, n))
                    return DIFFERENT;
                r.at += n;
                if (count + arity > MATCH_NODES) return UNDECIDED;
                for (uint32_t i = arity; i >= 2; i--) pending[count++] = cells[i];
                t = cells[1];
                continue;
            case 'l':
                if (!QV_is_list(t)) return functor ? UNDECIDED : DIFFERENT;
                if (count == MATCH_NODES) return UNDECIDED;
                pending[count++] = cells[1];
                t = cells[0];
                continue;
            default:
                return UNDECIDED;
        }
        if (!count) return r.at == r.end ? SAME : UNDECIDED;
        t = pending[--count];
    }
    return UNDECIDED;
}

}  // namespace

int unify_record_term(const void* bytes, size_t length, size_t at, QV_term_ref term, QV_term_ref spare, int spares) {
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    if (at > length) return -1;
    reader r{begin + at, begin + length};
    // Two terms that differ are told only of a record that is whole.
    switch (match_in_place(r, term_word(term))) {
        case SAME:
            return 1;
        case DIFFERENT:
            if (reader rest = r; skip_term(rest) && rest.at == rest.end) return 0;
            break;
        case UNDECIDED:
            break;
    }
    QV_term_ref out = spares > 0 ? spare : QV_new_term_ref();
    int unified = decode_from(r, out, spare + 1, spares > 1 ? spares - 1 : 0) ? QV_unify(term, out) != 0 : -1;
    if (spares <= 0) QV_reset_term_refs(out);
    return unified;
}

namespace {

// Adds the text of `t` to the key hash `h` when it is a number or an atom.
uint32_t hash_text(QV_term_ref t, uint32_t h) {
    const char* text = nullptr;
    if (QV_test_number(t))
        QV_read_number_text(t, &text);
    else if (QV_test_atom(t))
        QV_read_atom_text(t, &text);
    return text ? hx_hash_bytes(h, text, strlen(text)) : h;
}

}  // namespace

// The key hash: the texts of the first arguments along the chain of second
// arguments; a first argument that is neither a number nor an atom adds
// nothing. The chain ends at the first term that is not compound, and after
// a compound of arity 1, which has no second argument to follow.
long hx_key_list_hash(QV_term_ref term) {
    QV_term_ref mark = QV_new_term_refs(0);
    QV_term_ref t = QV_new_term_ref(), first = QV_new_term_ref();
    QV_set_term(t, term);
    uint32_t h = 0;
    unsigned long name;
    int arity;
    while (QV_test_compound(t) && QV_read_name_arity(t, &name, &arity) && arity >= 1) {
        if (!QV_read_arg(1, t, first)) break;
        h = hash_text(first, h);
        if (arity < 2 || !QV_read_arg(2, t, t)) break;
    }
    QV_reset_term_refs(mark);
    return hx_hash_result(h);
}

bool ground_key_hash(QV_term_ref key, long* hash) {
    QV_term_ref mark = QV_new_term_refs(0);
    // Kept from call to call, as the decoder's stacks are.
    static std::vector<QV_term_ref> pending;
    pending.assign(1, key);
    uint32_t h = 0;
    bool ground = true;
    while (ground && !pending.empty()) {
        QV_term_ref t = pending.back();
        pending.pop_back();
        unsigned long name;
        int arity;
        const char* text;
        if (QV_test_var(t)) {
            ground = false;
        } else if (QV_test_compound(t) && QV_read_name_arity(t, &name, &arity) && (text = QV_atom_text(name))) {
            h = hx_hash_bytes(h, text, strlen(text));
            QV_term_ref args = QV_new_term_refs(arity);
            for (int i = arity; i >= 1; i--) {
                QV_read_arg(i, t, args + i - 1);
                pending.push_back(args + i - 1);
            }
        } else {
            h = hash_text(t, h);
        }
    }
    QV_reset_term_refs(mark);
    *hash = hx_hash_result(h);
    return ground;
}

namespace {

// The text that the key hash reads of a small integer (into `digits`) or an
// atom; false for any other word.
bool atomic_text(QV_term word, char (&digits)[24], const char** text, size_t* n) {
    if (QV_is_small(word)) {
        *text = digits;
        *n = size_t(std::to_chars(digits, digits + sizeof digits, QV_small_value(word)).ptr - digits);
        return true;
    }
    if (QV_is_atom(word) && (*text = QV_atom_text(word))) {
        *n = strlen(*text);
        return true;
    }
    return false;
}

}  // namespace

bool atomic_key_hash(QV_term word, long* hash) {
    char digits[24];
    const char* text;
    size_t n;
    if (!atomic_text(word, digits, &text, &n)) return false;
    *hash = hx_hash_result(hx_hash_bytes(0, text, n));
    return true;
}

bool atomic_key(QV_term word, std::string& probe, long* hash) {
    char digits[24];
    const char* text;
    size_t n;
    if (!atomic_text(word, digits, &text, &n)) return false;
    size_t key_size = text == digits ? 9 : 5 + n;
    probe.resize(PROBE_KEY_AT + key_size + NIL_SIZE);
    char* at = probe.data();
    memcpy(at, RECORD_HEAD, RECORD_HEAD_SIZE);
    at[RECORD_HEAD_SIZE] = 'l';
    at += PROBE_KEY_AT;
    if (text == digits) {
        int64_t v = QV_small_value(word);
        *at = 'i';
        memcpy(at + 1, &v, 8);
    } else {
        uint32_t n32 = uint32_t(n);
        *at = 'a';
        memcpy(at + 1, &n32, 4);
        memcpy(at + 5, text, n);
    }
    memcpy(at + key_size, NIL_BYTES, NIL_SIZE);
    *hash = hx_hash_result(hx_hash_bytes(0, text, n));
    return true;
}

unsigned char* engine_space = nullptr;

bool find_engine_space() {
    // An address travels as the word of its engine address.
    void* probe = QV_mem_alloc(16);
    QV_term_ref ref = QV_new_term_ref();
    if (probe && QV_set_address(ref, probe))
        engine_space = static_cast<unsigned char*>(probe) - QV_address_of_word(QV_ref_value(ref));
    QV_reset_term_refs(ref);
    if (probe) QV_mem_release(probe);
    return engine_space != nullptr;
}

QV_term term_word(QV_term_ref ref) {
    QV_term word = QV_ref_value(ref);
    // 0, the word of no live reference, is no term.
    return word ? QV_deref(engine_space, word) : word;
}
