// Term words: tags, constructors, dereferencing. The one header every part
// of the engine includes for the shape of a term.
//
// A term word is 32 bits; the top four bits are its tag:
//   0x0-0x1 reference to a global-stack cell (the address itself)
//   0x2-0x3 reference to an attributed variable (address + 0x20000000)
//   0x4-0x7 reference to a local-stack variable (address + 0x40000000)
//   0x8     small integer (0x88000000 + 4n, n in -2^25 .. 2^25-1)
//   0x9     float box header
//   0xa     atom (0xa0000000 | index << 2) or functor (atom | arity << 20)
//   0xb     integer box header
//   0xc     list pair (address + 0xc0000000: head, then tail)
//   0xe     structure (address + 0xe0000000: functor word, then arguments)
// Bits 0-1 of stored words are 0 between operations; the collector and the
// term walks use them for marks.
#ifndef TOLVANE_ENGINE_TERMS_H
#define TOLVANE_ENGINE_TERMS_H

#include <cstdint>

#include "engine/space.h"

typedef uint32_t term;

constexpr term TAG_ATTR = 0x20000000;
constexpr term TAG_LOCAL = 0x40000000;
constexpr term TAG_SMALL = 0x88000000;
constexpr term TAG_ATOM = 0xa0000000;
constexpr term TAG_LIST = 0xc0000000;
constexpr term TAG_STRUCT = 0xe0000000;
constexpr term FLOAT_HEADER = 0x9000000c;
constexpr term BOX_BIT = 0x10000000;      // set in every box header
constexpr term ADDR_MASK = 0x0fffffff;
// The atom of a functor word (or of an atom word): its tag and index.
constexpr term FUNCTOR_NAME_MASK = 0xa00ffffc;

constexpr int32_t SMALL_MIN = -(1 << 25);
constexpr int32_t SMALL_MAX = (1 << 25) - 1;

inline unsigned tag_of(term t) { return t >> 28; }

// The four-bit values tag_of gives, named for the code that switches on them (the
// collector, the heap verifier). A reference kind spans several values:
// its address's high bits fall into the tag.
enum tag_value : unsigned {
    TAG4_GLOBAL_REF = 0x0,
    TAG4_GLOBAL_REF_HIGH = 0x1,
    TAG4_ATTR_REF = 0x2,
    TAG4_ATTR_REF_HIGH = 0x3,
    TAG4_LOCAL_REF = 0x4,  // to 0x7
    TAG4_SMALL_INT = 0x8,
    TAG4_FLOAT_BOX = 0x9,
    TAG4_ATOMIC = 0xa,
    TAG4_BIGNUM_BOX = 0xb,
    TAG4_LIST_PAIR = 0xc,
    TAG4_STRUCTURE = 0xe,
};

// References (non-negative words).
inline bool is_ref(term t) { return int32_t(t) >= 0; }
inline bool is_global_ref(term t) { return t < TAG_ATTR; }
inline bool is_attr_ref(term t) { return t >= TAG_ATTR && t < TAG_LOCAL; }
inline bool is_local_ref(term t) { return t >= TAG_LOCAL && t < 0x80000000u; }
inline eaddr ref_addr(term t) { return t & ADDR_MASK; }
inline term global_ref(eaddr a) { return a; }
inline term attr_ref(eaddr a) { return a + TAG_ATTR; }
inline term local_ref(eaddr a) { return a + TAG_LOCAL; }

// Points into the global stack: global or attributed references, lists and
// structures. Used by the heap relocation.
inline bool points_to_global(term t) { return uint32_t(t + 0x40000000u) < 0x80000000u; }

// Small integers.
inline bool is_small(term t) { return tag_of(t) == 0x8; }
inline bool small_fits(int64_t n) { return n >= SMALL_MIN && n <= SMALL_MAX; }
inline term make_small(int32_t n) { return TAG_SMALL + (uint32_t(n) << 2); }
inline int32_t small_value(term t) { return int32_t(t - TAG_SMALL) >> 2; }

// Atoms and functors.
inline bool is_atomic_word(term t) { return tag_of(t) == 0xa; }
inline bool is_atom(term t) { return tag_of(t) == 0xa && ((t >> 20) & 0xff) == 0; }
inline bool is_functor(term t) { return tag_of(t) == 0xa && ((t >> 20) & 0xff) != 0; }
inline term atom_word(uint32_t index) { return TAG_ATOM | (index << 2); }
inline uint32_t atom_index(term t) { return (t & 0xffffc) >> 2; }
inline term functor_word(term atom, unsigned arity) { return atom | (term(arity) << 20); }
inline unsigned functor_arity(term f) { return (f >> 20) & 0xff; }
inline term functor_name(term f) { return f & FUNCTOR_NAME_MASK; }

// Compound terms.
inline bool is_list(term t) { return tag_of(t) == 0xc; }
inline bool is_struct(term t) { return tag_of(t) == 0xe; }
inline bool is_compound(term t) { return tag_of(t) >= 0xc; }
inline term make_list(eaddr a) { return a + TAG_LIST; }
inline term make_struct(eaddr a) { return a + TAG_STRUCT; }
inline eaddr compound_addr(term t) { return t & ADDR_MASK; }

// Boxes (floats and integers outside the small range).
inline bool is_box_header(term t) { return (t & BOX_BIT) != 0 && (tag_of(t) == 0x9 || tag_of(t) == 0xb); }
inline uint32_t box_bytes(term header) { return header & 0x0ffffffc; }
inline bool is_float_header(term t) { return t == FLOAT_HEADER; }
inline bool is_bignum_header(term t) { return tag_of(t) == 0xb; }

// Address words: an engine address travelling inside a term as a small
// integer. Every such record lies below 0x10000000, so the conversion needs
// no range test.
inline term address_word(eaddr a) { return a ^ 0x88000000u; }
inline eaddr address_of_word(term t) { return t ^ 0x88000000u; }

// Dereference: follow references while the word is non-negative and differs
// from the content of the cell it names.
inline term deref(term t) {
    while (is_ref(t)) {
        term c = cell_at(ref_addr(t));
        if (c == t) break;
        t = c;
    }
    return t;
}

inline bool is_unbound_ref(term t) { return is_ref(t) && cell_at(ref_addr(t)) == t; }

// A structure's functor word and argument cells (1-based like arg/3).
inline term struct_functor(term s) { return cell_at(compound_addr(s)); }
inline eaddr arg_addr(term s, unsigned i) { return compound_addr(s) + 4 * i; }
inline term struct_arg(term s, unsigned i) { return cell_at(arg_addr(s, i)); }
inline term list_head(term l) { return cell_at(compound_addr(l)); }
inline term list_tail(term l) { return cell_at(compound_addr(l) + 4); }

#endif
