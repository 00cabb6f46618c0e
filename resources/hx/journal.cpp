// The redo journal: the file "redo" beside "if" and "0" makes every
// operation atomic without changing either file's format.
//
// An operation's dirty pages and the info record are appended to the
// journal as one record and (with sync on) synced there before any of them
// is written in place. Then the operation stands, and its pages need not
// reach the files at once: the cache keeps them as unwritten and writes
// each in place when it gives up its way, and all that are left (with the
// info record) at the next checkpoint, so a page changed by many
// operations between checkpoints is written once. A kill before they are
// all in place is mended at the next open by writing the journal's whole
// records again, in order; a kill before the record was whole leaves the
// files as they were after the previous operation, so a torn record is
// simply dropped. The journal starts again from its beginning (a
// checkpoint) only once every page is in place and the files themselves
// are synced, and is removed when the database is closed.
//
// The file is written ahead with zeros and then overwritten in place, so
// that syncing a record needs no change of the file's size. After a
// checkpoint the records of the previous round may still follow the new
// ones; sequence numbers tell them apart: replay takes consecutive numbers
// only, and the old records, all older, end the run. Replaying the old
// round alone is harmless: it ends in the state the checkpoint synced.
//
// Record: magic, sequence number, page count, 0, the 288-byte info record,
// then per page its pointer and its 1024 bytes, then a 64-bit FNV-1a sum of
// everything before it in the record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "hx.h"

namespace {

constexpr uint32_t JOURNAL_MAGIC = 0x524a5848;  // "HXJR"
constexpr uint32_t HEADER_BYTES = 16 + sizeof(hx_info);
constexpr uint32_t PAGE_ENTRY_BYTES = 4 + HX_PAGESIZE;
// Past this the files are synced and the journal starts again.
constexpr uint64_t CHECKPOINT_BYTES = 4u << 20;
constexpr uint64_t GROWTH_BYTES = 1u << 20;

uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

struct dirty_page {
    uint32_t page;
    const uint8_t* data;
};

bool collect(void* context, uint32_t page, const uint8_t* data) {
    static_cast<std::vector<dirty_page>*>(context)->push_back({page, data});
    return true;
}

}  // namespace

bool journal_commit(hx_handle* h) {
    uint32_t pages = cache_dirty_count(h);
    if (pages == 0 && memcmp(&h->info, &h->disk_info, sizeof(hx_info)) == 0) return true;
    if (h->journal_fd < 0) return hx_fail("The database is open for reading only");
    std::vector<dirty_page> dirty;
    dirty.reserve(pages);
    cache_each_dirty(h, collect, &dirty);
    std::sort(dirty.begin(), dirty.end(), [](const dirty_page& a, const dirty_page& b) { return a.page < b.page; });
    std::vector<uint8_t> record(HEADER_BYTES + size_t(pages) * PAGE_ENTRY_BYTES + 8);
    store_word(&record[0], JOURNAL_MAGIC);
    store_word(&record[4], ++h->journal_seq);
    store_word(&record[8], pages);
    store_word(&record[12], 0);
    memcpy(&record[16], &h->info, sizeof(hx_info));
    for (uint32_t i = 0; i < pages; i++) {
        uint8_t* entry = &record[HEADER_BYTES + size_t(i) * PAGE_ENTRY_BYTES];
        store_word(entry, dirty[i].page);
        memcpy(entry + 4, dirty[i].data, HX_PAGESIZE);
    }
    size_t body = record.size() - 8;
    uint64_t sum = fnv1a(record.data(), body);
    memcpy(&record[body], &sum, 8);
    uint64_t end = h->journal_size + record.size();
    if (end > h->journal_allocated) {
        uint64_t grown = (end + GROWTH_BYTES - 1) / GROWTH_BYTES * GROWTH_BYTES;
        std::vector<uint8_t> zeros(size_t(grown - h->journal_allocated));
        if (!full_pwrite(h->journal_fd, zeros.data(), zeros.size(), off_t(h->journal_allocated)))
            return hx_fail("Journal write failed");
        h->journal_allocated = grown;
    }
    if (!full_pwrite(h->journal_fd, record.data(), record.size(), off_t(h->journal_size)))
        return hx_fail("Journal write failed");
    if (h->sync && fdatasync(h->journal_fd) != 0) return hx_fail("Journal sync failed");
    h->journal_size += record.size();
    // From here on the operation stands: what follows only repeats it in place.
    h->disk_info = h->info;
    h->info_unwritten = 1;
    if (!cache_committed(h)) return false;
    if (h->journal_size >= CHECKPOINT_BYTES) return journal_checkpoint(h);
    return true;
}

