// The page cache over data file "0", the creation of the data file, and the
// space allocator with its free stacks.
//
// The cache is a power of two of sets of two ways; a page can only be in
// the set its pointer bits above the page offset choose. A miss takes a
// clean way (way 0 first) and writes nothing; failing that, a way whose
// page the journal holds but the file does not yet is written in place and
// taken; when both ways are dirty the one not used last is moved aside into
// `spilled`: a dirty page never reaches the file before the journal holds
// it, so it waits there until the running operation has been committed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "hx.h"

// Keeps database pages in memory frames, and hands out and takes back the space inside them. Reads
// and writes look for a page in its set; on a miss cache_load_page brings it from `spilled` or
// else from the file. page_write and page_new also save what rollback needs, mark the way dirty
// and raise h->changes. To commit, cache_each_dirty shows the dirty pages to the journal,
// cache_committed then turns them into unwritten ones, and cache_write_unwritten puts those into
// the file. The allocator keeps its frontier and stack heads in h->info, which tx_begin copies and
// tx_rollback restores, and links free blocks through pages written the same way.
struct hx_page_map {
    std::unordered_map<uint32_t, uint8_t*> pages;
};

hx_memory hx_mem = {malloc, realloc, free};

// The way remembers its place in dirty_ways so that set_clean can remove it without a search. The
// array has one slot per way, and the test for dirty keeps a way from entering twice, so it cannot
// overflow.
static void set_dirty(hx_handle* h, hx_way* w) {
    if (w->dirty) return;
    w->dirty = 1;
    w->dirty_index = h->dirty_count;
    h->dirty_ways[h->dirty_count++] = w;
}

// The last entry fills the gap: with five dirty ways and w at index 1, the one at index 4 moves to
// 1. If w is itself the last, it is stored over itself. The unwritten mark is left alone.
static void set_clean(hx_handle* h, hx_way* w) {
    if (!w->dirty) return;
    hx_way* last = h->dirty_ways[--h->dirty_count];
    h->dirty_ways[w->dirty_index] = last;
    last->dirty_index = w->dirty_index;
    w->dirty = 0;
}

// Page images given back, kept for the next copies: an operation copies
// every page it changes that an earlier one left dirty, and would
// otherwise allocate and free each.
constexpr size_t SPARE_IMAGES = 64;
// A stack shared by all handles, holding at most SPARE_IMAGES pages.
static uint8_t* spare_images[SPARE_IMAGES];
static size_t spare_image_count;

// A reused image still holds an old page, so either branch overwrites all of it. Null means no
// memory.
static uint8_t* page_copy(const uint8_t* from) {
    uint8_t* p = spare_image_count ? spare_images[--spare_image_count] : static_cast<uint8_t*>(malloc(HX_PAGESIZE));
    if (p) {
        if (from)
            memcpy(p, from, HX_PAGESIZE);
        else
            memset(p, 0, HX_PAGESIZE);
    }
    return p;
}

// Gives back an image of page_copy (or none).
static void page_release(uint8_t* image) {
    // An absent image falls through to free, which accepts null; so does an image that finds the
    // stack full.
    if (image && spare_image_count < SPARE_IMAGES)
        spare_images[spare_image_count++] = image;
    else
        free(image);
}

static void map_clear(hx_page_map* m) {
    for (auto& [page, data] : m->pages) page_release(data);
    m->pages.clear();
}

// A way owns the same frame for good. The widening to size_t keeps the offset of a large cache
// from overflowing 32 bits.
static uint8_t* frame(const hx_handle* h, const hx_way* w) { return h->frames + size_t(w->number) * HX_PAGESIZE; }

// ---- The page table: which frame holds a page. Only the ways change it,
// through these two. When it cannot grow, the pages past its end are found
// through their sets.

static void grow_page_table(hx_handle* h, uint32_t n) {
    // The table has one byte per page and grows by doubling from 4096: page number 5000 gives 8192
    // entries.
    uint32_t count = h->page_ways_count ? h->page_ways_count : 4096;
    while (count <= n) count *= 2;
    uint8_t* grown = static_cast<uint8_t*>(large_block(count));
    if (!grown) return;
    // The bytes past the copied part are zero because the mapping is anonymous, and zero means
    // that no frame holds the page.
    if (h->page_ways) memcpy(grown, h->page_ways, h->page_ways_count);
    release_large_block(h->page_ways, h->page_ways_count);
    h->page_ways = grown;
    h->page_ways_count = count;
}

