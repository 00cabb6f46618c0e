// The external database: records kept under 32-bit integer keys in an
// extendible-hashing index, in a directory holding the info file "if" and
// the data file "0". This header is the contract between the files of the
// resource: the handle, the page cache, the space allocator, the index, the
// redo journal, the checker, and the operations the predicates call.
//
// Conventions of every file here:
// - A database pointer is an unsigned 32-bit byte offset in data file "0";
//   0 is null. All words in the database space are little-endian.
// - A function that can fail returns false (or a null pointer) after
//   hx_fail() has put the message into the last-message buffer; callers
//   pass the failure straight up, so an error unwinds every frame normally.
// - Every change to the database space happens inside a transaction (one
//   store, one delete, the making of a new database). Its dirty pages stay
//   in memory until the transaction ends; the journal then takes them,
//   with the info record, before any of them is written in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the database format is little-endian");

constexpr uint32_t HX_FMT_VER = 'A';
constexpr uint32_t HX_PAGESIZE = 1024;
constexpr uint32_t HX_PAGE_MASK = HX_PAGESIZE - 1;
constexpr uint32_t INIT_DIR_SIZE = 2;
constexpr uint32_t MAX_DIR_SIZE = 65536;
constexpr uint32_t MAX_GLOBAL_DEPTH = 16;
constexpr uint32_t C_BUCKET_SIZE = 82;
constexpr uint32_t P_BUCKET_SIZE = 2;
constexpr uint32_t MAX_NO_PUSH = 3;
constexpr uint32_t ALLOC_QUANTUM = 16;
constexpr uint32_t FREE_STACKS = 64;
constexpr uint32_t MAX_DATA_FILES = 201;
// The frontier may not pass this: pointers are 32 bits, and a record's
// size word plus its header must not wrap.
constexpr uint32_t HX_SPACE_LIMIT = 0xfffff000u;
// The cache size the Part of the design started from: 512 KB.
constexpr uint32_t HX_DEFAULT_CACHE_PAGES = 512;

// c_bucket layout.
constexpr uint32_t CB_PRINT_PASS = 0, CB_PRINT_SLOT = 4, CB_LOCAL_DEPTH = 8, CB_FIRST_FREE = 12,
                   CB_NEXT = 16, CB_ENTRIES = 20, CB_ENTRY_SIZE = 12;
constexpr uint32_t C_BUCKET_BYTES = CB_ENTRIES + (C_BUCKET_SIZE + 1) * CB_ENTRY_SIZE;  // 1016
// p_bucket layout: next, used | deleted << 16, two slots.
constexpr uint32_t PB_NEXT = 0, PB_COUNTS = 4, PB_SLOTS = 8;
constexpr uint32_t P_BUCKET_BYTES = 16;
// Directory layout.
constexpr uint32_t DIR_GLOBAL_DEPTH = 0, DIR_MASK = 4, DIR_NUM_ENTRIES = 8, DIR_SLOTS = 12;
// A record: size, key list pointer, then the data.
constexpr uint32_t RECORD_HEADER = 8;
constexpr uint32_t MAX_RECORD_KEYS = (HX_PAGESIZE - 8) / 4;  // 254

// The info record: 72 words at offset 0 of "if".
struct hx_info {
    uint32_t version;
    uint32_t c_bucket_size;
    uint32_t p_bucket_size;
    uint32_t page_size;
    uint32_t first_free;
    uint32_t data_files;
    uint32_t directory;
    uint32_t free_stacks[FREE_STACKS];
    uint32_t dump_pass;
};
static_assert(sizeof(hx_info) == 288, "the info record is 288 bytes");

constexpr uint32_t HX_EMPTY_WAY = 0xffffffffu;

// What a chain walk needs of a c_bucket: its depth, its entry count, its
// next c_bucket and its last key (when it has entries).
struct hx_c_bucket_head {
    uint32_t local_depth, first_free, next;
    int32_t last_key;
};

