// Buckets, the directory of a new database, the open-database handles, and
// the checked readers of the index's records: every record read from the
// file is tested against the database space before anything trusts it.
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "hx.h"

// The circular list of open handles, through its sentinel (only its links
// are used).
extern hx_handle handle_list;
// Both links point at handle_list itself, not at the local s, because s is only copied out of
// here. An empty list is therefore a sentinel whose next is its own address, and linking or
// unlinking needs no case for an empty list.
static hx_handle make_sentinel() {
    hx_handle s;
    memset(&s, 0, sizeof s);
    s.next = s.prev = &handle_list;
    return s;
}
hx_handle handle_list = make_sentinel();

// The walk compares addresses and never follows h, so a pointer whose handle has already been
// freed can be asked about without being read.
bool hx_handle_is_open(const hx_handle* h) {
    if (!h) return false;
    for (hx_handle* at = handle_list.next; at != &handle_list; at = at->next)
        if (at == h) return true;
    return false;
}

// Handles are linked in at the front, so this is the one opened last, or null when the list holds
// only the sentinel.
hx_handle* hx_first_handle() { return handle_list.next == &handle_list ? nullptr : handle_list.next; }

// The copy comes from hx_mem and belongs to the caller, who gives it back through hx_mem.release.
// Null means no memory was left.
static char* copy_text(const char* text, bool slashes) {
    size_t n = strlen(text);
    char* copy = static_cast<char*>(hx_mem.alloc(n + 1));
    if (!copy) return nullptr;
    memcpy(copy, text, n + 1);
    if (slashes)
        for (char* c = copy; *c; c++)
            if (*c == '\\') *c = '/';
    return copy;
}

// The handle joins the list only as the last step, so a half-built one is never found by a walk
// over the open handles.
hx_handle* new_hx_handle(const char* dir_name, const char* mode, uint32_t cache_pages) {
    hx_handle* h = static_cast<hx_handle*>(hx_mem.alloc(sizeof(hx_handle)));
    if (!h) return nullptr;
    memset(h, 0, sizeof *h);
    // Zero is a valid descriptor, so the zeros left by memset would pass for open files when the
    // handle is freed.
    h->info_fd = h->dir_fd = h->journal_fd = -1;
    h->sync = 1;
    // directory_checked starts at 0 from the memset, so a counter starting at 1 keeps
    // read_directory from taking its still empty header copy as checked.
    h->changes = 1;
    h->fd_capacity = 16;
    h->fd_table = static_cast<int*>(hx_mem.alloc(16 * sizeof(int)));
    h->dir_name = copy_text(dir_name, true);
    h->mode = copy_text(mode, false);
    if (!h->fd_table || !h->dir_name || !h->mode || !cache_init(h, cache_pages)) {
        free_hx_handle(h);
        return nullptr;
    }
    for (int i = 0; i < 16; i++) h->fd_table[i] = -1;
    h->next = handle_list.next;
    h->prev = &handle_list;
    // The old first handle is reached through handle_list.next, so its back link must be set
    // before the next line overwrites that pointer.
    handle_list.next->prev = h;
    handle_list.next = h;
    return h;
}

// Closes descriptors and drops the cache without writing a page: changes that should survive must
// have been journalled or written before this call.
void free_hx_handle(hx_handle* h) {
    // A null next marks a handle that was never linked, as when new_hx_handle gives up midway.
    if (h->next) {
        h->prev->next = h->next;
        h->next->prev = h->prev;
    }
    if (h->fd_table) {
        for (int i = 0; i < h->fd_capacity; i++)
            if (h->fd_table[i] >= 0) close(h->fd_table[i]);
        hx_mem.release(h->fd_table);
    }
    for (int fd : {h->info_fd, h->journal_fd, h->dir_fd})
        if (fd >= 0) close(fd);
    cache_release(h);
    release_lookup_aids(h);
    if (h->dir_name) hx_mem.release(h->dir_name);
    if (h->mode) hx_mem.release(h->mode);
    hx_mem.release(h);
}


// ---- Checked readers.