// The table entry is found from w->page, so it is cleared before the page number goes. The dirty
// mark stays for set_clean, which the callers run next.
static void way_drop(hx_handle* h, hx_way* w) {
    uint32_t n = w->page / HX_PAGESIZE;
    if (w->page != HX_EMPTY_WAY && n < h->page_ways_count) h->page_ways[n] = 0;
    w->page = HX_EMPTY_WAY;
    w->has_head = 0;
    w->unwritten = 0;
}

static void way_take(hx_handle* h, hx_way* w, uint32_t page) {
    uint32_t n = page / HX_PAGESIZE;
    if (n >= h->page_ways_count) grow_page_table(h, n);
    // The byte is the way within its set plus one, leaving 0 for absent: way number 7 is way 1 of
    // set 3 and is stored as 2.
    if (n < h->page_ways_count) h->page_ways[n] = uint8_t(w->number % 2 + 1);
    w->page = page;
}

// The block comes back filled with zeros, on which the page table relies. With populate the kernel
// supplies the memory at once rather than at first touch.
void* large_block(size_t bytes, bool populate) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    // Only a hint, so its result is ignored; blocks under 2 MiB could not hold one such huge page.
    if (bytes >= (2u << 20)) madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

// munmap needs the length the block was made with, so owners must keep it next to the pointer.
void release_large_block(void* block, size_t bytes) {
    if (block) munmap(block, bytes);
}

bool cache_init(hx_handle* h, uint32_t cache_pages) {
    // Doubles while twice as many sets would still fit: 1000 pages give 256 sets and 512 frames,
    // 1024 pages give 512 sets and 1024 frames. Requests of 0 or 1 still get one set of two
    // frames.
    uint32_t sets = 1;
    while (sets * 4 <= cache_pages) sets *= 2;
    h->set_count = sets;
    h->sets = static_cast<hx_cache_set*>(large_block(sets * sizeof(hx_cache_set)));
    h->dirty_ways = static_cast<hx_way**>(calloc(size_t(sets) * 2, sizeof(hx_way*)));
    h->dirty_count = 0;
    h->frames_bytes = size_t(sets) * 2 * HX_PAGESIZE;
    h->frames = static_cast<uint8_t*>(large_block(h->frames_bytes));
    h->spilled = new hx_page_map;
    h->tx_before = new hx_page_map;
    // Whatever was obtained stays in h for cache_release, which copes with the parts that are
    // null.
    if (!h->sets || !h->dirty_ways || !h->frames) return false;
    for (uint32_t s = 0; s < sets; s++) {
        h->sets[s].last_used_way = 1;
        // The number s * 2 + w ties the way to its frame: the ways of set 5 own frames 10 and 11.
        for (uint32_t w = 0; w < 2; w++) h->sets[s].way[w] = {HX_EMPTY_WAY, 0, 0, 0, 0, 0, 0, 0, s * 2 + w, 0};
    }
    return true;
}

// Discards dirty and unwritten pages without writing them. The lengths for unmapping are read from
// h, so a count is reset only after its block is gone.
void cache_release(hx_handle* h) {
    release_large_block(h->frames, h->frames_bytes);
    release_large_block(h->sets, h->set_count * sizeof(hx_cache_set));
    release_large_block(h->page_ways, h->page_ways_count);
    h->page_ways = nullptr;
    h->page_ways_count = 0;
    h->frames = nullptr;
    h->sets = nullptr;
    free(h->dirty_ways);
    h->dirty_ways = nullptr;
    // The maps hold raw pointers, so deleting them alone would leak the images; map_clear gives
    // those back first.
    if (h->spilled) map_clear(h->spilled);
    if (h->tx_before) map_clear(h->tx_before);
    delete h->spilled;
    delete h->tx_before;
    h->spilled = h->tx_before = nullptr;
}

// Goes by the count in the info record, so there is no data file until create_data_file has
// counted it.
int data_fd(const hx_handle* h) { return h->info.data_files > 0 ? h->fd_table[0] : -1; }

// A short read goes on where it stopped, and a call interrupted by a signal is repeated. End of
// file counts as failure, so a page the file does not wholly contain is never passed on half
// filled.
bool full_pread(int fd, void* buffer, size_t length, off_t offset) {
    uint8_t* at = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = pread(fd, at, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n, length -= size_t(n), offset += n;
    }
    return true;
}

