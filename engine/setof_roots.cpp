// Setof roots: the temporary lists of stored solutions that findall/3 and
// its kin collect. A root heads a list of instances linked through next,
// newest first; every root is in one ring through a static sentinel, new
// roots going in before it. Setof instances have no generations and are in
// no key chain. Roots are live records, so a stale root is refused.
//
// A root's instances are taken from chunks the root owns and freed all at
// once with it: collecting a million solutions then costs a million
// carvings, not a million allocations and frees.
#include "engine/setof_roots.h"

#include <cstring>

#include "engine/dynamic_database.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/stacks.h"
#include "engine/stored_terms.h"
#include "engine/unify.h"

namespace {

struct setof_root {
    eaddr first;        // newest instance
    eaddr first_ever;   // first instance ever inserted
    eaddr next_root;
    eaddr prev_root;
};
static_assert(sizeof(setof_root) == 16, "a setof root is 16 bytes");

// The block of a root: the root, then its chunk lists (newest chunk first):
// one for its instances, one for the solutions $findall_add/2 keeps without
// instance headers, each {cell count, cells}, in the order they came.
struct root_block {
    setof_root root;
    eaddr chunks;
    eaddr solution_chunks;
    uint32_t solution_cells;  // of all the kept solutions
    uint32_t pad;
};

// A chunk: this header, then records, each 8-byte aligned.
struct setof_chunk {
    eaddr next;
    uint32_t used;
    uint32_t capacity;
    uint32_t pad;
};
// Below the size whose freeing gives pages back to the system: the next
// collection reuses them without faulting them in again.
constexpr uint32_t CHUNK_BYTES = 32768;

setof_root* sentinel = nullptr;

inline setof_root* root_ptr(eaddr a) { return space_ptr<setof_root>(a); }
inline root_block* block_of(setof_root* r) { return reinterpret_cast<root_block*>(r); }

// ctx: the chunk list to carve from. Null when the space has no room for
// a new chunk.
void* carve(uint32_t bytes, void* ctx) {
    eaddr* chunks = static_cast<eaddr*>(ctx);
    bytes = (bytes + 7) & ~7u;
    setof_chunk* c = space_ptr_or_null<setof_chunk>(*chunks);
    if (!c || c->capacity - c->used < bytes) {
        uint32_t capacity = bytes > CHUNK_BYTES - sizeof(setof_chunk) ? bytes : CHUNK_BYTES - uint32_t(sizeof(setof_chunk));
        c = static_cast<setof_chunk*>(block_try_alloc(sizeof(setof_chunk) + capacity));
        if (!c) return nullptr;
        *c = {*chunks, 0, capacity, 0};
        *chunks = space_addr(c);
    }
    void* p = reinterpret_cast<unsigned char*>(c + 1) + c->used;
    c->used += bytes;
    return p;
}

void free_chunks(eaddr* chunks) {
    for (eaddr c = *chunks; c;) {
        setof_chunk* k = space_ptr<setof_chunk>(c);
        c = k->next;
        block_free(k, sizeof(setof_chunk) + k->capacity);
    }
    *chunks = 0;
}

// Roots are registered with the live records under their own kind.
setof_root* live_root(term word) {
    word = deref(word);
    if (!is_small(word)) return nullptr;
    eaddr a = address_of_word(word);
    return setof_root_is_live(a) ? root_ptr(a) : nullptr;
}

}  // namespace

void init_setof_roots() {
    if (sentinel) return;
    sentinel = static_cast<setof_root*>(block_alloc(sizeof(setof_root)));
    eaddr s = space_addr(sentinel);
    *sentinel = {0, 0, s, s};
}

int bip_add_setof_root(worker* w) {
    init_setof_roots();
    // A findall/3 nested as deep as the program likes takes a root at each
    // level: a space without room for one more gives up.
    auto* b = live_record_room() ? static_cast<root_block*>(block_try_alloc(sizeof(root_block))) : nullptr;
    if (!b) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    setof_root* r = &b->root;
    eaddr a = space_addr(r);
    eaddr s = space_addr(sentinel);
    *r = {0, 0, s, sentinel->prev_root};
    b->chunks = 0;
    b->solution_chunks = 0;
    b->solution_cells = 0;
    root_ptr(sentinel->prev_root)->next_root = a;
    sentinel->prev_root = a;
    register_setof_root(a);
    return unify_terms(w->x[0], address_word(a));
}

int bip_remove_setof_root(worker* w) {
    setof_root* r = live_root(w->x[0]);
    if (!r || r == sentinel) return 0;
    root_block* b = block_of(r);
    free_chunks(&b->chunks);
    free_chunks(&b->solution_chunks);
    root_ptr(r->prev_root)->next_root = r->next_root;
    root_ptr(r->next_root)->prev_root = r->prev_root;
    unregister_setof_root(space_addr(r));
    block_free(b, sizeof *b);
    return 1;
}

