// The extendible-hashing index: directory slots lead to chains of
// c_buckets whose keys ascend along the chain; each key entry leads to a
// chain of p_buckets holding record pointers in the order they were stored.
//
// Chains grow by pushing: an insertion into a full c_bucket carries its last
// entry into the next one. A chain is split (doubling the directory when
// the chain's local depth already equals the global depth) only when six
// full c_buckets follow the insertion point, so appends above a chain's
// largest key never split.
#include "hx.h"

namespace {

bool loops(const char* what) { return hx_fail("A %s chain of the index loops", what); }

// First entry of the c_bucket at b whose key is not below `key`.
// Without branches: the outcome of each probe of a random key is a coin
// toss that would cost a mispredicted jump.
uint32_t lower_bound(const uint8_t* b, uint32_t count, int32_t key) {
    uint32_t base = 0;
    for (uint32_t n = count; n > 1;) {
        uint32_t half = n / 2;
        base = int32_t(load_word(b + CB_ENTRIES + CB_ENTRY_SIZE * (base + half))) < key ? base + half : base;
        n -= half;
    }
    return count && int32_t(load_word(b + CB_ENTRIES + CB_ENTRY_SIZE * base)) < key ? base + 1 : base;
}

// The index in the c_bucket at p of the first entry not below `key`, which
// one of its `count` entries is, and whether that entry's key is `key`.
bool search_c_bucket(hx_handle* h, uint32_t p, uint32_t count, int32_t key, int* index, bool* exact) {
    const uint8_t* b = page_read(h, p, C_BUCKET_BYTES);
    if (!b) return false;
    // The search's probes are a chain of loads; asking for every line of the
    // entries at once lets them arrive together.
    for (uint32_t at = 0; at < CB_ENTRIES + CB_ENTRY_SIZE * count; at += 64) __builtin_prefetch(b + at);
    uint32_t i = lower_bound(b, count, key);
    *index = int(i);
    *exact = i < count && int32_t(load_word(b + CB_ENTRIES + CB_ENTRY_SIZE * i)) == key;
    return true;
}

// The c_bucket of `key` in the chain from `first` and the index of the first
// entry not below it; index -1 and the chain's last c_bucket when every key
// of the chain is below it.
bool find_insert_position(hx_handle* h, uint32_t first, int32_t key, uint32_t* c_bucket, int* index,
                          bool* exact) {
    uint32_t last = 0, limit = chain_limit(h, C_BUCKET_BYTES);
    for (uint32_t p = first; p; limit--) {
        if (!limit) return loops("c_bucket");
        // The hot loop of every insertion: the heads come from beside the
        // cached pages, and only the c_bucket that holds the key is read.
        hx_c_bucket_head c;
        if (!read_c_bucket_head(h, p, &c)) return false;
        if (c.first_free && c.last_key >= key) {
            *c_bucket = p;
            return search_c_bucket(h, p, c.first_free, key, index, exact);
        }
        last = p;
        p = c.next;
    }
    *c_bucket = last;
    *index = -1;
    *exact = false;
    return true;
}

}  // namespace

// ---- Lookup fences.
//
// A lookup needs of a chain only the last key of each c_bucket that has
// entries, to know which one to search. The fence of a directory slot keeps
// them for the first FENCE_KEYS such c_buckets of its chain in one cache
// line, so a lookup reads that line and then the one c_bucket. A fence
// stands for the chain as it was at the handle's change count `changes`;
// any change to the database space makes every fence stale, and the next
// lookup of its slot walks the chain again.
constexpr uint32_t FENCE_KEYS = 6;

struct alignas(64) hx_fence {
    uint64_t changes;  // 0: never made
    uint32_t rest;     // the c_bucket after the last one kept, or 0
    uint32_t count;
    int32_t last_key[FENCE_KEYS];
    uint32_t c_bucket[FENCE_KEYS];
};
static_assert(sizeof(hx_fence) == 64, "a fence is one cache line");