// If 1000 of 4096 bytes go out, the next round writes the other 3096 at offset + 1000. After a
// failure, part of the range may already have changed on disk.
bool full_pwrite(int fd, const void* buffer, size_t length, off_t offset) {
    const uint8_t* at = static_cast<const uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = pwrite(fd, at, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n, length -= size_t(n), offset += n;
    }
    return true;
}

// The mask works as a remainder because set_count is a power of two: with 256 sets, pages number 3
// and 259 compete for set 3.
static hx_cache_set* set_of(hx_handle* h, uint32_t page) {
    return &h->sets[(page / HX_PAGESIZE) & (h->set_count - 1)];
}

// The way of `page` in its set, or null.
static hx_way* find_way(hx_handle* h, uint32_t page) {
    hx_cache_set* s = set_of(h, page);
    for (int w = 0; w < 2; w++) {
        if (s->way[w].page == page) {
            // free_way picks its dirty victim by this mark, so even a mere lookup protects the
            // page it found.
            s->last_used_way = w;
            return &s->way[w];
        }
    }
    return nullptr;
}

// A way of the page's set made free for it: clean ways are dropped, a dirty
// victim moves aside.
static bool write_in_place(hx_handle* h, uint32_t page, const uint8_t* data) {
    // A page's pointer is also its offset in the file. Nothing is synced here; durability is left
    // to the callers.
    int fd = data_fd(h);
    if (fd < 0 || !full_pwrite(fd, data, HX_PAGESIZE, off_t(page))) return hx_fail("File read/write failed");
    return true;
}

// Hands back a way that is empty and clean; the caller fills its frame and then claims it with
// way_take. Null means that the victim could not be written or copied.
static hx_way* free_way(hx_handle* h, uint32_t page) {
    hx_cache_set* s = set_of(h, page);
    // An unwritten page is not idle although the journal has it: the file still holds older bytes,
    // and a reload would bring those back.
    auto idle = [](const hx_way& w) { return w.page == HX_EMPTY_WAY || (!w.dirty && !w.unwritten); };
    int w;
    if (idle(s->way[0]))
        w = 0;
    else if (idle(s->way[1]))
        w = 1;
    else if (!s->way[0].dirty || !s->way[1].dirty) {
        // Neither way is idle here, so one that is not dirty must be unwritten. The journal
        // already has that page, which is what permits writing it to the file now.
        w = s->way[0].dirty ? 1 : 0;
        if (!write_in_place(h, s->way[w].page, frame(h, &s->way[w]))) return nullptr;
    } else {
        // Both pages are still unknown to the journal, so neither may go to the file. The copy is
        // made before the way is touched, so running out of memory leaves the victim cached and
        // dirty.
        w = 1 - s->last_used_way;
        hx_way* victim = &s->way[w];
        uint8_t* copy = page_copy(frame(h, victim));
        if (!copy) return (hx_fail("Out of memory for the page cache"), nullptr);
        h->spilled->pages[victim->page] = copy;
    }
    way_drop(h, &s->way[w]);
    set_clean(h, &s->way[w]);
    s->last_used_way = w;
    return &s->way[w];
}

static hx_way* cache_load_page(hx_handle* h, uint32_t page) {
    hx_way* way = free_way(h, page);
    if (!way) return nullptr;
    // The search must follow free_way, which may insert its victim into the map and so invalidate
    // an iterator found earlier.
    auto spilled = h->spilled->pages.find(page);
    if (spilled != h->spilled->pages.end()) {
        // A spilled image is newer than the file, so it wins. Its entry is erased and the way
        // becomes dirty, which keeps a page from being in both places and being counted twice.
        memcpy(frame(h, way), spilled->second, HX_PAGESIZE);
        page_release(spilled->second);
        h->spilled->pages.erase(spilled);
        set_dirty(h, way);
    } else {
        int fd = data_fd(h);
        if (fd < 0 || !full_pread(fd, frame(h, way), HX_PAGESIZE, off_t(page)))
            return (hx_fail("File read/write failed"), nullptr);
    }
    // The way is claimed only once its frame is filled, so after a failed read it stays empty
    // instead of offering wrong bytes as this page.
    way_take(h, way, page);
    h->misses++;
    return way;
}

