// The C functions behind the resource's predicates, in the types the
// generated glue calls them with (integers long, addresses ANYPOINTER), the
// companion predicates of our own, and the resource's init and deinit.
//
// Everything that travels to Prolog as an address lies in the engine space:
// the init function points the resource's allocator at QV_mem_alloc. A
// handle or buffer that comes back is looked up before it is used: handles
// among the open ones, buffers among those the companion handed out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <tolvane/tolvane.h>

#include "hx.h"
#include "terms.h"

namespace {

// 1 in a consistent build: the sizes the info record checks are the ones
// this build lays its buckets out with.
constexpr int build_consistency = C_BUCKET_BYTES == 1016 && sizeof(hx_info) == 288 && P_BUCKET_BYTES == 16;

hx_handle* handle(ANYPOINTER h) { return static_cast<hx_handle*>(h); }

// Record buffers the companion made, by address, with their lengths.
std::unordered_map<const void*, size_t>& record_buffers() {
    static auto* buffers = new std::unordered_map<const void*, size_t>;
    return *buffers;
}

void print_to(ANYPOINTER h, const char* file, const char* mode) {
    FILE* out = fopen(file, mode);
    if (!out) {
        hx_fail("The dump file %s cannot be opened", file);
        return;
    }
    print_hx_handle(handle(h), out);
    fclose(out);
}

}  // namespace

