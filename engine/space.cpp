// Reservation of the engine space and the function-handle cells.
#include "engine/space.h"
#include "engine/layout.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

unsigned char* space_base = nullptr;

bool space_reserve() {
    if (space_base) return true;
    // MAP_NORESERVE: pages cost memory only once touched, so a started
    // engine stays near what its stacks and tables really use.
    void* p = mmap(nullptr, SPACE_SIZE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    // The null page faults on every use.
    mprotect(p, SPACE_PAGE, PROT_NONE);
    space_base = static_cast<unsigned char*>(p);
    return true;
}

void space_discard(eaddr start, size_t bytes) {
    eaddr first = (start + SPACE_PAGE - 1) & ~eaddr(SPACE_PAGE - 1);
    eaddr end = (start + bytes) & ~eaddr(SPACE_PAGE - 1);
    if (end > first) madvise(space_base + first, end - first, MADV_DONTNEED);
}

size_t space_resident_bytes() {
    if (!space_base) return 0;
    static std::vector<unsigned char> vec(SPACE_SIZE / SPACE_PAGE);
    if (mincore(space_base, SPACE_SIZE, vec.data()) != 0) return 0;
    size_t n = 0;
    for (unsigned char v : vec) n += v & 1;
    return n * SPACE_PAGE;
}

void space_check_failed(const char* what, uintptr_t value) {
    fprintf(stderr, "engine space check: %s (%#lx)\n", what, (unsigned long)value);
    abort();
}

// Cells whose functions went away with an unloaded library: they hold a
// trap until a new function takes them.
static unsigned retired[LAYOUT_FN_HANDLE_COUNT];
static unsigned retired_count = 0;
static unsigned fn_handles_used = 0;

eaddr fn_handle(void (*fn)()) {
    if (!fn) return 0;
    static unsigned used = 0;
    // Streams ask for the handles of their operations on every character
    // written: the last handles found, in two-way sets picked by a hash of
    // the whole pointer, save the walk over every handle made so far. With
    // one way and the pointer's low bits, two hot operations that happen to
    // share those bits would evict each other on every call.
    struct recent {
        void (*fn)();
        unsigned index;
    };
    static recent cache[128][2];
    auto* cells = space_ptr<void (*)()>(LAYOUT_FN_HANDLES);
    recent* set = cache[(uint64_t(reinterpret_cast<uintptr_t>(fn)) * 0x9e3779b97f4a7c15ull) >> 57];
    for (int w = 0; w < 2; w++)
        if (set[w].fn == fn && cells[set[w].index] == fn) return LAYOUT_FN_HANDLES + 8 * set[w].index;
    // A miss: the newer way moves over, and what is found goes first.
    set[1] = set[0];
    recent& r = set[0];
    for (unsigned i = 0; i < used; i++)
        if (cells[i] == fn) {
            r = {fn, i};
            return LAYOUT_FN_HANDLES + 8 * i;
        }
    if (retired_count) {
        unsigned i = retired[--retired_count];
        cells[i] = fn;
        r = {fn, i};
        return LAYOUT_FN_HANDLES + 8 * i;
    }
    if (used == LAYOUT_FN_HANDLE_COUNT) {
        fprintf(stderr, "engine space: out of function handles\n");
        abort();
    }
    fn_handles_used = ++used;
    cells[used - 1] = fn;
    r = {fn, used - 1};
    return LAYOUT_FN_HANDLES + 8 * (used - 1);
}

unsigned fn_handles_free() { return LAYOUT_FN_HANDLE_COUNT - fn_handles_used + retired_count; }

void retire_fn_handles(uintptr_t low, uintptr_t high, void (*trap)()) {
    auto* cells = space_ptr<void (*)()>(LAYOUT_FN_HANDLES);
    for (unsigned i = 0; i < fn_handles_used; i++) {
        uintptr_t p = reinterpret_cast<uintptr_t>(cells[i]);
        if (p < low || p >= high) continue;
        cells[i] = trap;
        retired[retired_count++] = i;
    }
}