static hx_way* cache_page(hx_handle* h, uint32_t page) {
    hx_way* way = find_way(h, page);
    if (way) {
        h->hits++;
        return way;
    }
    return cache_load_page(h, page);
}

// The sum is made in 64 bits so that it cannot wrap. Objects reached through a single pointer must
// lie in one page, because neighbouring pages need not have neighbouring frames; space_read and
// space_write handle longer ranges.
static bool check_range(hx_handle* h, uint32_t p, uint32_t length) {
    if (uint64_t(p) + length > h->info.first_free)
        return hx_fail("Pointer out of range! Ptr=%ld, first_free=%ld", long(p), long(h->info.first_free));
    if ((p & HX_PAGE_MASK) + length > HX_PAGESIZE)
        return hx_fail("Object at %ld crosses a page boundary", long(p));
    return true;
}

const uint8_t* page_read_miss(hx_handle* h, uint32_t p, uint32_t length) {
    if (!check_range(h, p, length)) return nullptr;
    uint32_t page = p & ~HX_PAGE_MASK;
    hx_cache_set* s = set_of(h, page);
    // The page may be cached without being in the page table, when that could not grow far enough,
    // so the set is searched before the file is read. Loading it again would give one page two
    // frames.
    for (int w = 0; w < 2; w++) {
        if (s->way[w].page == page) {
            s->last_used_way = w;
            h->hits++;
            return frame(h, &s->way[w]) + (p & HX_PAGE_MASK);
        }
    }
    hx_way* way = cache_load_page(h, page);
    return way ? frame(h, way) + (p & HX_PAGE_MASK) : nullptr;
}

// Gives writable bytes without marking the page dirty, saving an image or raising h->changes. What
// is written here may vanish when the way is reused, and rollback does not know of it.
uint8_t* page_scribble(hx_handle* h, uint32_t p, uint32_t length) {
    return const_cast<uint8_t*>(page_read(h, p, length));
}

// A shortcut past the page bytes: the way itself can keep the depth, count, next pointer and last
// key of a bucket that starts its page.
bool read_c_bucket_head(hx_handle* h, uint32_t p, hx_c_bucket_head* out) {
    uint32_t page = p & ~HX_PAGE_MASK;
    hx_cache_set* s = set_of(h, page);
    // A way has room for one head, so only a bucket at the page's start qualifies. The frontier is
    // tested here because a kept head is returned without going through page_read.
    if (p == page && uint64_t(p) + C_BUCKET_BYTES <= h->info.first_free) {
        for (int w = 0; w < 2; w++) {
            hx_way* way = &s->way[w];
            if (way->page != page || !way->has_head) continue;
            s->last_used_way = w;
            h->hits++;
            *out = {way->head_depth, way->head_count, way->head_next, way->head_last_key};
            return true;
        }
    }
    if (!p) return hx_fail("Null c_bucket");
    const uint8_t* b = page_read(h, p, C_BUCKET_BYTES);
    if (!b) return false;
    *out = {load_word(b + CB_LOCAL_DEPTH), load_word(b + CB_FIRST_FREE), load_word(b + CB_NEXT), 0};
    if (out->local_depth > MAX_GLOBAL_DEPTH || out->first_free > C_BUCKET_SIZE)
        return hx_fail("Damaged c_bucket at %ld", long(p));
    // With 3 entries this is the key at index 2. The count was checked just above, so the index
    // stays inside the bucket; an empty bucket leaves last_key at 0.
    if (out->first_free) out->last_key = int32_t(load_word(b + CB_ENTRIES + CB_ENTRY_SIZE * (out->first_free - 1)));
    // Looked up only now, since page_read may have just loaded the page into either way.
    hx_way* way = s->way[0].page == page ? &s->way[0] : s->way[1].page == page ? &s->way[1] : nullptr;
    if (p == page && way) {
        // The kept head holds until page_write, page_new, way_drop or a rollback clears this mark.
        way->has_head = 1;
        way->head_depth = uint8_t(out->local_depth);
        way->head_count = uint8_t(out->first_free);
        way->head_next = out->next;
        way->head_last_key = out->last_key;
    }
    return true;
}