// ---- Lookup hints.
//
// A lookup that found its key leaves the key's first live p_bucket in a
// table of HINTS_PER_PAGE entries for each page of the database space
// (HINTS_PER_WAY for each way of the cache at most); a key's hint may be
// any of the four of one cache line. A hint stands, as a fence does, for
// the index as of one change count: any change to the database space
// makes every hint stale. A fresh hint is what the lookup would find, and
// its p_bucket is read through the cache's checks all the same.
//
// Beside the table, a byte for each hint place, chosen by another mix of
// the key, holds the low byte of the change count of the last hint made
// for a key that chose it. Any other value there means that no fresh hint
// of the key exists, and the table's line is not read: right after a
// change, when every hint is stale, a lookup waits for no line of the
// table. (A byte that matches by chance costs only that read.)
//
// After the marks, for each hint, what the key's fetch found from the
// hint's p_bucket on (hx_hint_found): it is cleared whenever the hint is
// made and set by the fetch that made it or took it, so it stands for the
// same index as the hint and is as fresh. The next lookup of the key asks
// for the record's lines at once, and the fetch needs no read of the
// p_bucket.
constexpr uint32_t HINTS_PER_WAY = 8, HINTS_PER_PAGE = 16, HINTS_PER_LINE = 4;

struct hx_hint {
    uint64_t changes;  // 0: never made
    int32_t key;
    uint32_t p_bucket;
};
static_assert(sizeof(hx_hint) == 16, "four hints to a cache line");

// The table, its marks, a byte for each hint, and what its fetches found.
static size_t hint_block_bytes(uint32_t count) {
    return size_t(count) * (sizeof(hx_hint) + 1 + sizeof(hx_hint_found));
}

void release_lookup_aids(hx_handle* h) {
    release_large_block(h->fences, size_t(h->fence_slots) * sizeof(hx_fence));
    h->fences = nullptr;
    h->fence_slots = 0;
    release_large_block(h->hints, hint_block_bytes(h->hint_mask + 1));
    h->hints = nullptr;
    h->hint_mask = 0;
}

