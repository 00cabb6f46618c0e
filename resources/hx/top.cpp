// The database operations behind the predicates, the info file and the
// error state.
//
// Every operation checks its handle against the open ones first. A write
// operation runs as one transaction: it ends in a commit through the
// journal, or, after an error in its middle, the transaction is taken back
// in memory and the handle refuses further writes until it is opened again
// (the files then hold the last whole state). A read handle refuses every
// write before anything is touched.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <string>

#include "hx.h"

// One buffer serves the whole process. A later failure overwrites the text of an earlier one,
// whichever handle it came from, and a success does not clear it.
char hx_last_message_buffer[HX_MESSAGE_SIZE];
uint32_t hx_cache_pages_setting = HX_DEFAULT_CACHE_PAGES;

// The result is false in every case, so a bool function can set the message and fail in one
// statement. vsnprintf cuts a text longer than the buffer and still ends it with a null byte.
bool hx_fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(hx_last_message_buffer, sizeof hx_last_message_buffer, format, args);
    va_end(args);
    return false;
}

const char* hx_last_message(int) { return hx_last_message_buffer; }

namespace {

std::string path_in(const char* dir, const char* name) { return std::string(dir) + "/" + name; }

bool is_directory(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// Zeroing first leaves directory, data_files and the free stacks at 0, as read_info_record demands
// of a database without a data file. It also keeps stray padding bytes out of the file. first_free
// starts at 4 because address 0 means "none" wherever a record or p_bucket is tested.
hx_info new_info() {
    hx_info info;
    memset(&info, 0, sizeof info);
    info.version = HX_FMT_VER;
    info.c_bucket_size = C_BUCKET_SIZE;
    info.p_bucket_size = P_BUCKET_SIZE;
    info.page_size = HX_PAGESIZE;
    info.first_free = 4;
    info.dump_pass = 1;
    return info;
}

bool usable(hx_handle* h) { return hx_handle_is_open(h) ? true : hx_fail("Not an open database handle"); }

// The handle test has to come first, since the two tests after it read fields of h.
bool writable(hx_handle* h) {
    if (!usable(h)) return false;
    if (!h->writable) return hx_fail("The database is open for reading only");
    if (h->poisoned) return hx_fail("An earlier error left the database handle unusable; open it again");
    return true;
}

// An error in the middle of a write: the transaction is taken back, and the
// handle writes no more.
void abandon(hx_handle* h) {
    tx_rollback(h);
    h->poisoned = 1;
}

// Commits when the operation's durability asks for it, or when enough pages
// are dirty: half the cache, counting those that had to leave their ways.
bool settle(hx_handle* h, bool durable) {
    // While a transaction is active nothing is committed, or half of a store could reach the
    // files. Callers therefore end the transaction before they settle. For a read handle or a
    // poisoned one there is nothing to do, and that counts as success.
    if (h->tx_active || !h->writable || h->poisoned) return true;
    if (!durable && cache_dirty_count(h) < cache_dirty_limit(h)) return true;
    if (journal_commit(h)) return true;
    h->poisoned = 1;
    return false;
}

// Ends a read operation: a read that evicted dirty pages commits them.
void end_read(hx_handle* h, int* err) {
    if (!settle(h, false)) *err = 1;
}

bool lock_directory(hx_handle* h, bool exclusive) {
    // The lock belongs to this open descriptor, so it is kept in the handle. flock treats a second
    // open of the directory as a separate owner, so two handles in one process exclude each other
    // just as two processes do.
    h->dir_fd = open(h->dir_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (h->dir_fd < 0) return hx_fail("The database directory cannot be opened");
    // Readers share the lock and an updater needs it alone. LOCK_NB makes a conflict an error at
    // once instead of a wait.
    if (flock(h->dir_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return hx_fail(exclusive ? "The database is in use by another handle"
                                 : "The database is being updated by another handle");
    return true;
}

// A journal left by an updater that did not close: replayed under an
// exclusive lock, whatever the mode of this open.
bool recover(hx_handle* h, bool exclusive) {
    struct stat st;
    if (stat(path_in(h->dir_name, HX_JOURNAL_NAME).c_str(), &st) != 0 || st.st_size == 0) return true;
    // A reader holds only the shared lock here and must trade it for the exclusive one before the
    // files change. The trade fails while another reader has the directory open, and then this
    // open fails too.
    if (!exclusive && flock(h->dir_fd, LOCK_EX | LOCK_NB) != 0)
        return hx_fail("The database is being updated by another handle");
    bool replayed;
    bool ok = journal_replay(h->dir_name, h->dir_fd, &replayed);
    // A reader goes back to the shared lock, even after a failed replay, so that other readers can
    // open the database again.
    if (!exclusive) flock(h->dir_fd, LOCK_SH | LOCK_NB);
    return ok;
}

bool damaged(const char* what) { return hx_fail("The info record is damaged: %s", what); }

void open_cleanup(hx_handle* h, bool made_info, bool made_directory) {
    // The name is copied because the handle that holds it is freed before the files are removed.
    // The two flags limit the removal to what this open made itself, and rmdir leaves a directory
    // that is not empty.
    std::string dir = h->dir_name;
    free_hx_handle(h);
    if (made_info) unlink(path_in(dir.c_str(), "if").c_str());
    if (made_directory) rmdir(dir.c_str());
}

}  // namespace

bool read_info_record(int fd, hx_info* info, uint64_t data_size, bool has_data_file) {
    if (!full_pread(fd, info, sizeof *info, 0)) return hx_fail("Reading info file failed!");
    // Bucket and page sizes are compiled in as constants, so a file written with others would be
    // read at wrong offsets. The first difference found is the one reported.
    const char* mismatch = info->version != HX_FMT_VER                ? "version mismatch"
                           : info->c_bucket_size != C_BUCKET_SIZE      ? "C_BUCKET_SIZE mismatch"
                           : info->p_bucket_size != P_BUCKET_SIZE      ? "P_BUCKET_SIZE mismatch"
                           : info->page_size != HX_PAGESIZE            ? "HX_PAGESIZE mismatch"
                                                                       : nullptr;
    if (mismatch) return hx_fail("The database can't be read by this program: %s", mismatch);
    uint32_t first_free = info->first_free;
    if (info->data_files > 1) return damaged("data_files");
    if (first_free < 4 || (first_free & 3) || first_free > HX_SPACE_LIMIT) return damaged("first_free");
    // Without a data file nothing can have been allocated, so first_free must still have its
    // starting value and no address may be set.
    if (info->data_files == 0) {
        if (first_free != 4 || info->directory) return damaged("first_free");
        for (uint32_t head : info->free_stacks)
            if (head) return damaged("free_stacks");
        return true;
    }
    if (!has_data_file) return damaged("data_files");
    // The data file must cover first_free rounded up to a whole page. If pages had 4096 bytes, a
    // first_free of 4 would need 4096 bytes and one of 4100 would need 8192. The sum is made in 64
    // bits so that it cannot wrap.
    if (data_size < ((uint64_t(first_free) + HX_PAGE_MASK) & ~uint64_t(HX_PAGE_MASK))) return damaged("first_free");
    if (info->directory && ((info->directory & 3) || uint64_t(info->directory) + DIR_SLOTS > first_free))
        return damaged("directory");
    for (uint32_t k = 0; k < FREE_STACKS; k++) {
        // Stack k holds blocks of k + 1 quanta: one quantum for k = 0, three for k = 2. A block
        // must end by first_free and must not cross a page. Only the head of each stack is checked
        // here, not the blocks behind it.
        uint32_t head = info->free_stacks[k], size = (k + 1) * ALLOC_QUANTUM;
        if (head && (uint64_t(head) + size > first_free || (head & HX_PAGE_MASK) + size > HX_PAGESIZE))
            return damaged("free_stacks");
    }
    return true;
}

hx_handle* hx_open(const char* name, const char* mode, int* err) {
    return hx_open_with(name, mode, hx_cache_pages_setting, 1, err);
}

// Returns an open handle, or null with a code in *err. The order is fixed: lock the directory,
// replay a leftover journal, read the info record, start a new journal, then find or make the
// index directory.
hx_handle* hx_open_with(const char* name, const char* mode, uint32_t cache_pages, int sync, int* err) {
    *err = 0;
    bool update = strcmp(mode, "update") == 0;
    if (!update && strcmp(mode, "read") != 0) return (*err = HX_OPEN_BAD_MODE, nullptr);
    std::string dir = name;
    for (char& c : dir)
        if (c == '\\') c = '/';
    bool made_directory = false, made_info = false;
    // Read mode creates nothing, so a missing directory is reported before a handle is taken.
    if (!update && !is_directory(dir.c_str())) return (*err = HX_OPEN_MISSING, nullptr);
    // A cache size of 0 is raised to 2 pages; other values are passed on as they are.
    hx_handle* h = new_hx_handle(dir.c_str(), mode, cache_pages ? cache_pages : 2);
    if (!h) return (*err = HX_OPEN_NO_HANDLE, nullptr);
    h->writable = update;
    h->sync = sync;
    // The lambda captures by reference, so it sees made_info and made_directory as they stand at
    // the moment of failure, not as they were here.
    auto fail = [&](int code) {
        open_cleanup(h, made_info, made_directory);
        *err = code;
        return nullptr;
    };
    if (update && !is_directory(dir.c_str())) {
        // Another process may make the directory between the test and mkdir. EEXIST is then
        // accepted, and made_directory stays false so that a later failure does not remove a
        // directory this call did not make.
        if (mkdir(dir.c_str(), 0777) == 0)
            made_directory = true;
        else if (!(errno == EEXIST && is_directory(dir.c_str())))
            return fail(HX_OPEN_NO_DIRECTORY);
    }
    // The replay needs the lock, and it must come before the info record is read, because it may
    // change the files.
    if (!lock_directory(h, update) || !recover(h, update)) return fail(HX_OPEN_DB_ERROR);
    int flags = (update ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    std::string info_name = path_in(h->dir_name, "if");
    h->info_fd = open(info_name.c_str(), flags);
    if (h->info_fd < 0) {
        if (errno != ENOENT || !update) return fail(HX_OPEN_DB_ERROR);
        // Numbered files without an info file are data that can no longer be interpreted. A new
        // database is refused here, so that it does not write over them.
        for (int n = 0; n < 200; n++)
            if (exists(path_in(h->dir_name, std::to_string(n).c_str()))) return fail(HX_OPEN_DATA_EXISTS);
        h->info_fd = open(info_name.c_str(), flags | O_CREAT | O_TRUNC, 0666);
        if (h->info_fd < 0) return fail(HX_OPEN_DB_ERROR);
        made_info = true;
        h->info = new_info();
        if (!full_pwrite(h->info_fd, &h->info, sizeof h->info, 0)) {
            hx_fail("Info file write failed");
            return fail(HX_OPEN_DB_ERROR);
        }
    } else {
        std::string data_name = path_in(h->dir_name, "0");
        struct stat st;
        bool has_data = stat(data_name.c_str(), &st) == 0;
        // The size of data file 0 goes into the check, as 0 when the file is missing, so a
        // truncated file is caught before any page is read from it.
        if (!read_info_record(h->info_fd, &h->info, has_data ? uint64_t(st.st_size) : 0, has_data))
            return fail(HX_OPEN_DB_ERROR);
        if (h->info.data_files) {
            h->fd_table[0] = open(data_name.c_str(), flags);
            if (h->fd_table[0] < 0) return fail(HX_OPEN_DB_ERROR);
        }
    }
    // disk_info keeps the record as the file holds it now, while h->info changes below when a
    // directory is made.
    h->disk_info = h->info;
    if (update) {
        // O_TRUNC empties the old journal. That is right only because recover has already replayed
        // it; earlier, committed changes would be lost.
        h->journal_fd = open(path_in(h->dir_name, HX_JOURNAL_NAME).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (h->journal_fd < 0) {
            hx_fail("The journal cannot be made");
            return fail(HX_OPEN_DB_ERROR);
        }
        // Syncing the directory makes the new journal's entry in it durable, so the file can be
        // found after a crash.
        if (sync) fsync(h->dir_fd);
    }
    hx_directory d;
    if (!h->info.directory) {
        if (!update) {
            hx_fail("The database has no directory");
            return fail(HX_OPEN_DB_ERROR);
        }
        // The transaction is ended before the commit and the checkpoint. All three steps must
        // succeed, or the open fails as a whole.
        tx_begin(h);
        uint32_t p;
        bool ok = new_hash_directory(h, &p);
        if (ok) h->info.directory = p;
        tx_forget(h);
        // A new database is whole in its files from the start.
        if (!ok || !journal_commit(h) || !journal_checkpoint(h)) return fail(HX_OPEN_DB_ERROR);
    } else if (!read_directory(h, &d)) {
        return fail(HX_OPEN_DB_ERROR);
    }
    return h;
}

void hx_close(hx_handle* h, int* err) {
    *err = 0;
    if (!usable(h)) {
        *err = 1;
        return;
    }
    if (h->writable) {
        // A store that was never ended was never acknowledged.
        tx_rollback(h);
        // A poisoned handle commits nothing more. If the commit or checkpoint fails, the function
        // returns with the handle still open and its journal still in place.
        if (!h->poisoned && (!journal_commit(h) || !journal_checkpoint(h))) {
            *err = 1;
            return;
        }
        int fd = data_fd(h);
        if (fd >= 0) fsync(fd);
        fsync(h->info_fd);
        // With a poisoned handle a journal that is not empty stays, and the next open replays it
        // through recover.
        if (!h->poisoned || h->journal_size == 0) unlink(path_in(h->dir_name, HX_JOURNAL_NAME).c_str());
    }
    free_hx_handle(h);
}

// Handles still open when the process ends or the resource is unloaded
// are closed like any other, so that what they hold reaches the files.
__attribute__((destructor)) static void close_at_exit() { hx_close_all(); }

void hx_close_all() {
    int err;
    while (hx_handle* h = hx_first_handle()) {
        hx_close(h, &err);
        // A failed close leaves the handle open, and hx_first_handle could return it again without
        // end. It is therefore freed here even though its last changes did not reach the files.
        if (err && hx_handle_is_open(h)) free_hx_handle(h);
    }
}

// First step of a store: hx_store_key follows for each key, then hx_end_store or hx_abort_store.
// Bad arguments are refused before the transaction begins, so they leave the handle usable; a
// failure after that abandons it.
void hx_start_store(hx_handle* h, int size, const void* data, int key_count, int* err) {
    *err = 1;
    if (!writable(h)) return;
    if (size < 0 || uint64_t(size) + RECORD_HEADER > HX_SPACE_LIMIT) return (void)hx_fail("Bad record size %d", size);
    if (key_count < 0 || uint32_t(key_count) > MAX_RECORD_KEYS)
        return (void)hx_fail("A record has at most %u keys", MAX_RECORD_KEYS);
    if (size > 0 && !data) return (void)hx_fail("No record data");
    tx_begin(h);
    // A key list is the declared count, the count in use, then one word per key, so three keys
    // take 4 * 3 + 8 = 20 bytes. Room for all declared keys is taken now because the list does not
    // grow later.
    uint32_t keys, record, list[2] = {uint32_t(key_count), 0};
    if (!space_alloc(h, 4 * uint32_t(key_count) + 8, false, &keys) || !space_write(h, list, keys, 8) ||
        !space_alloc(h, uint32_t(size) + RECORD_HEADER, true, &record))
        return abandon(h);
    // The record header holds the data size and the address of the key list, through which
    // hx_delete later finds the keys.
    uint32_t header[2] = {uint32_t(size), keys};
    if (!space_write(h, header, record, RECORD_HEADER) || !space_write(h, data, record + RECORD_HEADER, uint32_t(size)))
        return abandon(h);
    h->pending_key_list = keys;
    h->pending_record = record;
    *err = 0;
}

void hx_store_key(hx_handle* h, int key, int* err) {
    *err = 1;
    if (!writable(h)) return;
    if (!h->pending_record) return (void)hx_fail("No store in progress");
    uint32_t list[2];
    if (!space_read(h, h->pending_key_list, list, 8)) return abandon(h);
    // A key given twice succeeds without a second list entry or index entry.
    for (uint32_t i = 0; i < list[1]; i++) {
        uint32_t k;
        if (!read_word(h, h->pending_key_list + 8 + 4 * i, &k)) return abandon(h);
        if (int32_t(k) == key) return (void)(*err = 0);
    }
    // This is the caller's mistake and nothing has been written for the key, so the store stays in
    // progress and can still be ended or aborted.
    if (list[1] >= list[0]) return (void)hx_fail("More keys than declared");
    // With two keys in the list the third goes to offset 8 + 4 * 2 = 16, and the count then
    // becomes 3. The index entry comes last. If any of the three fails, the whole store is taken
    // back.
    if (!write_word(h, h->pending_key_list + 8 + 4 * list[1], uint32_t(key)) ||
        !write_word(h, h->pending_key_list + 4, list[1] + 1) || !hx_insert(h, key, h->pending_record, true))
        return abandon(h);
    *err = 0;
}

// Fewer keys than declared are accepted. p_bucket and slot are set before the commit, so they can
// be filled in even when *err is 1.
void hx_end_store(hx_handle* h, int* p_bucket, int* slot, int* err) {
    *err = 1;
    *p_bucket = *slot = 0;
    if (!writable(h)) return;
    *p_bucket = int(h->last_p_bucket);
    *slot = h->last_slot;
    h->last_p_bucket = 0;
    h->last_slot = 0;
    h->pending_record = h->pending_key_list = 0;
    tx_forget(h);
    // With sync at 0 the store may stay in memory until enough pages are dirty, and success then
    // does not mean it is on disk.
    if (settle(h, h->sync)) *err = 0;
}

void hx_abort_store(hx_handle* h, int* err) {
    *err = 1;
    if (!writable(h)) return;
    tx_rollback(h);
    h->pending_record = h->pending_key_list = 0;
    h->last_p_bucket = 0;
    h->last_slot = 0;
    *err = 0;
}

namespace {

// The first used slot at or after (p_bucket, slot) along the chain, and
// the record pointer it holds; *last, when asked for, tells that no slot
// after it can be used (none later in its p_bucket, and no p_bucket next).
bool scan_places(hx_handle* h, uint32_t p, uint32_t slot, int* found, int* p_out, int* slot_out,
                 uint32_t* record = nullptr, bool* last = nullptr) {
    *found = 0;
    // The countdown bounds the walk by chain_limit, so a damaged chain that leads back into itself
    // ends in an error instead of an endless loop.
    for (uint32_t limit = chain_limit(h, P_BUCKET_BYTES); p; limit--) {
        if (!limit) return hx_fail("A p_bucket chain of the index loops");
        hx_p_bucket b;
        if (!read_p_bucket(h, p, &b)) return false;
        if (b.deleted < b.used)
            for (; slot < b.used; slot++)
                if (b.slot[slot]) {
                    // The record is what the caller reads next.
                    prefetch_page(h, b.slot[slot], b.slot[slot] & HX_PAGE_MASK);
                    *found = 1;
                    *p_out = int(p);
                    *slot_out = int(slot);
                    if (record) *record = b.slot[slot];
                    if (last) {
                        *last = !b.next;
                        // *last errs on the side of false: a next p_bucket with nothing live in it
                        // still gives false. With used = 3, a hit in slot 1, slot 2 empty and no
                        // next, it is true.
                        for (uint32_t later = slot + 1; later < b.used; later++) *last = *last && !b.slot[later];
                    }
                    return true;
                }
        p = b.next;
        // The starting slot applies to the first p_bucket only; later ones are scanned from their
        // beginning.
        slot = 0;
    }
    return true;
}

// The first live place of a key's chain from its first live p_bucket p (when
// the key is indexed), as scan_places finds it: from what a fetch found
// there while the lookup's hint is fresh, else by reading the p_bucket,
// which is then left for the next fetch.
bool first_place(hx_handle* h, bool indexed, uint32_t p, hx_hint_found* there, int* found, int* p_out, int* slot_out,
                 bool* last, uint32_t* record = nullptr) {
    *found = 0;
    if (!indexed) return true;
    if (there && there->record) {
        *found = 1;
        *p_out = int(p);
        *slot_out = there->slot;
        *last = there->last;
        if (record) *record = there->record;
        return true;
    }
    uint32_t r = 0;
    if (!scan_places(h, p, 0, found, p_out, slot_out, &r, last)) return false;
    // The hint has no p_bucket of its own and is read back as a place in p, so a hit further along
    // the chain is not kept.
    if (there && *found && uint32_t(*p_out) == p) *there = {r, uint8_t(*slot_out), uint8_t(*last)};
    if (record) *record = r;
    return true;
}

void* record_buffer;
uint32_t record_buffer_size;

// The data of the record at `pointer` and its length: with `copy`, or when
// it spans pages, in the shared buffer (valid until the next call); else
// straight from its page's frame (valid until the next access to the
// database space).
const void* record_data(hx_handle* h, uint32_t pointer, uint32_t* length, bool copy) {
    *length = 0;
    uint32_t size, key_list;
    if (!read_record_header(h, pointer, &size, &key_list)) return nullptr;
    uint32_t data = pointer + RECORD_HEADER;
    // If pages had 4096 bytes, data at page offset 4000 would fit with 96 bytes and span two pages
    // with 97.
    bool one_page = (data & HX_PAGE_MASK) + size <= HX_PAGESIZE;
    const uint8_t* at = one_page ? page_read(h, data, size) : nullptr;
    if (one_page && !at) return nullptr;
    if (one_page && !copy) {
        *length = size;
        return at;
    }
    // The buffer grows but does not shrink. An empty record still gets one byte, so that a null
    // result keeps meaning failure.
    if (record_buffer_size < size || !record_buffer) {
        void* grown = record_buffer ? hx_mem.resize(record_buffer, size ? size : 1) : hx_mem.alloc(size ? size : 1);
        if (!grown) return (hx_fail("Out of memory for a record of %u bytes", size), nullptr);
        record_buffer = grown;
        record_buffer_size = size;
    }
    if (one_page)
        memcpy(record_buffer, at, size);
    else if (!space_read(h, data, record_buffer, size))
        return nullptr;
    *length = size;
    return record_buffer;
}

}  // namespace

int hx_fetch_first(hx_handle* h, int key, int* p_bucket, int* slot, int* err) {
    *err = 1;
    *p_bucket = *slot = 0;
    bool found, last;
    uint32_t p;
    int result = 0;
    hx_hint_found* there;
    // A key that is not indexed is no error: the result is 0 and *err becomes 0.
    if (!usable(h) || !hx_find(h, key, &found, &p, &there) || !first_place(h, found, p, there, &result, p_bucket, slot, &last))
        return 0;
    *err = 0;
    end_read(h, err);
    return result;
}

int hx_fetch_next(hx_handle* h, int p_bucket, int* p_bucket1, int slot, int* slot1, int* err) {
    *err = 1;
    *p_bucket1 = *slot1 = 0;
    int result = 0;
    if (!usable(h)) return 0;
    if (slot < 0 || slot >= int(P_BUCKET_SIZE)) return (hx_fail("Bad slot %d", slot), 0);
    // The search starts one slot after the given place. When that passes the used slots,
    // scan_places goes on to the next p_bucket.
    if (!scan_places(h, uint32_t(p_bucket), uint32_t(slot) + 1, &result, p_bucket1, slot1)) return 0;
    *err = 0;
    end_read(h, err);
    return result;
}

int hx_fetch_this(hx_handle* h, int p_bucket, int slot, int* err) {
    *err = 1;
    if (!usable(h)) return 0;
    int result = 0;
    // The cast turns a negative slot into a large number, so one comparison covers both ends. A
    // place out of range gives 0 without an error.
    if (p_bucket && uint32_t(slot) < P_BUCKET_SIZE) {
        hx_p_bucket b;
        if (!read_p_bucket(h, uint32_t(p_bucket), &b)) return 0;
        result = uint32_t(slot) < b.used && b.slot[slot] != 0;
    }
    *err = 0;
    end_read(h, err);
    return result;
}

void hx_ref_to_pointer(hx_handle* h, int p_bucket, int slot, int* pointer) {
    *pointer = 0;
    hx_p_bucket b;
    if (!usable(h)) return;
    if (uint32_t(slot) >= P_BUCKET_SIZE) return (void)hx_fail("Bad slot %d", slot);
    if (!read_p_bucket(h, uint32_t(p_bucket), &b)) return;
    if (uint32_t(slot) < b.used) *pointer = int(b.slot[slot]);
    int err = 0;
    end_read(h, &err);
}

const void* hx_pointer_to_buffer(hx_handle* h, int pointer, uint32_t* length) {
    *length = 0;
    if (!usable(h)) return nullptr;
    uint32_t size;
    // A copy is asked for because the caller keeps the data beyond this call, while a page's frame
    // holds it only until the next access.
    const void* data = record_data(h, uint32_t(pointer), &size, true);
    if (!data) return nullptr;
    int err = 0;
    end_read(h, &err);
    *length = size;
    return data;
}

int hx_fetch_record(hx_handle* h, int key, int p_bucket, int slot, int* p_out, int* slot_out, int* pointer,
                    const void** data, uint32_t* length, bool* last, int* err) {
    *err = 1;
    *last = true;
    *p_out = *slot_out = *pointer = 0;
    *data = nullptr;
    *length = 0;
    if (!usable(h)) return 0;
    int found = 0;
    uint32_t record = 0;
    if (!p_bucket) {
        bool indexed;
        uint32_t p;
        hx_hint_found* there;
        if (!hx_find(h, key, &indexed, &p, &there) ||
            !first_place(h, indexed, p, there, &found, p_out, slot_out, last, &record))
            return 0;
    } else {
        // Unlike hx_fetch_next, this search includes the given slot, so a caller passes the last
        // slot plus one. That may equal P_BUCKET_SIZE, which simply moves on to the next p_bucket.
        if (slot < 0 || slot > int(P_BUCKET_SIZE)) return (hx_fail("Bad slot %d", slot), 0);
        if (!scan_places(h, uint32_t(p_bucket), uint32_t(slot), &found, p_out, slot_out, &record, last)) return 0;
    }
    if (found && !(*data = record_data(h, record, length, false))) return 0;
    *pointer = int(record);
    *err = 0;
    // A commit here writes pages but changes no frame, so the data stays.
    end_read(h, err);
    return found;
}

int hx_delete(hx_handle* h, int p_bucket, int slot, int* err) {
    *err = 1;
    if (!writable(h)) return 0;
    if (uint32_t(slot) >= P_BUCKET_SIZE) return (hx_fail("Bad slot %d", slot), 0);
    hx_p_bucket b;
    hx_record r;
    if (!read_p_bucket(h, uint32_t(p_bucket), &b)) return 0;
    uint32_t record = uint32_t(slot) < b.used ? b.slot[slot] : 0;
    if (!record) {
        *err = 0;
        return 0;
    }
    // The record is read before the transaction begins, so a failure here does not poison the
    // handle.
    if (!read_record(h, record, &r)) return 0;
    bool was_active = h->tx_active;
    tx_begin(h);
    // The record may be indexed under several keys, and each entry must go before the space is
    // freed, or the index would point at freed space.
    for (uint32_t i = 0; i < r.used; i++) {
        uint32_t key;
        if (!read_word(h, r.key_list + 8 + 4 * i, &key) || !delete_from_index(h, int32_t(key), record))
            return (abandon(h), 0);
    }
    if (!space_free(h, r.key_list, 4 * r.declared + 8) || !space_free(h, record, r.size + RECORD_HEADER))
        return (abandon(h), 0);
    // A delete inside a store in progress belongs to that store.
    if (was_active) {
        *err = 0;
        return 1;
    }
    tx_forget(h);
    // A delete asks for a commit at once, whatever the handle's sync setting is.
    if (!settle(h, true)) return 0;
    *err = 0;
    return 1;
}

// Returns the old value, and changes it only when set is nonzero. Flag 1, the sync setting, is the
// only one known; others give -1.
int hx_set_flag(hx_handle* h, int set, int flag, int value) {
    if (!usable(h) || flag != 1) return -1;
    int old = h->sync;
    if (set) h->sync = value;
    return old;
}

void hx_names(hx_handle* h, const char** dir_name, const char** mode) {
    *dir_name = *mode = "";
    if (!usable(h)) return;
    *dir_name = h->dir_name;
    *mode = h->mode;
}