extern "C" {

void hx_init_check(int) {
    hx_mem = {QV_mem_alloc, QV_mem_resize, QV_mem_release};
    if (build_consistency && find_engine_space()) return;
    QV_term_ref culprit = QV_new_term_ref();
    QV_set_text_atom(culprit, "Inconsistent static hx parameters");
    QV_throw_ref(culprit);
}

// Unloading closes what is still open, so that it reaches the files.
void hx_deinit(int) { hx_close_all(); }

ANYPOINTER hx_open(char* dir, char* mode, long* err) {
    int e;
    if (!build_consistency) return (*err = HX_OPEN_INCONSISTENT, nullptr);
    hx_handle* h = hx_open(static_cast<const char*>(dir), static_cast<const char*>(mode), &e);
    *err = e;
    return h;
}

void hx_close(ANYPOINTER h, long* err) {
    int e;
    hx_close(handle(h), &e);
    *err = e;
}

char* hx_last_message(long) { return hx_last_message_buffer; }

long hx_fetch_first(ANYPOINTER h, long key, long* p_bucket, long* slot, long* err) {
    int p, s, e;
    int found = hx_fetch_first(handle(h), int(key), &p, &s, &e);
    *p_bucket = p, *slot = s, *err = e;
    return found;
}

long hx_fetch_next(ANYPOINTER h, long p_bucket, long* p_bucket1, long slot, long* slot1, long* err) {
    int p, s, e;
    int found = hx_fetch_next(handle(h), int(p_bucket), &p, int(slot), &s, &e);
    *p_bucket1 = p, *slot1 = s, *err = e;
    return found;
}

long hx_fetch_this(ANYPOINTER h, long p_bucket, long slot, long* err) {
    int e;
    int found = hx_fetch_this(handle(h), int(p_bucket), int(slot), &e);
    *err = e;
    return found;
}

void hx_ref_to_pointer(ANYPOINTER h, long p_bucket, long slot, long* pointer) {
    int p;
    hx_ref_to_pointer(handle(h), int(p_bucket), int(slot), &p);
    *pointer = p;
}

ANYPOINTER hx_pointer_to_buffer(ANYPOINTER h, long pointer) {
    uint32_t length;
    return const_cast<void*>(hx_pointer_to_buffer(handle(h), int(pointer), &length));
}

void hx_start_store(ANYPOINTER h, long size, ANYPOINTER buffer, long key_count, long* err) {
    auto known = record_buffers().find(buffer);
    if (size < 0 || known == record_buffers().end() || size_t(size) > known->second) {
        hx_fail("Not a record buffer of %ld bytes", size);
        *err = 1;
        return;
    }
    int e;
    hx_start_store(handle(h), int(size), buffer, int(key_count), &e);
    *err = e;
}

void hx_store_key(ANYPOINTER h, long key, long* err) {
    int e;
    hx_store_key(handle(h), int(key), &e);
    *err = e;
}

void hx_end_store(ANYPOINTER h, long* p_bucket, long* slot, long* err) {
    int p, s, e;
    hx_end_store(handle(h), &p, &s, &e);
    *p_bucket = p, *slot = s, *err = e;
}

long hx_delete(ANYPOINTER h, long p_bucket, long slot, long* err) {
    int e;
    int deleted = hx_delete(handle(h), int(p_bucket), int(slot), &e);
    *err = e;
    return deleted;
}

void hx_no_op(void) {}
void hx_sleep_no_op(long) {}

double hx_get_statistic(ANYPOINTER h, long index, char** name) {
    const char* n;
    double value = hx_get_statistic(handle(h), unsigned(index), &n);
    *name = const_cast<char*>(n);
    return value;
}

long hx_count_c_buckets(ANYPOINTER h, long slot, long* next) {
    int n;
    int count = hx_count_c_buckets(handle(h), int(slot), &n);
    *next = n;
    return count;
}

long hx_count_free_areas(ANYPOINTER h, long size, long* next) {
    int n;
    int count = hx_count_free_areas(handle(h), int(size), &n);
    *next = n;
    return count;
}

void hx_print1(ANYPOINTER h) {
    print_hx_handle(handle(h), stdout);
    fflush(stdout);
}
void hx_print2(ANYPOINTER h, char* file) { print_to(h, file, "w"); }
void hx_print3(ANYPOINTER h, char* file, char* mode) { print_to(h, file, mode); }

void hx_names(ANYPOINTER h, char** dir, char** mode) {
    const char *d, *m;
    hx_names(handle(h), &d, &m);
    *dir = const_cast<char*>(d);
    *mode = const_cast<char*>(m);
}

long hx_set_flag(ANYPOINTER h, long set, long flag, long value) {
    return hx_set_flag(handle(h), int(set), int(flag), int(value));
}

// ---- The companion.

// The term's record in a new buffer of the engine's, and its length; a null
// buffer when the term has none.
void hx_term_record(QV_term_ref term, ANYPOINTER* buffer, long* size) {
    *buffer = nullptr;
    *size = 0;
    std::string bytes;
    if (!encode_term(term, bytes)) return;
    void* block = QV_mem_alloc(bytes.size());
    if (!block) return;
    QV_copy_bytes(bytes.data(), block, bytes.size());
    record_buffers()[block] = bytes.size();
    *buffer = block;
    *size = long(bytes.size());
}

void hx_free_record(ANYPOINTER buffer) {
    if (record_buffers().erase(buffer)) QV_mem_release(buffer);
}

// The term of the record at `pointer`, decoded at once from the shared
// buffer; 0 with the message set when there is none.
long hx_record_term(ANYPOINTER h, long pointer, QV_term_ref out) {
    uint32_t length;
    const void* data = hx_pointer_to_buffer(handle(h), int(pointer), &length);
    if (!data) return 0;
    if (!decode_term(data, length, out)) return (hx_fail("The record at %ld holds no term", pointer), 0);
    return 1;
}

// Stores Term under the key hash of every key of the list Keys in one
// call, so that nothing can come between the first key and the last; after
// an error the keys already indexed are taken back. Err is 0, 1 after a
// database error, and -2 when Keys is not a proper list of ground terms
// (the library then says which error).
void hx_store_term(ANYPOINTER h, QV_term_ref term, QV_term_ref keys, long* err) {
    *err = 1;
    QV_term_ref mark = QV_new_term_refs(0);
    QV_term_ref list = QV_new_term_ref(), head = QV_new_term_ref();
    QV_set_term(list, keys);
    // Kept from call to call, so that a store costs no allocation for them.
    static std::vector<int> hashes;
    static QV_term nil = QV_term(QV_intern_text("[]"));
    hashes.clear();
    long hash;
    bool ground = true;
    // A list longer than a record may have is read to its end all the same,
    // so that its errors are told first.
    while (ground && QV_read_list_cell(list, head, list)) {
        ground = atomic_key_hash(term_word(head), &hash) || ground_key_hash(head, &hash);
        if (hashes.size() <= MAX_RECORD_KEYS) hashes.push_back(int(hash));
    }
    bool proper = ground && term_word(list) == nil;
    QV_reset_term_refs(mark);
    if (!proper) return (void)(hx_fail("The keys are not a list of ground terms"), *err = -2);
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    std::string bytes;
    if (!encode_term(term, bytes)) return (void)hx_fail("The term cannot be stored");
    int e;
    hx_start_store(handle(h), int(bytes.size()), bytes.data(), int(hashes.size()), &e);
    for (size_t i = 0; i < hashes.size() && !e; i++) {
        hx_store_key(handle(h), hashes[i], &e);
        if (e) {
            int ignored;
            hx_abort_store(handle(h), &ignored);
        }
    }
    int p, slot;
    if (!e) hx_end_store(handle(h), &p, &slot, &e);
    *err = e;
}

// The term of the record at a place: 1 and the term, 0 when the place holds
// no record, -1 with the message set after an error.
long hx_place_term(ANYPOINTER h, long p_bucket, long slot, QV_term_ref out) {
    int e, pointer;
    int found = hx_fetch_this(handle(h), int(p_bucket), int(slot), &e);
    if (e) return -1;
    if (!found) return 0;
    hx_ref_to_pointer(handle(h), int(p_bucket), int(slot), &pointer);
    if (!pointer) return 0;
    return hx_record_term(h, pointer, out) ? 1 : -1;
}

// The handle in the library's term '$hx_db'(Handle) of a database, read
// from the term's words, or null when the term is none.
hx_handle* db_handle(QV_term_ref db) {
    static QV_term db_functor = QV_functor_word(QV_term(QV_intern_text("$hx_db")), 1);
    QV_term t = term_word(db);
    if (!QV_is_struct(t)) return nullptr;
    const QV_term* cells = QV_cell(engine_space, QV_compound_addr(t));
    if (cells[0] != db_functor) return nullptr;
    QV_term h = QV_deref(engine_space, cells[1]);
    QV_eaddr at = QV_is_small(h) ? QV_address_of_word(h) : 0;
    return at ? handle(QV_space_ptr(engine_space, at)) : nullptr;
}

// One step of db_fetch/3 in one call, for the database `db` (the library's
// term of it) and the ground term `key`, over the records stored under key
// (the record's keys compared as bytes, so records that only share the key
// hash are passed over). A place is a p_bucket and a slot in one integer,
// p_bucket * 4 + slot.
//
// From the start of the key's chain (`place` 0): when the key has one
// record, `term` (the library's caller's term) unified with its term, and
// 1, or 0 when they do not unify, so that a key of one record costs one
// call and leaves no choice; when the key has more records than one, the
// place of the first (4 or more), `term` untouched. From a place: `term`
// (a new variable of the library's) unified with the term of the first
// record at or after it, and 1 when it is the key's last, else the place of
// the next one. Either way 0 when no record is left, -1 with the message
// set after an error, and -2 when `db` is no database term or `key` is not
// ground (the library then says which).
long hx_fetch_term(QV_term_ref db_term, QV_term_ref key, long place, QV_term_ref term) {
    hx_handle* db = db_handle(db_term);
    // Kept from call to call, so that a key's bytes cost no allocation.
    static std::string probe;
    long hash;
    if (!db) return -2;
    if (!atomic_key(term_word(key), probe, &hash)) {
        if (!ground_key_hash(key, &hash)) return -2;
        if (!encode_key(key, probe)) return (hx_fail("The key cannot be stored"), -1);
    }
    if (place < 0 || place > (long(INT32_MAX) << 2 | 3)) return (hx_fail("No fetch gives the place %ld", place), -1);
    int e, p = int(place >> 2), s = int(place & 3), pointer;
    // The database term's and the key's references are read by now: the
    // first holds the term of a first record kept for later, and both are
    // spare references of the decode.
    QV_term_ref kept = db_term;
    int spares = key == db_term + 1 ? 2 : 1;
    long first = 0, unified = 1;
    for (uint32_t limit = chain_limit(db, P_BUCKET_BYTES) * P_BUCKET_SIZE + 1;; limit--) {
        if (!limit) return (hx_fail("A p_bucket chain of the index loops"), -1);
        const void* data;
        uint32_t length;
        size_t term_at;
        bool last;
        int found = hx_fetch_record(db, int(hash), p, s, &p, &s, &pointer, &data, &length, &last, &e);
        if (e) return -1;
        if (!found) last = true;
        // The data is read in place: nothing below reaches the database.
        int keyed = found ? record_keyed(data, length, probe, &term_at) : 0;
        if (keyed < 0) return (hx_fail("The record at %d holds no term", pointer), -1);
        if (keyed && first) return place ? long(uint32_t(p)) << 2 | s : first;
        if (keyed) {
            first = long(uint32_t(p)) << 2 | s;
            // From the start, the term is given only once no later record
            // of the key can follow; until then it is kept.
            if (place || last)
                unified = unify_record_term(data, length, term_at, term, kept, spares);
            else if (!decode_term_at(data, length, term_at, kept, kept + 1, spares - 1))
                unified = -1;
            else
                unified = 2;
        }
        if (unified < 0) return (hx_fail("The record at %d holds no term", pointer), -1);
        if (!unified) return 0;
        if (last) {
            if (unified == 2) unified = QV_unify(term, kept);
            return first && unified ? 1 : 0;
        }
        s++;
    }
}

void hx_abort_store(ANYPOINTER h, long* err) {
    int e;
    hx_abort_store(handle(h), &e);
    *err = e;
}

// The next key of the index after a cursor: 1 and the key with the cursor
// moved on, 0 at the end, -1 after a database error.
long hx_next_key(ANYPOINTER h, long slot, long c_bucket, long entry, long* slot1, long* c_bucket1, long* entry1,
                 long* key) {
    *slot1 = *c_bucket1 = *entry1 = *key = 0;
    if (!hx_handle_is_open(handle(h))) return (hx_fail("Not an open database handle"), -1);
    hx_key_cursor cursor{uint32_t(slot), uint32_t(c_bucket), uint32_t(entry)};
    int32_t k;
    bool found;
    if (!hx_next_key(handle(h), &cursor, &k, &found)) return -1;
    *slot1 = long(cursor.slot), *c_bucket1 = long(cursor.c_bucket), *entry1 = long(cursor.entry), *key = k;
    return found;
}

// The dump as text, for a Prolog stream; valid until the next call.
char* hx_dump_text(ANYPOINTER h) {
    static std::string text;
    char* bytes = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&bytes, &length);
    if (!out) return const_cast<char*>("");
    print_hx_handle(handle(h), out);
    fclose(out);
    text.assign(bytes, length);
    free(bytes);
    return text.data();
}

// The cache size of the databases opened from now on, in pages.
void hx_set_cache_pages(long pages) {
    if (pages >= 2 && pages <= (1L << 22)) hx_cache_pages_setting = uint32_t(pages);
}

}  // extern "C"