namespace {

// The fence of `slot`, whose chain begins at `first`, made anew when stale;
// null when there is no room for fences (the lookup then walks).
const hx_fence* fence_of(hx_handle* h, const hx_directory& d, uint32_t slot, uint32_t first, bool* ok) {
    *ok = true;
    if (d.num_entries > h->fence_slots) {
        void* grown = large_block(size_t(d.num_entries) * sizeof(hx_fence));
        if (!grown) return nullptr;
        release_large_block(h->fences, size_t(h->fence_slots) * sizeof(hx_fence));
        h->fences = static_cast<hx_fence*>(grown);
        h->fence_slots = d.num_entries;
    }
    hx_fence* f = &h->fences[slot];
    if (f->changes == h->changes) return f;
    f->count = 0;
    uint32_t p = first, limit = chain_limit(h, C_BUCKET_BYTES);
    for (; p && f->count < FENCE_KEYS; limit--) {
        if (!limit) return (*ok = loops("c_bucket"), nullptr);
        hx_c_bucket_head c;
        if (!read_c_bucket_head(h, p, &c)) return (*ok = false, nullptr);
        if (c.first_free) {
            f->last_key[f->count] = c.last_key;
            f->c_bucket[f->count++] = p;
        }
        p = c.next;
    }
    f->rest = p;
    f->changes = h->changes;
    return f;
}

bool set_field(hx_handle* h, uint32_t c_bucket, uint32_t field, uint32_t value) {
    return write_word(h, c_bucket + field, value);
}

bool write_entry(hx_handle* h, uint32_t c_bucket, uint32_t index, const hx_entry& e) {
    uint8_t* at = page_write(h, c_bucket + CB_ENTRIES + CB_ENTRY_SIZE * index, CB_ENTRY_SIZE);
    if (!at) return false;
    store_word(at, uint32_t(e.key));
    store_word(at + 4, e.head);
    store_word(at + 8, e.tail);
    return true;
}

// A new p_bucket holding `record` in slot 0; the handle's last place is it.
bool new_record_chain(hx_handle* h, uint32_t record, uint32_t* out) {
    uint32_t p;
    if (!alloc_p_bucket(h, &p) || !write_word(h, p + PB_SLOTS, record) || !write_word(h, p + PB_COUNTS, 1))
        return false;
    h->last_p_bucket = p;
    h->last_slot = 0;
    *out = p;
    return true;
}

// Appends `record` to the p_bucket chain of entry `index` of `c_bucket`.
bool append_record(hx_handle* h, uint32_t c_bucket, uint32_t index, uint32_t record) {
    hx_entry e;
    if (!read_entry(h, c_bucket, index, &e)) return false;
    if (!e.head) {
        uint32_t p;
        if (!new_record_chain(h, record, &p)) return false;
        e.head = e.tail = p;
        return write_entry(h, c_bucket, index, e);
    }
    hx_p_bucket tail;
    if (!read_p_bucket(h, e.tail, &tail)) return false;
    if (tail.used >= P_BUCKET_SIZE) {
        uint32_t p;
        if (!alloc_p_bucket(h, &p) || !write_word(h, e.tail + PB_NEXT, p)) return false;
        e.tail = p;
        if (!write_entry(h, c_bucket, index, e) || !read_p_bucket(h, p, &tail)) return false;
    }
    if (!write_word(h, e.tail + PB_SLOTS + 4 * tail.used, record) ||
        !write_word(h, e.tail + PB_COUNTS, (tail.used + 1) | (tail.deleted << 16)))
        return false;
    h->last_p_bucket = e.tail;
    h->last_slot = int(tail.used);
    return true;
}

// Six full c_buckets in a row from `c_bucket` on.
bool chain_needs_split(hx_handle* h, uint32_t c_bucket, bool* answer) {
    *answer = false;
    uint32_t p = c_bucket;
    for (uint32_t i = 0; i <= MAX_NO_PUSH + 2; i++) {
        hx_c_bucket c;
        if (!p) return true;
        if (!read_c_bucket(h, p, &c)) return false;
        if (c.first_free < C_BUCKET_SIZE) return true;
        p = c.next;
    }
    *answer = true;
    return true;
}

// Opens a gap at `index` of `c_bucket`, carrying the entry a full c_bucket
// pushes out into the next one along the chain.
bool shift_entries(hx_handle* h, uint32_t c_bucket, uint32_t index) {
    bool carrying = false;
    uint8_t carried[CB_ENTRY_SIZE];
    uint32_t carries = 0;
    for (uint32_t guard = chain_limit(h, C_BUCKET_BYTES);; guard--) {
        if (!guard) return loops("c_bucket");
        hx_c_bucket c;
        if (!read_c_bucket(h, c_bucket, &c)) return false;
        uint8_t* b = page_write(h, c_bucket, C_BUCKET_BYTES);
        if (!b) return false;
        uint8_t* entries = b + CB_ENTRIES;
        memmove(entries + CB_ENTRY_SIZE * (index + 1), entries + CB_ENTRY_SIZE * index,
                CB_ENTRY_SIZE * (c.first_free - index));
        if (carrying) memcpy(entries, carried, CB_ENTRY_SIZE);
        if (c.first_free < C_BUCKET_SIZE) {
            store_word(b + CB_FIRST_FREE, c.first_free + 1);
            return true;
        }
        memcpy(carried, entries + CB_ENTRY_SIZE * C_BUCKET_SIZE, CB_ENTRY_SIZE);
        carrying = true;
        carries++;
        uint32_t next = c.next;
        hx_c_bucket n;
        if (next && !read_c_bucket(h, next, &n)) return false;
        if (!next || (carries > MAX_NO_PUSH + 1 && n.first_free >= C_BUCKET_SIZE)) {
            uint32_t fresh;
            if (!alloc_c_bucket(h, c.local_depth, &fresh) || !set_field(h, fresh, CB_NEXT, next) ||
                !set_field(h, c_bucket, CB_NEXT, fresh))
                return false;
            next = fresh;
        }
        c_bucket = next;
        index = 0;
    }
}

// Splits the chain of key's slot in two of one more local depth; false in
// *split when its depth already equals the global depth.
bool split_c_bucket_chain(hx_handle* h, int32_t key, bool* split) {
    *split = false;
    hx_directory d;
    uint32_t first;
    if (!read_directory(h, &d) || !directory_slot(h, d, uint32_t(key) & d.mask, &first)) return false;
    hx_c_bucket c;
    if (!read_c_bucket(h, first, &c)) return false;
    uint32_t w = c.local_depth;
    if (w >= d.global_depth) return true;
    uint32_t side[2], tail[2];
    if (!alloc_c_bucket(h, w + 1, &side[0]) || !alloc_c_bucket(h, w + 1, &side[1])) return false;
    tail[0] = side[0], tail[1] = side[1];
    uint32_t a = 1u << w, low = uint32_t(key) & (a - 1);
    for (uint32_t s = low; s < d.num_entries; s += a) {
        if (!write_word(h, d.pointer + DIR_SLOTS + 4 * s, side[(s >> w) & 1])) return false;
    }
    uint32_t limit = chain_limit(h, C_BUCKET_BYTES);
    for (uint32_t p = first; p; limit--) {
        if (!limit) return loops("c_bucket");
        if (!read_c_bucket(h, p, &c)) return false;
        for (uint32_t i = 0; i < c.first_free; i++) {
            hx_entry e;
            if (!read_entry(h, p, i, &e)) return false;
            int s = (uint32_t(e.key) >> w) & 1;
            hx_c_bucket t;
            if (!read_c_bucket(h, tail[s], &t)) return false;
            if (t.first_free >= C_BUCKET_SIZE) {
                uint32_t fresh;
                if (!alloc_c_bucket(h, w + 1, &fresh) || !set_field(h, tail[s], CB_NEXT, fresh)) return false;
                tail[s] = fresh;
                t.first_free = 0;
            }
            if (!write_entry(h, tail[s], t.first_free, e) || !set_field(h, tail[s], CB_FIRST_FREE, t.first_free + 1))
                return false;
        }
        p = c.next;
    }
    if (!free_c_bucket_chain(h, first)) return false;
    *split = true;
    return true;
}

bool double_directory(hx_handle* h, int32_t key, bool* doubled) {
    *doubled = false;
    hx_directory d;
    if (!read_directory(h, &d)) return false;
    if (d.global_depth >= MAX_GLOBAL_DEPTH) return true;
    uint32_t n = d.num_entries, moved;
    if (!space_realloc(h, d.pointer, 4 * n + DIR_SLOTS, 8 * n + DIR_SLOTS, true, &moved)) return false;
    h->info.directory = moved;
    uint32_t header[3] = {d.global_depth + 1, 2 * d.mask + 1, 2 * n};
    if (!space_write(h, header, moved, sizeof header)) return false;
    for (uint32_t s = 0; s < n; s++) {
        uint32_t slot;
        if (!read_word(h, moved + DIR_SLOTS + 4 * s, &slot) || !write_word(h, moved + DIR_SLOTS + 4 * (n + s), slot))
            return false;
    }
    return split_c_bucket_chain(h, key, doubled);
}

}  // namespace