int bip_setof_inserta(worker* w) {
    setof_root* r = live_root(w->x[0]);
    term t = deref(w->x[1]);
    if (!r || r == sentinel || !is_list(t)) return 0;
    eaddr a = store_term_with(w, t, carve, &block_of(r)->chunks);
    if (!a) return 0;
    instance_header* i = stored_header(a);
    i->root = space_addr(r);
    i->next = r->first;
    if (!r->first_ever) r->first_ever = a;
    r->first = a;
    return 1;
}

int bip_setof_first_instance(worker* w) {
    setof_root* r = live_root(w->x[0]);
    return r && r->first && unify_terms(w->x[1], address_word(r->first));
}

int bip_setof_purge(worker* w) {
    setof_root* r = live_root(w->x[0]);
    if (!r || !r->first) return 0;
    // Its place goes back with the root's chunks.
    r->first = stored_header(r->first)->next;
    return 1;
}

int bip_findall_add(worker* w) {
    setof_root* r = live_root(w->x[0]);
    if (!r || r == sentinel) return 0;
    root_block* b = block_of(r);
    uint32_t cells;
    eaddr head = b->solution_chunks;
    uint32_t used = head ? space_ptr<setof_chunk>(head)->used : 0;
    auto* p = static_cast<uint32_t*>(store_solution(w->x[1], 4, carve, &b->solution_chunks, &cells));
    if (!p) {
        // A copy given up after its place was carved: the place goes back,
        // since the list is read by walking the chunks.
        if (b->solution_chunks != head) used = 0;
        if (b->solution_chunks) space_ptr<setof_chunk>(b->solution_chunks)->used = used;
        return 0;
    }
    p[0] = cells;
    b->solution_cells += cells;
    return 1;
}

namespace {

// Put the kept solutions of b on the heap at base as a list ending in
// tail, oldest first, and free their chunks; gives the list.
term solutions_to_heap(root_block* b, eaddr base, term tail) {
    // Oldest chunk first.
    eaddr older = 0;
    for (eaddr c = b->solution_chunks; c;) {
        setof_chunk* k = space_ptr<setof_chunk>(c);
        eaddr next = k->next;
        k->next = older;
        older = c;
        c = next;
    }
    b->solution_chunks = older;
    term list = tail;
    eaddr tail_cell = 0;  // the tail of the newest solution placed so far
    for (eaddr c = b->solution_chunks; c; c = space_ptr<setof_chunk>(c)->next) {
        setof_chunk* k = space_ptr<setof_chunk>(c);
        const auto* p = reinterpret_cast<const unsigned char*>(k + 1);
        for (uint32_t at = 0; at < k->used;) {
            const auto* rec = reinterpret_cast<const uint32_t*>(p + at);
            uint32_t n = rec[0];
            copy_cells(rec + 1, n, base);
            term cell = make_list(base);
            if (tail_cell) cell_at(tail_cell) = cell;
            else list = cell;
            tail_cell = base + 4;
            base += 4 * n;
            at += (4 + 4 * n + 7) & ~7u;
        }
    }
    if (tail_cell) cell_at(tail_cell) = tail;
    free_chunks(&b->solution_chunks);
    b->solution_cells = 0;
    return list;
}

}  // namespace

int bip_setof_list(worker* w) {
    setof_root* r = live_root(w->x[0]);
    if (!r) return 0;
    root_block* b = block_of(r);
    uint64_t words = b->solution_cells;
    for (eaddr a = r->first; a; a = stored_header(a)->next) words += stored_cell_count(a);
    if (words > ADDR_MASK / 4 - HEAP_MARGIN_WORDS) {
        give_up_with_error(ERR_NO_MEMORY);
        return 0;
    }
    if (heap_words_short(w, words + HEAP_MARGIN_WORDS) && !try_ensure_heap_space(uint32_t(words) + HEAP_MARGIN_WORDS, 3))
        return 0;
    // Newest first: consing each instance's solution onto the tail in that
    // order gives them oldest first.
    term list = deref(w->x[1]);
    eaddr base = w->h;
    for (eaddr a = r->first; a; a = stored_header(a)->next) {
        uint32_t n = stored_cell_count(a);
        copy_stored_cells(a, base);
        // The stored [T] becomes [T | list] in place.
        cell_at(base + 4 * n - 4) = list;
        list = make_list(base + 4 * n - 8);
        base += 4 * n;
    }
    r->first = 0;
    uint32_t kept = b->solution_cells;
    list = solutions_to_heap(b, base, list);
    w->h = base + 4 * kept;
    return unify_terms(w->x[2], list);
}