bool journal_checkpoint(hx_handle* h) {
    if (h->journal_fd < 0 || h->journal_size == 0) return true;
    if (!cache_write_unwritten(h)) return false;
    if (h->info_unwritten && !full_pwrite(h->info_fd, &h->disk_info, sizeof(hx_info), 0))
        return hx_fail("Info file write failed");
    h->info_unwritten = 0;
    // Without sync nothing is promised past a crash of the system, and a
    // killed process leaves its writes to the system all the same.
    int fd = data_fd(h);
    if (h->sync && ((fd >= 0 && fdatasync(fd) != 0) || fdatasync(h->info_fd) != 0)) return hx_fail("File sync failed");
    h->journal_size = 0;
    return true;
}

bool journal_replay(const char* dir, int dir_fd, bool* replayed) {
    *replayed = false;
    std::string name = std::string(dir) + "/" + HX_JOURNAL_NAME;
    int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? true : hx_fail("The journal cannot be opened");
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return hx_fail("The journal cannot be read");
    }
    std::vector<uint8_t> bytes(size_t(st.st_size));
    ssize_t got = st.st_size ? pread(fd, bytes.data(), bytes.size(), 0) : 0;
    if (got != st.st_size) {
        close(fd);
        return hx_fail("The journal cannot be read");
    }
    // The whole records, in order; the first one that is not whole ends it.
    std::vector<std::pair<size_t, uint32_t>> records;  // offset, page count
    size_t at = 0;
    uint32_t seq = 0;
    while (bytes.size() - at >= HEADER_BYTES + 8) {
        if (load_word(&bytes[at]) != JOURNAL_MAGIC) break;
        if (!records.empty() && load_word(&bytes[at + 4]) != seq + 1) break;
        seq = load_word(&bytes[at + 4]);
        uint32_t pages = load_word(&bytes[at + 8]);
        uint64_t length = HEADER_BYTES + uint64_t(pages) * PAGE_ENTRY_BYTES;
        if (length + 8 > bytes.size() - at) break;
        uint64_t sum;
        memcpy(&sum, &bytes[at + length], 8);
        if (sum != fnv1a(&bytes[at], size_t(length))) break;
        bool pointers_sound = true;
        for (uint32_t i = 0; i < pages; i++) {
            uint32_t page = load_word(&bytes[at + HEADER_BYTES + size_t(i) * PAGE_ENTRY_BYTES]);
            if ((page & HX_PAGE_MASK) || page >= HX_SPACE_LIMIT) pointers_sound = false;
        }
        if (!pointers_sound) break;
        records.push_back({at, pages});
        at += size_t(length) + 8;
    }
    bool ok = true;
    if (!records.empty()) {
        int info_fd = open((std::string(dir) + "/if").c_str(), O_RDWR | O_CLOEXEC);
        int data = -1;
        bool needs_data = false;
        for (auto& r : records) needs_data |= r.second > 0;
        if (needs_data) data = open((std::string(dir) + "/0").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ok = info_fd >= 0 && (!needs_data || data >= 0);
        for (size_t i = 0; ok && i < records.size(); i++) {
            size_t r = records[i].first;
            for (uint32_t j = 0; ok && j < records[i].second; j++) {
                const uint8_t* entry = &bytes[r + HEADER_BYTES + size_t(j) * PAGE_ENTRY_BYTES];
                ok = full_pwrite(data, entry + 4, HX_PAGESIZE, off_t(load_word(entry)));
            }
            if (ok) ok = full_pwrite(info_fd, &bytes[r + 16], sizeof(hx_info), 0);
        }
        if (ok && data >= 0) ok = fsync(data) == 0;
        if (ok) ok = fsync(info_fd) == 0;
        if (info_fd >= 0) close(info_fd);
        if (data >= 0) close(data);
        *replayed = ok;
    }
    if (ok) {
        ok = ftruncate(fd, 0) == 0 && fsync(fd) == 0;
        if (dir_fd >= 0) fsync(dir_fd);
    }
    close(fd);
    return ok ? true : hx_fail("The journal could not be replayed");
}