bool hx_lookup(hx_handle* h, int32_t key, bool* found, uint32_t* c_bucket, uint32_t* index, uint32_t* p_bucket) {
    *found = false;
    hx_directory d;
    uint32_t slot, first, cb = 0;
    int i = -1;
    bool exact = false, ok = true;
    if (!read_directory(h, &d)) return false;
    slot = uint32_t(key) & d.mask;
    if (!directory_slot(h, d, slot, &first)) return false;
    const hx_fence* f = first ? fence_of(h, d, slot, first, &ok) : nullptr;
    if (f) {
        uint32_t k = 0;
        while (k < f->count && f->last_key[k] < key) k++;
        if (k < f->count) {
            // The fence's c_bucket is read once more, as any other, for its
            // count, straight from its page; the search asks for all of its
            // lines at once.
            cb = f->c_bucket[k];
            const uint8_t* b = page_read(h, cb, C_BUCKET_BYTES);
            if (!b) return false;
            uint32_t count = load_word(b + CB_FIRST_FREE);
            if (count > C_BUCKET_SIZE) return hx_fail("Damaged c_bucket at %ld", long(cb));
            if (!search_c_bucket(h, cb, count, key, &i, &exact)) return false;
        } else if (f->rest && !find_insert_position(h, f->rest, key, &cb, &i, &exact)) {
            return false;
        }
    } else if (!ok || !find_insert_position(h, first, key, &cb, &i, &exact)) {
        return false;
    }
    if (!exact) return true;
    hx_entry e;
    if (!read_entry(h, cb, uint32_t(i), &e)) return false;
    uint32_t limit = chain_limit(h, P_BUCKET_BYTES);
    for (uint32_t p = e.head; p; limit--) {
        if (!limit) return loops("p_bucket");
        hx_p_bucket b;
        if (!read_p_bucket(h, p, &b)) return false;
        if (b.used != b.deleted) {
            *found = true;
            *c_bucket = cb;
            *index = uint32_t(i);
            *p_bucket = p;
            return true;
        }
        p = b.next;
    }
    return true;
}

