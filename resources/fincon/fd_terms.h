// The term words the kernel reads and builds, and its view of engine
// memory. A word is 32 bits with its tag in the top four bits; an engine
// address is a byte offset from the base of the engine space, which every
// worker carries.
//
// Domain values are small integers, inf (minus infinity) or sup (plus
// infinity). Read as unsigned numbers the small-integer words ascend with
// their values and lie below inf, which lies below sup, so bounds compare
// as words wherever no infinity of the wrong side can meet them.
#ifndef TOLVANE_FINCON_FD_TERMS_H
#define TOLVANE_FINCON_FD_TERMS_H

#include <tolvane/tolvane.h>

using fd_word = QV_term;

constexpr fd_word FD_TAG_SMALL = QV_TAG_SMALL;
constexpr fd_word FD_TAG_LIST = QV_TAG_LIST;
constexpr fd_word FD_TAG_STRUCT = QV_TAG_STRUCT;
constexpr fd_word FD_ADDR_MASK = QV_ADDR_MASK;
constexpr fd_word FD_NIL = QV_ATOM_NIL;
// inf and sup are the predefined atoms 5 and 6.
constexpr fd_word FD_INF = QV_TAG_ATOM | 5 << 2;
constexpr fd_word FD_SUP = QV_TAG_ATOM | 6 << 2;
// Not a term: the result of arithmetic that has no value.
constexpr fd_word FD_NO_VALUE = 0;

constexpr int32_t FD_SMALL_MIN = int32_t(QV_SMALL_MIN);
constexpr int32_t FD_SMALL_MAX = int32_t(QV_SMALL_MAX);

inline bool fd_is_small(fd_word t) { return QV_is_small(t); }
inline bool fd_is_ref(fd_word t) { return QV_is_ref(t); }
inline bool fd_is_list(fd_word t) { return QV_is_list(t); }
inline fd_word fd_small(int32_t n) { return QV_make_small(n); }
inline int32_t fd_value(fd_word t) { return int32_t(QV_small_value(t)); }
inline fd_word fd_list_word(fd_word addr) { return addr + FD_TAG_LIST; }
inline fd_word fd_addr(fd_word t) { return t & FD_ADDR_MASK; }
// The address of t when its tag is tag (FD_TAG_LIST or FD_TAG_STRUCT),
// else a word above FD_ADDR_MASK: one subtraction and one comparison
// test the tag and give the address.
inline fd_word fd_untag(fd_word t, fd_word tag) { return t - tag; }

// Engine memory: the base of the engine space, taken from the worker of
// every call into the resource.
extern unsigned char* fd_space_base;
inline fd_word& fd_cell(fd_word addr) { return *QV_cell(fd_space_base, addr); }
// The words from addr on as an array: a store through it does not make
// the compiler read fd_space_base again, as a store through fd_cell does.
inline fd_word* fd_cells(fd_word addr) { return QV_cell(fd_space_base, addr); }
// Most words read are no reference: those are tested once, out of the loop.
inline fd_word fd_deref(fd_word t) {
    if (__builtin_expect(!fd_is_ref(t), 1)) return t;
    return QV_deref(fd_space_base, t);
}

#endif