// Keeps what the page held before the running transaction first changed it.
static bool remember_before(hx_handle* h, uint32_t page, const hx_way* way) {
    // Only the first change in a transaction counts: a later call would store bytes the
    // transaction itself had written.
    if (!h->tx_active || h->tx_before->pages.count(page)) return true;
    uint8_t* image = nullptr;
    // An image is needed only where the file lags behind the frame. For a clean page the null
    // entry is enough, as rollback can drop the way and let the file supply the old content.
    if (way && (way->dirty || way->unwritten)) {
        image = page_copy(frame(h, way));
        if (!image) return hx_fail("Out of memory for the page cache");
    }
    h->tx_before->pages[page] = image;
    return true;
}

uint8_t* page_write(hx_handle* h, uint32_t p, uint32_t length) {
    if (!check_range(h, p, length)) return nullptr;
    uint32_t page = p & ~HX_PAGE_MASK;
    hx_way* way = cache_page(h, page);
    // The old image must be taken before the way becomes dirty and before the caller gets the
    // pointer, because the caller changes the bytes straight away.
    if (!way || !remember_before(h, page, way)) return nullptr;
    set_dirty(h, way);
    way->has_head = 0;
    // Ends the validity of the directory header that read_directory keeps.
    h->changes++;
    return frame(h, way) + (p & HX_PAGE_MASK);
}

// A page appended at the end of the data file: zeros, and dirty, so that
// it reaches the file with the operation that made it.
static bool page_new(hx_handle* h, uint32_t page) {
    hx_way* way = find_way(h, page);
    // free_way and not cache_load_page, because the file does not reach this page yet and reading
    // it would fail.
    if (!way) way = free_way(h, page);
    // The null way records that there is nothing to bring back: rollback just drops the page.
    if (!way || !remember_before(h, page, nullptr)) return false;
    auto spilled = h->spilled->pages.find(page);
    // A leftover copy would be a second version of the page, and cache_each_dirty would show both
    // to the journal.
    if (spilled != h->spilled->pages.end()) {
        page_release(spilled->second);
        h->spilled->pages.erase(spilled);
    }
    // The frame may still hold the page that used it before.
    memset(frame(h, way), 0, HX_PAGESIZE);
    way_take(h, way, page);
    way->has_head = 0;
    h->changes++;
    set_dirty(h, way);
    return true;
}

bool read_word(hx_handle* h, uint32_t p, uint32_t* out) {
    const uint8_t* at = page_read(h, p, 4);
    if (!at) return false;
    *out = load_word(at);
    return true;
}

bool write_word(hx_handle* h, uint32_t p, uint32_t value) {
    uint8_t* at = page_write(h, p, 4);
    if (!at) return false;
    store_word(at, value);
    return true;
}

// ---- Transactions.

void tx_begin(hx_handle* h) {
    // A begin inside a running transaction changes nothing, so a rollback returns to the outermost
    // begin. Page images are not taken here but by remember_before, at the first write to each
    // page.
    if (h->tx_active) return;
    h->tx_active = 1;
    h->tx_info = h->info;
    h->tx_pending_record = h->pending_record;
    h->tx_pending_key_list = h->pending_key_list;
    h->tx_last_p_bucket = h->last_p_bucket;
    h->tx_last_slot = h->last_slot;
}

// Ends the transaction and keeps its changes; only the means of undoing them are dropped.
void tx_forget(hx_handle* h) {
    map_clear(h->tx_before);
    h->tx_active = 0;
}

void tx_rollback(hx_handle* h) {
    if (!h->tx_active) return;
    // A directory header checked during the transaction may describe pages about to be undone, so
    // it must not count as current.
    h->changes++;
    for (auto& [page, image] : h->tx_before->pages) {
        hx_way* way = find_way(h, page);
        auto spilled = h->spilled->pages.find(page);
        if (image) {
            // Dirty from an earlier operation: its content then comes back.
            if (way)
                memcpy(frame(h, way), image, HX_PAGESIZE), set_dirty(h, way), way->has_head = 0;
            else if (spilled != h->spilled->pages.end())
                memcpy(spilled->second, image, HX_PAGESIZE);
        } else {
            // The file holds what it had before.
            if (way) way_drop(h, way), set_clean(h, way);
            // The page may have been moved aside during the transaction; left there, its copy
            // would be preferred to the file at the next load.
            if (spilled != h->spilled->pages.end()) {
                page_release(spilled->second);
                h->spilled->pages.erase(spilled);
            }
        }
    }
    // A data file made by the transaction stays on disk, empty; the info
    // record no longer counts it, and the next creation truncates it.
    if (h->info.data_files > h->tx_info.data_files && h->fd_table[0] >= 0) {
        close(h->fd_table[0]);
        h->fd_table[0] = -1;
    }
    // Must follow the test above, which compares the file counts from both records. Restoring info
    // also takes back the frontier and the free-stack heads, to match the restored pages.
    h->info = h->tx_info;
    h->pending_record = h->tx_pending_record;
    h->pending_key_list = h->tx_pending_key_list;
    h->last_p_bucket = h->tx_last_p_bucket;
    h->last_slot = h->tx_last_slot;
    tx_forget(h);
}