// One way of a set. A way holding a page whose start is a c_bucket keeps
// that c_bucket's head beside it once a walk has read it, so that walking a
// chain touches only the sets and not the pages themselves; every change to
// the page's data drops it.
struct hx_way {
    uint32_t page;  // pointer of the page held, or HX_EMPTY_WAY
    uint8_t dirty;
    uint8_t has_head;
    uint8_t head_depth;
    uint8_t head_count;
    uint32_t head_next;
    int32_t head_last_key;
    uint32_t dirty_index;  // its place in the handle's dirty_ways while dirty
    uint32_t number;       // the way's page frame: data at number * HX_PAGESIZE
    // Committed through the journal but not yet written in place: written
    // when the way is given up, or at the next checkpoint.
    uint8_t unwritten;
};

struct alignas(64) hx_cache_set {
    int32_t last_used_way;
    hx_way way[2];
};

// Pages outside the ways: dirty pages evicted while a transaction runs
// (they may not reach the file before the journal has them), and the
// before-images that let a failed transaction be taken back.
struct hx_page_map;
struct hx_fence;
struct hx_hint;

// A directory's header, checked against the space.
struct hx_directory {
    uint32_t pointer, global_depth, mask, num_entries;
};

struct hx_handle {
    hx_handle* next;
    hx_handle* prev;
    char* dir_name;
    char* mode;
    int info_fd;
    hx_info info;
    int fd_capacity;
    int* fd_table;
    int dir_fd;     // the directory, held under flock
    int journal_fd;
    int writable;
    int sync;
    int poisoned;
    // Page cache: a power of two of 2-way sets.
    uint32_t set_count;
    hx_cache_set* sets;
    uint8_t* frames;        // the ways' page data
    size_t frames_bytes;
    // Page number -> the way that holds it, plus 1 (0: none), grown with
    // the file: a hit costs one load here instead of a set's line, and a
    // byte a page keeps the table small enough to stay near the processor.
    // A way's frame follows from its set and its index.
    uint8_t* page_ways;
    uint32_t page_ways_count;
    hx_way** dirty_ways;   // the dirty ways, in no order
    uint32_t dirty_count;
    hx_page_map* spilled;  // dirty pages evicted before the journal took them
    // The running transaction.
    int tx_active;
    hx_page_map* tx_before;  // page -> its content before the transaction (null: it was clean)
    hx_info tx_info;
    uint32_t tx_pending_record, tx_pending_key_list, tx_last_p_bucket;
    int tx_last_slot;
    hx_info disk_info;  // the info record as last committed
    int info_unwritten;  // the info file does not hold it yet
    uint64_t journal_size;       // where the next record goes
    uint64_t journal_allocated;  // bytes of the journal file written with zeros or records
    uint32_t journal_seq;
    // Store in progress.
    uint32_t pending_record;
    uint32_t pending_key_list;
    uint32_t last_p_bucket;
    int last_slot;
    uint64_t hits, misses;  // counted for the statistics
    // Changes to the database space so far (from 1), and the index's
    // lookup fences, which stand for the chains as of one such count.
    uint64_t changes;
    hx_fence* fences;
    uint32_t fence_slots;
    hx_hint* hints;  // the lookup hints: a power of two of them
    uint32_t hint_mask;
    hx_directory directory;  // the directory's header as last checked,
    uint64_t directory_checked;  // at this change count
};

// ---- Memory of the resource (cache.cpp). The resource entry points these at
// the engine's allocator; alone, the storage layer uses the C library's.
struct hx_memory {
    void* (*alloc)(size_t);
    void* (*resize)(void*, size_t);
    void (*release)(void*);
};
extern hx_memory hx_mem;