bool read_directory(hx_handle* h, hx_directory* out) {
    uint32_t p = h->info.directory;
    // Every lookup starts here: a header checked since the last change of
    // the space is still good.
    if (h->directory_checked == h->changes && h->directory.pointer == p && p) {
        *out = h->directory;
        return true;
    }
    uint32_t header[3];
    if (!p) return hx_fail("The database has no directory");
    if (p & 3) return hx_fail("Misaligned directory at %ld", long(p));
    if (!space_read(h, p, header, sizeof header)) return false;
    uint32_t depth = header[0], mask = header[1], entries = header[2];
    // Mask and entry count both follow from the depth, so the three words check one another: depth
    // 3 requires mask 7 and 8 entries.
    if (depth < 1 || depth > MAX_GLOBAL_DEPTH || mask != (1u << depth) - 1 || entries != 1u << depth)
        return hx_fail("Damaged directory at %ld: global_depth=%ld, mask=%ld, num_entries=%ld", long(p),
                       long(depth), long(mask), long(entries));
    // The sum is made in 64 bits, since a pointer near the top of 32 bits would wrap round and
    // pass.
    if (uint64_t(p) + DIR_SLOTS + 4ull * entries > h->info.first_free)
        return hx_fail("Pointer out of range! Ptr=%ld, first_free=%ld", long(p), long(h->info.first_free));
    *out = {p, depth, mask, entries};
    h->directory = *out;
    // page_write, page_new and tx_rollback raise h->changes, so this stamp expires with the next
    // change to any page, not just the directory's.
    h->directory_checked = h->changes;
    return true;
}

// The slot is not compared with the entry count, so the caller must have masked it to the
// directory's size already.
bool directory_slot(hx_handle* h, const hx_directory& d, uint32_t slot, uint32_t* out) {
    return read_word(h, d.pointer + DIR_SLOTS + 4 * slot, out);
}

// Fills out before testing it, so its contents count only when true comes back. The bound on
// first_free is what lets callers index entries up to it without leaving the bucket.
bool read_c_bucket(hx_handle* h, uint32_t p, hx_c_bucket* out) {
    if (!p) return hx_fail("Null c_bucket");
    const uint8_t* b = page_read(h, p, C_BUCKET_BYTES);
    if (!b) return false;
    *out = {p, load_word(b + CB_LOCAL_DEPTH), load_word(b + CB_FIRST_FREE), load_word(b + CB_NEXT)};
    if (out->local_depth > MAX_GLOBAL_DEPTH || out->first_free > C_BUCKET_SIZE)
        return hx_fail("Damaged c_bucket at %ld", long(p));
    return true;
}

// The index is taken as it is: it must lie below the first_free of a bucket that read_c_bucket has
// accepted.
bool read_entry(hx_handle* h, uint32_t c_bucket, uint32_t index, hx_entry* out) {
    const uint8_t* e = page_read(h, c_bucket + CB_ENTRIES + CB_ENTRY_SIZE * index, CB_ENTRY_SIZE);
    if (!e) return false;
    *out = {int32_t(load_word(e)), load_word(e + 4), load_word(e + 8)};
    return true;
}

bool read_p_bucket(hx_handle* h, uint32_t p, hx_p_bucket* out) {
    if (!p) return hx_fail("Null p_bucket");
    const uint8_t* b = page_read(h, p, P_BUCKET_BYTES);
    if (!b) return false;
    // One word carries both counts, the used slots in the low half and the deleted ones in the
    // high half: 0x00010003 is 3 used, 1 of them deleted. Hence deleted may not exceed used.
    uint32_t counts = load_word(b + PB_COUNTS);
    *out = {p, load_word(b + PB_NEXT), counts & 0xffff, counts >> 16, {load_word(b + PB_SLOTS), load_word(b + PB_SLOTS + 4)}};
    if (out->used > P_BUCKET_SIZE || out->deleted > out->used) return hx_fail("Damaged p_bucket at %ld", long(p));
    return true;
}