bool hx_insert(hx_handle* h, int32_t key, uint32_t record, bool split_allowed) {
    for (;;) {
        hx_directory d;
        uint32_t slot = 0, first;
        if (!read_directory(h, &d)) return false;
        slot = uint32_t(key) & d.mask;
        if (!directory_slot(h, d, slot, &first)) return false;
        if (!first) {
            if (!alloc_c_bucket(h, 1, &first) || !write_word(h, d.pointer + DIR_SLOTS + 4 * slot, first))
                return false;
        }
        uint32_t cb;
        int index;
        bool exact;
        if (!find_insert_position(h, first, key, &cb, &index, &exact)) return false;
        if (exact) return append_record(h, cb, uint32_t(index), record);
        uint32_t chain;
        if (index < 0) {
            hx_c_bucket c;
            if (!read_c_bucket(h, cb, &c)) return false;
            if (c.first_free >= C_BUCKET_SIZE) {
                uint32_t fresh;
                if (!alloc_c_bucket(h, c.local_depth, &fresh) || !set_field(h, cb, CB_NEXT, fresh)) return false;
                cb = fresh;
                c.first_free = 0;
            }
            if (!new_record_chain(h, record, &chain) || !write_entry(h, cb, c.first_free, {key, chain, chain}))
                return false;
            return set_field(h, cb, CB_FIRST_FREE, c.first_free + 1);
        }
        if (split_allowed) {
            bool overfull, grown = false;
            if (!chain_needs_split(h, cb, &overfull)) return false;
            if (overfull) {
                if (!split_c_bucket_chain(h, key, &grown)) return false;
                if (!grown && !double_directory(h, key, &grown)) return false;
            }
            split_allowed = false;
            if (grown) continue;
        }
        if (!shift_entries(h, cb, uint32_t(index)) || !new_record_chain(h, record, &chain)) return false;
        return write_entry(h, cb, uint32_t(index), {key, chain, chain});
    }
}

bool delete_from_index(hx_handle* h, int32_t key, uint32_t record) {
    bool found;
    uint32_t cb, index, p;
    if (!hx_lookup(h, key, &found, &cb, &index, &p)) return false;
    if (!found) return true;
    for (uint32_t limit = chain_limit(h, P_BUCKET_BYTES); p; limit--) {
        if (!limit) return loops("p_bucket");
        hx_p_bucket b;
        if (!read_p_bucket(h, p, &b)) return false;
        for (uint32_t s = 0; s < b.used; s++) {
            if (b.slot[s] == record) {
                return write_word(h, p + PB_SLOTS + 4 * s, 0) &&
                       write_word(h, p + PB_COUNTS, b.used | ((b.deleted + 1) << 16));
            }
        }
        p = b.next;
    }
    return true;
}

bool hx_next_key(hx_handle* h, hx_key_cursor* cursor, int32_t* key, bool* found) {
    *found = false;
    hx_directory d;
    if (!read_directory(h, &d)) return false;
    for (uint32_t limit = chain_limit(h, C_BUCKET_BYTES) + d.num_entries; cursor->slot < d.num_entries; limit--) {
        if (!limit) return loops("c_bucket");
        if (!cursor->c_bucket) {
            uint32_t first;
            if (!directory_slot(h, d, cursor->slot, &first)) return false;
            hx_c_bucket c;
            bool own = false;
            if (first) {
                if (!read_c_bucket(h, first, &c)) return false;
                own = (cursor->slot & ((1u << c.local_depth) - 1)) == cursor->slot;
            }
            if (!own) {
                cursor->slot++;
                continue;
            }
            cursor->c_bucket = first;
            cursor->entry = 0;
        }
        hx_c_bucket c;
        if (!read_c_bucket(h, cursor->c_bucket, &c)) return false;
        if (cursor->entry < c.first_free) {
            hx_entry e;
            if (!read_entry(h, cursor->c_bucket, cursor->entry++, &e)) return false;
            *key = e.key;
            *found = true;
            return true;
        }
        cursor->c_bucket = c.next;
        cursor->entry = 0;
        if (!c.next) cursor->slot++;
    }
    return true;
}