// ---- Errors (top.cpp).
constexpr size_t HX_MESSAGE_SIZE = 256;
extern char hx_last_message_buffer[HX_MESSAGE_SIZE];
bool hx_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Page cache and space (cache.cpp).
// Whole reads and writes at an offset, through interruptions and short counts.
bool full_pread(int fd, void* buffer, size_t length, off_t offset);
bool full_pwrite(int fd, const void* buffer, size_t length, off_t offset);
// Zeroed blocks straight from the system, in large pages where it gives
// them: the cache and the index's fences are read at random, and small
// pages would make nearly every access miss the address translation caches.
// With `populate`, its pages are mapped at once rather than one fault at a
// time: for blocks that are soon written all over at random.
void* large_block(size_t bytes, bool populate = false);
void release_large_block(void* block, size_t bytes);
bool cache_init(hx_handle* h, uint32_t cache_pages);
void cache_release(hx_handle* h);
// The byte at p for reading, or null after an error; `length` bytes from p
// must lie inside p's page and below first_free. Its hit path is below.
inline const uint8_t* page_read(hx_handle* h, uint32_t p, uint32_t length);
const uint8_t* page_read_miss(hx_handle* h, uint32_t p, uint32_t length);
// The same for writing: the page is marked modified, and its content before
// the running transaction is kept so that the transaction can be taken back.
uint8_t* page_write(hx_handle* h, uint32_t p, uint32_t length);
// The same as page_read but does not mark the page: the dump's marks.
uint8_t* page_scribble(hx_handle* h, uint32_t p, uint32_t length);
// The head of the c_bucket at p, checked as read_c_bucket checks it.
bool read_c_bucket_head(hx_handle* h, uint32_t p, hx_c_bucket_head* out);
bool read_word(hx_handle* h, uint32_t p, uint32_t* out);
bool write_word(hx_handle* h, uint32_t p, uint32_t value);
bool create_data_file(hx_handle* h, uint32_t n);
bool space_alloc(hx_handle* h, uint32_t size, bool multipage, uint32_t* out);
bool space_free(hx_handle* h, uint32_t p, uint32_t size);
bool pop_free_stack(hx_handle* h, uint32_t k, uint32_t* out);
bool space_write(hx_handle* h, const void* source, uint32_t p, uint32_t length);
bool space_read(hx_handle* h, uint32_t p, void* destination, uint32_t length);
bool space_copy(hx_handle* h, uint32_t source, uint32_t destination, uint32_t length);
bool space_realloc(hx_handle* h, uint32_t p, uint32_t old_size, uint32_t new_size, bool multipage,
                   uint32_t* out);
// Transactions.
void tx_begin(hx_handle* h);
void tx_rollback(hx_handle* h);
void tx_forget(hx_handle* h);  // the transaction's changes stand
// Dirty pages, in page order, for the journal; `visit` returns false to stop.
uint32_t cache_dirty_count(const hx_handle* h);
// Without sync, an operation commits once this many pages are dirty.
uint32_t cache_dirty_limit(const hx_handle* h);
bool cache_each_dirty(hx_handle* h, bool (*visit)(void*, uint32_t, const uint8_t*), void* context);
// Once the journal holds the dirty pages: those moved aside are written in
// place, the ways' pages are left for later (unwritten).
bool cache_committed(hx_handle* h);
// Writes the unwritten pages in place, in page order.
bool cache_write_unwritten(hx_handle* h);
bool cache_has_spilled(const hx_handle* h);
int data_fd(const hx_handle* h);

// ---- Journal (journal.cpp).
constexpr const char* HX_JOURNAL_NAME = "redo";
// Writes the dirty pages and the info record to the journal (synced when
// the handle's sync is on), then in place.
bool journal_commit(hx_handle* h);
// Makes the files whole (synced) and empties the journal.
bool journal_checkpoint(hx_handle* h);
// At open, before the info record is read: applies the whole records of
// the directory's journal to the files and empties it.
bool journal_replay(const char* dir, int dir_fd, bool* replayed);

// ---- Buckets, directory, handles (alloc.cpp).
bool alloc_c_bucket(hx_handle* h, uint32_t local_depth, uint32_t* out);
bool free_c_bucket_chain(hx_handle* h, uint32_t first);
bool alloc_p_bucket(hx_handle* h, uint32_t* out);
bool free_p_bucket_chain(hx_handle* h, uint32_t first);
bool new_hash_directory(hx_handle* h, uint32_t* out);
hx_handle* new_hx_handle(const char* dir_name, const char* mode, uint32_t cache_pages);
void free_hx_handle(hx_handle* h);
bool hx_handle_is_open(const hx_handle* h);
hx_handle* hx_first_handle();

