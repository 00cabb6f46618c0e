// The engine space: one reserved region of virtual memory that holds every
// stack, record, table and code object of the engine.
//
// Term words and the 32-bit fields of engine records are 32 bits wide, so an
// address inside the engine is the 32-bit offset of a byte from the base of
// the region (an `eaddr`). Offset 0 is null and the first page is never
// handed out. The two helpers below are the only places where a native
// pointer is narrowed to an engine address or widened back; debug builds
// check every narrowing.
#ifndef TOLVANE_ENGINE_SPACE_H
#define TOLVANE_ENGINE_SPACE_H

#include <cstddef>
#include <cstdint>

typedef uint32_t eaddr;  // engine address: offset from the space base

// 256 MiB: every engine address is below 0x10000000, as the term-word tags
// require.
constexpr size_t SPACE_SIZE = size_t(1) << 28;
constexpr size_t SPACE_PAGE = 4096;

extern unsigned char* space_base;

// Reserve the region (idempotent). Returns false when the system refuses.
bool space_reserve();

// Give pages of a freed range back to the system; the range stays usable
// and reads as zeros afterwards.
void space_discard(eaddr start, size_t bytes);

// How many bytes of the space are resident (for tests and statistics).
size_t space_resident_bytes();

void space_check_failed(const char* what, uintptr_t value);

template <class T = void>
inline T* space_ptr(eaddr a) {
#ifndef NDEBUG
    if (a >= SPACE_SIZE) space_check_failed("engine address outside the space", a);
#endif
    return reinterpret_cast<T*>(space_base + a);
}

template <class T>
inline eaddr space_addr(const T* p) {
    uintptr_t off = reinterpret_cast<const unsigned char*>(p) - space_base;
#ifndef NDEBUG
    if (p == nullptr) space_check_failed("null pointer narrowed", 0);
    if (off >= SPACE_SIZE) space_check_failed("pointer outside the engine space", uintptr_t(p));
    constexpr size_t align = alignof(T) < 4 ? alignof(T) : 4;
    if (off % align) space_check_failed("misaligned pointer narrowed", uintptr_t(p));
#endif
    return eaddr(off);
}

inline eaddr space_addr(const void* p) {
    return space_addr(static_cast<const unsigned char*>(p));
}

// Null-preserving forms for fields that may hold 0.
template <class T = void>
inline T* space_ptr_or_null(eaddr a) { return a ? space_ptr<T>(a) : nullptr; }
template <class T>
inline eaddr space_addr_or_null(const T* p) { return p ? space_addr(p) : 0; }

inline bool space_contains(const void* p) {
    uintptr_t off = reinterpret_cast<const unsigned char*>(p) - space_base;
    return space_base && off < SPACE_SIZE;
}

// Cells are 32-bit words at engine addresses.
inline uint32_t& cell_at(eaddr a) { return *space_ptr<uint32_t>(a); }

// A function handle: the engine address of a cell in the space that holds a
// native function pointer. 32-bit fields and code operands that name C
// functions hold these. Making a handle twice for one function gives the
// same handle.
eaddr fn_handle(void (*fn)());
// How many more functions can get a handle.
unsigned fn_handles_free();
// The handles of every function in [low, high) (an unloaded library's
// code) hold trap from now on, and their cells are taken again by the
// next new functions.
void retire_fn_handles(uintptr_t low, uintptr_t high, void (*trap)());
template <class F>
inline eaddr fn_handle_of(F* fn) { return fn_handle(reinterpret_cast<void (*)()>(fn)); }
template <class F>
inline F* fn_from_handle(eaddr h) { return reinterpret_cast<F*>(*space_ptr<void (*)()>(h)); }

#endif