namespace {

// The line of hints that may hold `key`'s and the key's mark; null when
// there is no table.
hx_hint* hint_line(hx_handle* h, int32_t key, uint8_t** mark) {
    if (!h->hints) return nullptr;
    // Keys may be small consecutive numbers: their bits are mixed first.
    uint64_t k = uint32_t(key);
    size_t line = size_t((k * 0x9e3779b97f4a7c15ull) >> 32) & h->hint_mask & ~size_t(HINTS_PER_LINE - 1);
    *mark = reinterpret_cast<uint8_t*>(h->hints + h->hint_mask + 1) + (size_t((k * 0xc2b2ae3d27d4eb4full) >> 32) & h->hint_mask);
    return &h->hints[line];
}

// What the fetches found from the hints of a line.
hx_hint_found* hint_found(hx_handle* h, const hx_hint* line) {
    uint8_t* marks = reinterpret_cast<uint8_t*>(h->hints + h->hint_mask + 1);
    return reinterpret_cast<hx_hint_found*>(marks + h->hint_mask + 1) + (line - h->hints);
}

// Asks for the lines of the record at p that a small record fills: its
// header's and the next.
void prefetch_record(const hx_handle* h, uint32_t p) {
    if (!p) return;
    prefetch_page(h, p, p);
    if ((p & HX_PAGE_MASK) + 64 < HX_PAGESIZE) prefetch_page(h, p, p + 64);
}

// Sizes the table to the database, up to HINTS_PER_WAY for each way of the
// cache: a table much larger than the database would cost a page fault
// for nearly every hint it takes.
void size_hints(hx_handle* h) {
    uint64_t want = (uint64_t(h->info.first_free) / HX_PAGESIZE + 1) * HINTS_PER_PAGE;
    uint64_t most = uint64_t(h->set_count) * 2 * HINTS_PER_WAY;
    uint32_t count = 256;
    while (count < want && count < most) count *= 2;
    if (h->hints && count <= h->hint_mask + 1) return;
    release_large_block(h->hints, hint_block_bytes(h->hint_mask + 1));
    h->hints = static_cast<hx_hint*>(large_block(hint_block_bytes(count), true));
    h->hint_mask = h->hints ? count - 1 : 0;
}

}  // namespace

bool hx_find(hx_handle* h, int32_t key, bool* found, uint32_t* p_bucket, hx_hint_found** found_there) {
    if (found_there) *found_there = nullptr;
    uint8_t* mark;
    uint8_t now = uint8_t(h->changes);
    hx_hint* line = hint_line(h, key, &mark);
    hx_hint_found* there = line ? hint_found(h, line) : nullptr;
    // The line and what its fetches found are asked for with the mark, not
    // after it: a hit waits for one of them, and a miss writes the line at
    // its end.
    if (line) __builtin_prefetch(line), __builtin_prefetch(there);
    if (line && *mark == now) {
        for (uint32_t i = 0; i < HINTS_PER_LINE; i++) {
            if (line[i].changes == h->changes && line[i].key == key) {
                *found = true;
                *p_bucket = line[i].p_bucket;
                prefetch_record(h, there[i].record);
                if (found_there) *found_there = &there[i];
                return true;
            }
        }
    }
    uint32_t c_bucket, index;
    if (!hx_lookup(h, key, found, &c_bucket, &index, p_bucket)) return false;
    if (!*found) return true;
    size_hints(h);
    if (!(line = hint_line(h, key, &mark))) return true;
    // A stale hint's place first, else one of the line's chosen by the key.
    uint32_t i = 0;
    while (i < HINTS_PER_LINE && line[i].changes == h->changes) i++;
    if (i == HINTS_PER_LINE) i = (uint32_t(key) ^ uint32_t(key) >> 16) % HINTS_PER_LINE;
    line[i] = {h->changes, key, *p_bucket};
    there = hint_found(h, line);
    there[i] = {};
    if (found_there) *found_there = &there[i];
    *mark = now;
    return true;
}