// Reading the index's records, each checked against the database space.
bool read_directory(hx_handle* h, hx_directory* out);
bool directory_slot(hx_handle* h, const hx_directory& d, uint32_t slot, uint32_t* out);
struct hx_c_bucket {
    uint32_t pointer, local_depth, first_free, next;
};
bool read_c_bucket(hx_handle* h, uint32_t p, hx_c_bucket* out);
struct hx_entry {
    int32_t key;
    uint32_t head, tail;
};
bool read_entry(hx_handle* h, uint32_t c_bucket, uint32_t index, hx_entry* out);
struct hx_p_bucket {
    uint32_t pointer, next, used, deleted, slot[2];
};
bool read_p_bucket(hx_handle* h, uint32_t p, hx_p_bucket* out);
struct hx_record {
    uint32_t pointer, size, key_list, declared, used;
};
bool read_record(hx_handle* h, uint32_t p, hx_record* out);
// Its size and key list pointer only, the size checked against the space.
bool read_record_header(hx_handle* h, uint32_t p, uint32_t* size, uint32_t* key_list);
// Bounds of walks over chains: no chain of a sound file is longer.
inline uint32_t chain_limit(const hx_handle* h, uint32_t object_size) { return h->info.first_free / object_size + 1; }

// ---- Index (insert.cpp).
bool hx_lookup(hx_handle* h, int32_t key, bool* found, uint32_t* c_bucket, uint32_t* index,
               uint32_t* p_bucket);
bool hx_insert(hx_handle* h, int32_t key, uint32_t record, bool split_allowed);
bool delete_from_index(hx_handle* h, int32_t key, uint32_t record);
// What a fetch found from a lookup hint's p_bucket on, while the hint is
// fresh: the first live slot's record (0 when not yet known), the slot,
// and whether no later place of the chain can hold a record.
struct hx_hint_found {
    uint32_t record;
    uint8_t slot, last;
};
// The same answer as hx_lookup's found and p_bucket, from the lookup hints
// when one is fresh. *found_there, when asked for, is what a fetch found
// from the p_bucket on, for the caller to take when its record is known
// and to set when it is not (null when there is no hint; valid until the
// next lookup).
bool hx_find(hx_handle* h, int32_t key, bool* found, uint32_t* p_bucket, hx_hint_found** found_there = nullptr);
// Frees the fences and the hints.
void release_lookup_aids(hx_handle* h);
// The index's keys in order of slot, then chain: from the cursor (slot 0,
// c_bucket 0, entry 0 to begin) to the next key, or false in *found at the
// end. Each chain is visited under the first slot that leads to it.
struct hx_key_cursor {
    uint32_t slot, c_bucket, entry;
};
bool hx_next_key(hx_handle* h, hx_key_cursor* cursor, int32_t* key, bool* found);

// ---- Operations (top.cpp): the C functions behind the predicates.
constexpr int HX_OPEN_NO_HANDLE = 11, HX_OPEN_BAD_MODE = 12, HX_OPEN_DB_ERROR = 13,
              HX_OPEN_NO_DIRECTORY = 14, HX_OPEN_MISSING = 15, HX_OPEN_DATA_EXISTS = 16,
              HX_OPEN_INCONSISTENT = 20;