// ---- Dirty pages for the journal.

uint32_t cache_dirty_count(const hx_handle* h) { return uint32_t(h->spilled->pages.size()) + h->dirty_count; }

// Half of the frames, as each set has two ways: 256 dirty pages for a cache of 512. The number is
// only reported; page_write does not enforce it.
uint32_t cache_dirty_limit(const hx_handle* h) { return h->set_count; }

// Stops at the first false from visit. The callback must not load or write pages through this
// cache, since that could change the map and the array being walked. Pages come in no particular
// order.
bool cache_each_dirty(hx_handle* h, bool (*visit)(void*, uint32_t, const uint8_t*), void* context) {
    for (auto& [page, data] : h->spilled->pages)
        if (!visit(context, page, data)) return false;
    for (uint32_t i = 0; i < h->dirty_count; i++)
        if (!visit(context, h->dirty_ways[i]->page, frame(h, h->dirty_ways[i]))) return false;
    return true;
}

// To be called once the journal holds all dirty pages. Spilled ones have no frame to wait in, so
// they go to the file now; the others merely change from dirty to unwritten. If a write fails, no
// mark has been changed yet and the call can be repeated.
bool cache_committed(hx_handle* h) {
    for (auto& [page, data] : h->spilled->pages)
        if (!write_in_place(h, page, data)) return false;
    map_clear(h->spilled);
    for (uint32_t i = 0; i < h->dirty_count; i++) h->dirty_ways[i]->dirty = 0, h->dirty_ways[i]->unwritten = 1;
    h->dirty_count = 0;
    return true;
}

// Needs a moment without dirty ways: a page changed again after its commit keeps its unwritten
// mark, and its new bytes would be written here.
bool cache_write_unwritten(hx_handle* h) {
    std::vector<hx_way*> ways;
    for (uint32_t s = 0; s < h->set_count; s++)
        for (hx_way& w : h->sets[s].way)
            if (w.unwritten) ways.push_back(&w);
    // Ascending page order makes the writes run forward through the file.
    std::sort(ways.begin(), ways.end(), [](const hx_way* a, const hx_way* b) { return a->page < b->page; });
    for (hx_way* w : ways) {
        if (!write_in_place(h, w->page, frame(h, w))) return false;
        // Cleared one by one, so after a failure a later call goes on with the pages that remain.
        w->unwritten = 0;
    }
    return true;
}

bool cache_has_spilled(const hx_handle* h) { return !h->spilled->pages.empty(); }

// ---- Data files.

bool create_data_file(hx_handle* h, uint32_t n) {
    if (n != h->info.data_files) return hx_fail("File creation out of sequence");
    if (n >= MAX_DATA_FILES) return hx_fail("Tried to allocate too many files");
    // Only file 0 is ever made: the pointers of the format reach no further.
    if (n > 0) return hx_fail("Tried to allocate too many files");
    if (int(n) >= h->fd_capacity) {
        int* table = static_cast<int*>(hx_mem.resize(h->fd_table, (n + 8) * sizeof(int)));
        if (!table) return hx_fail("Out of memory for the data file table");
        for (uint32_t i = uint32_t(h->fd_capacity); i < n + 8; i++) table[i] = -1;
        h->fd_table = table;
        h->fd_capacity = int(n + 8);
    }
    // The slot may still hold a descriptor, which would leak if simply overwritten.
    if (h->fd_table[n] >= 0) close(h->fd_table[n]);
    std::string name = std::string(h->dir_name) + "/" + std::to_string(n);
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return hx_fail("Couldn't allocate a new file. Cause=%d\n", errno);
    h->fd_table[n] = fd;
    // The new name must outlast a crash as much as the pages under it.
    if (h->sync && h->dir_fd >= 0) fsync(h->dir_fd);
    // Counted only after the file is open, because data_fd hands out the descriptor as soon as the
    // count is above zero.
    h->info.data_files = n + 1;
    return true;
}