bool read_record_header(hx_handle* h, uint32_t p, uint32_t* size, uint32_t* key_list) {
    if (!p) return hx_fail("Null record");
    uint32_t header[2];
    // Every fetch reads a header: one on a single page comes straight from
    // its frame.
    if ((p & HX_PAGE_MASK) + sizeof header <= HX_PAGESIZE) {
        const uint8_t* at = page_read(h, p, sizeof header);
        if (!at) return false;
        header[0] = load_word(at);
        header[1] = load_word(at + 4);
    } else if (!space_read(h, p, header, sizeof header)) {
        return false;
    }
    // Adding in 64 bits keeps a huge damaged size from wrapping below first_free. The key list
    // pointer is handed on untested; read_record looks into it.
    if (uint64_t(p) + RECORD_HEADER + header[0] > h->info.first_free)
        return hx_fail("Damaged record at %ld: size %ld", long(p), long(header[0]));
    *size = header[0];
    *key_list = header[1];
    return true;
}

bool read_record(hx_handle* h, uint32_t p, hx_record* out) {
    uint32_t header[2];
    if (!read_record_header(h, p, &header[0], &header[1])) return false;
    // The list's length is known only from its first two words, so those are read alone and the
    // whole list is asked for afterwards.
    const uint8_t* keys = page_read(h, header[1], 8);
    if (!keys) return false;
    uint32_t declared = load_word(keys), used = load_word(keys + 4);
    // The bound on declared comes first, so that 4 * declared cannot overflow in the page_read
    // after it.
    if (declared > MAX_RECORD_KEYS || used > declared || !page_read(h, header[1], 8 + 4 * declared))
        return hx_fail("Damaged key list at %ld", long(header[1]));
    *out = {p, header[0], header[1], declared, used};
    return true;
}

// ---- Buckets.

bool alloc_c_bucket(hx_handle* h, uint32_t local_depth, uint32_t* out) {
    uint32_t p;
    if (!space_alloc(h, C_BUCKET_BYTES, false, &p)) return false;
    uint8_t* b = page_write(h, p, C_BUCKET_BYTES);
    if (!b) return false;
    store_word(b + CB_PRINT_PASS, 0);
    store_word(b + CB_PRINT_SLOT, 0);
    store_word(b + CB_LOCAL_DEPTH, local_depth);
    store_word(b + CB_FIRST_FREE, 0);
    store_word(b + CB_NEXT, 0);
    *out = p;
    return true;
}

// The next pointer is copied into c before space_free, which overwrites the block's first word
// with a free-stack link. The limit ends the walk on a chain that leads back into itself. After a
// failure the buckets already freed stay freed unless the transaction is rolled back.
bool free_c_bucket_chain(hx_handle* h, uint32_t first) {
    uint32_t limit = chain_limit(h, C_BUCKET_BYTES);
    for (uint32_t p = first; p; limit--) {
        hx_c_bucket c;
        if (!limit) return hx_fail("A c_bucket chain loops");
        if (!read_c_bucket(h, p, &c) || !space_free(h, p, C_BUCKET_BYTES)) return false;
        p = c.next;
    }
    return true;
}

bool alloc_p_bucket(hx_handle* h, uint32_t* out) {
    uint32_t p;
    if (!space_alloc(h, P_BUCKET_BYTES, false, &p)) return false;
    uint8_t* b = page_write(h, p, P_BUCKET_BYTES);
    if (!b) return false;
    // Zeros give a null next pointer, no used or deleted slots and empty slot words, so no field
    // needs its own store.
    memset(b, 0, P_BUCKET_BYTES);
    *out = p;
    return true;
}

bool free_p_bucket_chain(hx_handle* h, uint32_t first) {
    uint32_t limit = chain_limit(h, P_BUCKET_BYTES);
    for (uint32_t p = first; p; limit--) {
        hx_p_bucket b;
        if (!limit) return hx_fail("A p_bucket chain loops");
        if (!read_p_bucket(h, p, &b) || !space_free(h, p, P_BUCKET_BYTES)) return false;
        p = b.next;
    }
    return true;
}

bool new_hash_directory(hx_handle* h, uint32_t* out) {
    uint32_t d, c;
    if (!space_alloc(h, DIR_SLOTS + 4 * INIT_DIR_SIZE, true, &d) || !alloc_c_bucket(h, 0, &c)) return false;
    // Depth 1, mask 1 and two slots that both name the one bucket. Its local depth of 0 is below
    // the global depth, so its first split can separate the slots without doubling the directory.
    uint32_t words[5] = {1, 1, INIT_DIR_SIZE, c, c};
    if (!space_write(h, words, d, sizeof words)) return false;
    *out = d;
    return true;
}