extern uint32_t hx_cache_pages_setting;  // cache size of the next open, in pages
hx_handle* hx_open(const char* name, const char* mode, int* err);
hx_handle* hx_open_with(const char* name, const char* mode, uint32_t cache_pages, int sync, int* err);
void hx_close(hx_handle* h, int* err);
void hx_close_all();
const char* hx_last_message(int code);
void hx_start_store(hx_handle* h, int size, const void* data, int key_count, int* err);
void hx_store_key(hx_handle* h, int key, int* err);
void hx_end_store(hx_handle* h, int* p_bucket, int* slot, int* err);
// Takes back the store in progress: the keys already indexed, the record.
void hx_abort_store(hx_handle* h, int* err);
int hx_fetch_first(hx_handle* h, int key, int* p_bucket, int* slot, int* err);
int hx_fetch_next(hx_handle* h, int p_bucket, int* p_bucket1, int slot, int* slot1, int* err);
int hx_fetch_this(hx_handle* h, int p_bucket, int slot, int* err);
void hx_ref_to_pointer(hx_handle* h, int p_bucket, int slot, int* pointer);
// The record's data in the shared buffer (valid until the next call) and
// its length, or null with the message set.
const void* hx_pointer_to_buffer(hx_handle* h, int pointer, uint32_t* length);
// One step along the records of a key: the first live place at or after
// (p_bucket, slot), slot 0 to 2 (from the start of the key's chain when
// p_bucket is 0), its record pointer and the record's data with its length,
// straight from the page when the data lies in one (valid until the next
// call of the resource), and whether no later place along the chain can
// hold a record (so that a walk need not look). Found 1, 0 at the chain's
// end.
int hx_fetch_record(hx_handle* h, int key, int p_bucket, int slot, int* p_out, int* slot_out, int* pointer,
                    const void** data, uint32_t* length, bool* last, int* err);
int hx_delete(hx_handle* h, int p_bucket, int slot, int* err);
int hx_set_flag(hx_handle* h, int set, int flag, int value);
void hx_names(hx_handle* h, const char** dir_name, const char** mode);
// Reads the info record of an open "if", checking all of it.
bool read_info_record(int fd, hx_info* info, uint64_t data_file_size, bool has_data_file);

// ---- Statistics and counts (stats.cpp).
double hx_get_statistic(hx_handle* h, unsigned index, const char** name);
int hx_count_c_buckets(hx_handle* h, int slot, int* next);
int hx_count_free_areas(hx_handle* h, int size, int* next);

// ---- Key hash (keyhash.cpp): h from 0, each text of the term's chain in
// turn, then the result.
uint32_t hx_hash_bytes(uint32_t h, const char* text, size_t length);
int32_t hx_hash_result(uint32_t h);

// ---- Dump (print.cpp).
bool print_hx_handle(hx_handle* h, FILE* out);

// ---- Checker (check.cpp): walks the whole database; false with a text
// naming the first fault.
bool hx_check(hx_handle* h, char* report, size_t report_size);
// Reads everything a user could reach (the checker, the dump when `dump`
// is given, the counts, every key of every chain), heeding no error: what
// the tests and the fuzz target run over damaged files.
void hx_walk(hx_handle* h, FILE* dump);

// The frame of the page holding p when a way holds it, else null.
inline uint8_t* cached_frame(const hx_handle* h, uint32_t p) {
    uint32_t n = p / HX_PAGESIZE;
    uint32_t w = n < h->page_ways_count ? h->page_ways[n] : 0;
    return w ? h->frames + (size_t(n & (h->set_count - 1)) * 2 + w - 1) * HX_PAGESIZE : nullptr;
}

// Asks for the line at `offset` of page p's frame when the page is cached,
// so that a read of it soon waits less.
inline void prefetch_page(const hx_handle* h, uint32_t p, uint32_t offset) {
    if (const uint8_t* f = cached_frame(h, p)) __builtin_prefetch(f + (offset & HX_PAGE_MASK));
}

// Every read of the database space goes through here: the checks, then the
// page's frame from the page table; the sets are searched only on a miss.
inline const uint8_t* page_read(hx_handle* h, uint32_t p, uint32_t length) {
    uint32_t offset = p & HX_PAGE_MASK;
    if (uint64_t(p) + length > h->info.first_free || offset + length > HX_PAGESIZE) return page_read_miss(h, p, length);
    if (const uint8_t* f = cached_frame(h, p)) {
        h->hits++;
        return f + offset;
    }
    return page_read_miss(h, p, length);
}

// Little-endian words in page memory.
inline uint32_t load_word(const uint8_t* at) {
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}
inline void store_word(uint8_t* at, uint32_t v) { memcpy(at, &v, 4); }