// ---- Space allocation.

bool space_alloc(hx_handle* h, uint32_t size, bool multipage, uint32_t* out) {
    // A frontier of 4 is the mark of a database with nothing allocated; pointer 0 stays unused
    // because it stands for null.
    bool was_empty = h->info.first_free == 4;
    uint32_t first_free = (h->info.first_free + 3) & ~3u;
    // Tested before the rounding below adds to the size.
    if (size > HX_SPACE_LIMIT) return hx_fail("The database space is full");
    size = (size + ALLOC_QUANTUM - 1) & ~(ALLOC_QUANTUM - 1);
    if (!multipage && size > HX_PAGESIZE) return hx_fail("Tried to allocate a too large buffer size=%d", int(size));
    if (!multipage) {
        // Stack k holds blocks of k + 1 quanta, so a request for 3 starts at stack 2 and climbs
        // until one has a block. Multipage requests skip this, as a freed block lies within one
        // page.
        for (uint32_t k = size / ALLOC_QUANTUM - 1; k < FREE_STACKS; k++) {
            if (!h->info.free_stacks[k]) continue;
            uint32_t block;
            if (!pop_free_stack(h, k, &block)) return false;
            uint32_t block_size = (k + 1) * ALLOC_QUANTUM;
            // The unused end goes back: a block of 5 quanta serving a request for 3 puts the last
            // 2 on stack 1.
            if (block_size > size && !space_free(h, block + size, block_size - size)) return false;
            *out = block;
            return true;
        }
    }
    uint32_t result = first_free;
    // A frontier exactly on a page boundary means that the page it points to has not been made
    // yet.
    uint32_t pages = (first_free & HX_PAGE_MASK) == 0 ? 1 : 0;
    uint32_t room = HX_PAGESIZE - (first_free & HX_PAGE_MASK);
    // A single-page block that does not fit moves to the next page. A multipage one may start in
    // what is left here, unless that is less than a quantum.
    if ((!multipage && room < size) || (multipage && room < ALLOC_QUANTUM)) {
        uint32_t rest = room & ~(ALLOC_QUANTUM - 1);
        if (uint64_t(result) + room + size > HX_SPACE_LIMIT) return hx_fail("The database space is full");
        // The rest lies below the frontier once the frontier has passed it.
        h->info.first_free = result + room;
        if (rest && !space_free(h, result, rest)) return false;
        result += room;
        pages++;
        room = HX_PAGESIZE;
    }
    // Counts the pages beyond the current one, rounded up: were pages 4096 bytes, a size of 10240
    // with room for 1024 would need (9216 + 4095) / 4096 = 3.
    if (multipage && room < size) pages += (size - room + HX_PAGESIZE - 1) / HX_PAGESIZE;
    // The frontier of an empty database lies inside page 0, so the boundary test above did not
    // count that page.
    if (was_empty) pages++;
    if (uint64_t(result) + size > HX_SPACE_LIMIT) return hx_fail("The database space is full");
    if (pages) {
        if (h->info.data_files == 0 && !create_data_file(h, 0)) return false;
        // The file ends at the page that holds the last byte below the
        // frontier (an empty database has no page yet).
        uint32_t end = was_empty ? 0 : (first_free + HX_PAGE_MASK) & ~HX_PAGE_MASK;
        for (uint32_t i = 0; i < pages; i++)
            if (!page_new(h, end + i * HX_PAGESIZE)) return false;
    }
    // Until now the new block lay past the frontier, where check_range refuses access. If a step
    // above fails, what was already done stays until a rollback.
    h->info.first_free = result + size;
    *out = result;
    return true;
}

