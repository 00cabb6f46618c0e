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
#include <cstdint>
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

// Appends the term's bytes to `out`.
bool encode_body(QV_term_ref term, std::string& out) {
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
};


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

// The term whose bytes begin at r.at and end at r.end, into `out`.
bool decode_from(reader r, QV_term_ref out) {
    QV_term_ref mark = QV_new_term_refs(0);
    // Kept from call to call (a decode runs to its end before the next
    // begins), so that a small record costs no allocation.
    static std::vector<QV_term_ref> holes, variables;
    static std::string text;
    holes.assign(1, out);
    variables.clear();
    bool ok = true;
    while (ok && !holes.empty()) {
        QV_term_ref hole = holes.back();
        holes.pop_back();
        QV_term_ref made = QV_new_term_ref();
        uint8_t tag;
        if (!r.take(&tag, 1)) break;
        switch (tag) {
            case 'v': {
                uint32_t n;
                ok = r.take(&n, 4) && n <= variables.size();
                if (!ok) break;
                if (n == variables.size()) {
                    QV_term_ref v = QV_new_term_ref();
                    QV_set_fresh_var(v);
                    variables.push_back(v);
                }
                QV_set_term(made, variables[n]);
                break;
            }
            case 'i': {
                int64_t v;
                ok = r.take(&v, 8) && QV_set_integer(made, long(v));
                break;
            }
            case 'n':
                ok = r.text(text) && QV_set_number_text(made, text.c_str());
                break;
            case 'f': {
                double d;
                ok = r.take(&d, 8) && QV_set_float(made, d);
                break;
            }
            case 'a':
                ok = r.text(text) && QV_set_text_atom(made, text.c_str());
                break;
            case 'c':
            case 'l': {
                uint8_t arity = 2;
                unsigned long name = 0;
                if (tag == 'c') {
                    ok = r.take(&arity, 1) && arity > 0 && r.text(text) && (name = QV_intern_text(text.c_str())) != 0 &&
                         QV_set_skeleton(made, name, arity);
                } else {
                    ok = QV_set_list_skeleton(made);
                }
                QV_term_ref args = QV_new_term_refs(arity);
                for (int i = arity; i >= 1 && ok; i--) {
                    ok = QV_read_arg(i, made, args + i - 1);
                    holes.push_back(args + i - 1);
                }
                break;
            }
            default:
                ok = false;
        }
        // The root is the caller's output; every other hole is an argument
        // of a skeleton made above, a fresh variable.
        ok = ok && (hole == out ? QV_set_term(out, made) : QV_unify(hole, made));
    }
    ok = ok && holes.empty() && r.at == r.end;
    QV_reset_term_refs(mark);
    return ok;
}

}  // namespace

bool decode_term(const void* bytes, size_t length, QV_term_ref out) {
    reader r{static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length};
    char magic[4];
    if (!r.take(magic, 4) || memcmp(magic, RECORD_MAGIC, 4) != 0) return false;
    return decode_from(r, out);
}

bool encode_key(QV_term_ref key, std::string& out) {
    out.clear();
    return encode_body(key, out);
}

int record_keyed(const void* bytes, size_t length, const std::string& key, size_t* term_at) {
    static const std::string head = std::string(RECORD_MAGIC, 4) + "c\x02" + std::string("\x0a\0\0\0", 4) + "$hx_record";
    reader r{static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length};
    if (length < head.size() || memcmp(bytes, head.data(), head.size()) != 0) return -1;
    r.at += head.size();
    bool keyed = false;
    uint8_t tag = 0;
    while (r.take(&tag, 1) && tag == 'l') {
        const uint8_t* start = r.at;
        if (!skip_term(r)) return -1;
        keyed = keyed || (size_t(r.at - start) == key.size() && memcmp(start, key.data(), key.size()) == 0);
    }
    uint32_t n;
    char nil[2];
    if (tag != 'a' || !r.take(&n, 4) || n != 2 || !r.take(nil, 2) || memcmp(nil, "[]", 2) != 0) return -1;
    *term_at = size_t(r.at - static_cast<const uint8_t*>(bytes));
    return keyed ? 1 : 0;
}

bool decode_term_at(const void* bytes, size_t length, size_t at, QV_term_ref out) {
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    return at <= length && decode_from(reader{begin + at, begin + length}, out);
}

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
        const char* text = nullptr;
        if (!QV_read_arg(1, t, first)) break;
        if (QV_test_number(first))
            QV_read_number_text(first, &text);
        else if (QV_test_atom(first))
            QV_read_atom_text(first, &text);
        if (text) h = hx_hash_bytes(h, text, strlen(text));
        if (arity < 2 || !QV_read_arg(2, t, t)) break;
    }
    QV_reset_term_refs(mark);
    return hx_hash_result(h);
}
