// The term words the kernel reads and builds, and its view of engine
// memory. A word is 32 bits with its tag in the top four bits; an engine
// address is a byte offset from the base of the engine space, which the
// resource learns when it is loaded.
//
// Domain values are small integers, inf (minus infinity) or sup (plus
// infinity). Read as unsigned numbers the small-integer words ascend with
// their values and lie below inf, which lies below sup, so bounds compare
// as words wherever no infinity of the wrong side can meet them.
#ifndef TOLVANE_FINCON_FD_TERMS_H
#define TOLVANE_FINCON_FD_TERMS_H

#include <cstdint>

using fd_word = uint32_t;

constexpr fd_word FD_TAG_SMALL = 0x88000000;
constexpr fd_word FD_TAG_LIST = 0xc0000000;
constexpr fd_word FD_TAG_STRUCT = 0xe0000000;
constexpr fd_word FD_ADDR_MASK = 0x0fffffff;
constexpr fd_word FD_NIL = 0xa0000000;       // the atom []
constexpr fd_word FD_INF = 0xa0000000 | 5 << 2;
constexpr fd_word FD_SUP = 0xa0000000 | 6 << 2;
// Not a term: the result of arithmetic that has no value.
constexpr fd_word FD_NO_VALUE = 0;

constexpr int32_t FD_SMALL_MIN = -(1 << 25);
constexpr int32_t FD_SMALL_MAX = (1 << 25) - 1;

inline bool fd_is_small(fd_word t) { return (t >> 28) == 0x8; }
inline bool fd_is_ref(fd_word t) { return t < 0x80000000u; }
inline bool fd_is_list(fd_word t) { return (t >> 28) == 0xc; }
inline fd_word fd_small(int32_t n) { return FD_TAG_SMALL + (uint32_t(n) << 2); }
inline int32_t fd_value(fd_word t) { return int32_t(t - FD_TAG_SMALL) >> 2; }
inline bool fd_in_small_range(int64_t n) { return n >= FD_SMALL_MIN && n <= FD_SMALL_MAX; }
inline fd_word fd_list_word(fd_word addr) { return addr + FD_TAG_LIST; }
inline fd_word fd_addr(fd_word t) { return t & FD_ADDR_MASK; }

// Engine memory: the base of the engine space, set once at load.
extern unsigned char* fd_space_base;
inline fd_word& fd_cell(fd_word addr) { return *reinterpret_cast<fd_word*>(fd_space_base + addr); }

// Follow references to the word a cell finally holds.
inline fd_word fd_deref(fd_word t) {
    while (fd_is_ref(t)) {
        fd_word next = fd_cell(fd_addr(t));
        if (next == t) break;
        t = next;
    }
    return t;
}

#endif