// Cuts the range at page boundaries, so a multipage block returns as several single-page blocks,
// each on the stack for its own length.
bool space_free(hx_handle* h, uint32_t p, uint32_t size) {
    size = (size + ALLOC_QUANTUM - 1) & ~(ALLOC_QUANTUM - 1);
    if (p == 0 || uint64_t(p) + size > h->info.first_free)
        return hx_fail("Pointer out of range! Ptr=%ld, first_free=%ld", long(p), long(h->info.first_free));
    while (size > 0) {
        uint32_t page_end = (p & ~HX_PAGE_MASK) + HX_PAGESIZE;
        uint32_t piece = page_end - p < size ? page_end - p : size;
        if (piece < ALLOC_QUANTUM || piece % ALLOC_QUANTUM) return hx_fail("Alignment error");
        uint32_t k = piece / ALLOC_QUANTUM - 1;
        // The block's first word takes the old head and the block then becomes the head. The store
        // comes first, so if it fails the stack is unchanged.
        if (!write_word(h, p, h->info.free_stacks[k])) return false;
        h->info.free_stacks[k] = p;
        p += piece, size -= piece;
    }
    return true;
}

bool pop_free_stack(hx_handle* h, uint32_t k, uint32_t* out) {
    uint32_t head = h->info.free_stacks[k];
    if (!head) return hx_fail("Tried to pop an empty free-stack");
    uint32_t next;
    // The whole block is asked for although only its first word is used, so that a damaged head is
    // noticed before the block is handed out.
    if (!page_read(h, head, (k + 1) * ALLOC_QUANTUM) || !read_word(h, head, &next)) return false;
    h->info.free_stacks[k] = next;
    *out = head;
    return true;
}

// Like check_range, but the span may cross pages; the callers cut it up with chunk_at.
static bool check_span(hx_handle* h, uint32_t p, uint32_t length) {
    if (uint64_t(p) + length > h->info.first_free)
        return hx_fail("Pointer out of range! Ptr=%ld, first_free=%ld", long(p), long(h->info.first_free));
    return true;
}

// With 100 bytes left in the page, a length of 250 gives 100 first and the other 150 from the next
// page.
static uint32_t chunk_at(uint32_t p, uint32_t length) {
    uint32_t left = HX_PAGESIZE - (p & HX_PAGE_MASK);
    return left < length ? left : length;
}

// The range is checked before the first byte is written. A page that fails to load midway still
// leaves the earlier chunks changed, for a rollback to undo.
bool space_write(hx_handle* h, const void* source, uint32_t p, uint32_t length) {
    if (!check_span(h, p, length)) return false;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    while (length > 0) {
        uint32_t n = chunk_at(p, length);
        uint8_t* at = page_write(h, p, n);
        if (!at) return false;
        memcpy(at, from, n);
        p += n, from += n, length -= n;
    }
    return true;
}

// The bytes are copied out, so unlike a pointer from page_read they outlast later cache calls.
// After a failure the destination may be partly filled.
bool space_read(hx_handle* h, uint32_t p, void* destination, uint32_t length) {
    if (!check_span(h, p, length)) return false;
    uint8_t* to = static_cast<uint8_t*>(destination);
    while (length > 0) {
        uint32_t n = chunk_at(p, length);
        const uint8_t* at = page_read(h, p, n);
        if (!at) return false;
        memcpy(to, at, n);
        p += n, to += n, length -= n;
    }
    return true;
}

bool space_copy(hx_handle* h, uint32_t source, uint32_t destination, uint32_t length) {
    if (!check_span(h, source, length) || !check_span(h, destination, length)) return false;
    // The bytes pass through a local buffer because loading the destination page may take the
    // frame that holds the source.
    uint8_t chunk[HX_PAGESIZE];
    while (length > 0) {
        uint32_t n = chunk_at(source, length);
        uint32_t m = chunk_at(destination, length);
        // Each round stops at the nearer page end: 100 bytes left at the source and 60 at the
        // destination copy 60. It runs forward, so a destination overlapping the source from above
        // would read bytes already overwritten.
        if (m < n) n = m;
        if (!space_read(h, source, chunk, n) || !space_write(h, chunk, destination, n)) return false;
        source += n, destination += n, length -= n;
    }
    return true;
}

bool space_realloc(hx_handle* h, uint32_t p, uint32_t old_size, uint32_t new_size, bool multipage,
                   uint32_t* out) {
    if (!check_span(h, p, old_size)) return false;
    // A block that is to shrink or keep its size stays where it is, and its end is not given back.
    if (old_size >= new_size) {
        *out = p;
        return true;
    }
    uint32_t moved;
    // The old block is freed last, since space_free overwrites its first word, which must have
    // been copied by then.
    if (!space_alloc(h, new_size, multipage, &moved) || !space_copy(h, p, moved, old_size) ||
        !space_free(h, p, old_size))
        return false;
    *out = moved;
    return true;
}
