// The checker of a whole database: every object reachable from the
// directory and the free stacks lies inside the space and overlaps no
// other, the free stacks end, keys ascend along each chain and fall in the
// slots that lead to them, the slots sharing a chain agree with its local
// depth, and every record is indexed under exactly the keys of its key list.
#include <algorithm>
#include <cstdarg>
#include <map>
#include <unordered_map>
#include <vector>

#include "hx.h"

namespace {

// Walks the database from its directory and stops at the first fault, whose text goes into the
// caller's report. hx_check hands each distinct chain to check_chain, which passes every entry to
// check_p_chain; that notes the record pointers it meets. Only when all chains are done does
// check_records compare those notes with the key lists, and the free stacks come last. Every
// object found is entered in one shared map of claimed ranges, which exposes overlaps and also
// ends walks over looped chains. hx_walk runs the same check but ignores its verdict and goes on
// to exercise the reading operations.
struct checker {
    hx_handle* h;
    char* report;
    size_t report_size;
    std::map<uint32_t, uint32_t> claimed;  // start -> end of every object
    std::unordered_map<uint32_t, std::vector<int32_t>> records;  // record -> keys it was found under
};

// Rounds up to a multiple of ALLOC_QUANTUM, so a claim covers the padding too: a c_bucket's 1016
// bytes become 1024. The mask works only because the quantum is a power of two.
uint32_t rounded(uint32_t size) { return (size + ALLOC_QUANTUM - 1) & ~(ALLOC_QUANTUM - 1); }

// Always false, so that a check can report and give up in one return statement.
bool fault(checker& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fault(checker& c, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(c.report, c.report_size, format, args);
    va_end(args);
    return false;
}

// The database layer's own message, when a read was refused.
bool refused(checker& c) { return fault(c, "%s", hx_last_message_buffer); }

bool claim(checker& c, uint32_t start, uint32_t size, const char* what) {
    // Summed in 64 bits so that a damaged size cannot wrap round and pass the bound.
    uint64_t end = uint64_t(start) + size;
    if (start == 0 || end > c.h->info.first_free)
        return fault(c, "%s at %u (%u bytes) lies outside the space (first_free %u)", what, start, size,
                     c.h->info.first_free);
    // Claimed ranges never overlap one another, so only the neighbours on either side of start can
    // collide with the new one. With 1024 to 2048 claimed, a claim at 2032 fails on the range
    // before it, while one at 2048 passes. Claiming the same start twice fails here, which is what
    // stops a chain that loops.
    auto after = c.claimed.lower_bound(start);
    if (after != c.claimed.end() && after->first < end)
        return fault(c, "%s at %u overlaps the object at %u", what, start, after->first);
    if (after != c.claimed.begin() && std::prev(after)->second > start)
        return fault(c, "%s at %u overlaps the object at %u", what, start, std::prev(after)->first);
    c.claimed[start] = uint32_t(end);
    return true;
}

bool check_p_chain(checker& c, const hx_entry& e) {
    uint32_t last = 0;
    for (uint32_t p = e.head; p;) {
        hx_p_bucket b;
        if (!read_p_bucket(c.h, p, &b)) return refused(c);
        if (!claim(c, p, P_BUCKET_BYTES, "p_bucket")) return false;
        uint32_t empty = 0;
        for (uint32_t s = 0; s < b.used; s++) {
            // A zero slot is a deleted place. Records are only noted here, not claimed, because
            // one record may be met under several keys.
            if (!b.slot[s])
                empty++;
            else
                c.records[b.slot[s]].push_back(e.key);
        }
        if (empty != b.deleted) return fault(c, "p_bucket %u counts %u deleted slots, holds %u", p, b.deleted, empty);
        // Deleted slots still count as used, so a p_bucket with one live and one deleted slot is
        // full and may have a successor.
        if (b.next && b.used != P_BUCKET_SIZE) return fault(c, "p_bucket %u is not full but not last", p);
        last = p;
        p = b.next;
    }
    // An entry without p_buckets passes only if its tail is 0 as well.
    if (last != e.tail) return fault(c, "key %d: tail %u, chain ends at %u", e.key, e.tail, last);
    return true;
}

bool check_chain(checker& c, const hx_directory& d, uint32_t slot, uint32_t first) {
    hx_c_bucket head;
    if (!read_c_bucket(c.h, first, &head)) return refused(c);
    uint32_t depth = head.local_depth, mask = (1u << depth) - 1;
    if (depth > d.global_depth)
        return fault(c, "c_bucket %u: local depth %u above global depth %u", first, depth, d.global_depth);
    // Visits every slot that agrees with this one in the low depth bits: at depth 2 the mask is 3,
    // so slot 5 of 16 gives 1, 5, 9 and 13.
    for (uint32_t t = slot & mask; t < d.num_entries; t += mask + 1) {
        uint32_t q;
        if (!directory_slot(c.h, d, t, &q)) return refused(c);
        if (q != first) return fault(c, "slot %u leads to %u, slot %u of the same depth-%u class to %u", t, q, slot, depth, first);
    }
    // Needed because keys may be negative, so no starting value of previous could stand for "none
    // yet". Both variables outlive each c_bucket, so the order is checked across the whole chain,
    // and a repeated key is a fault.
    bool any = false;
    int32_t previous = 0;
    for (uint32_t p = first; p;) {
        hx_c_bucket b;
        if (!read_c_bucket(c.h, p, &b)) return refused(c);
        if (!claim(c, p, rounded(C_BUCKET_BYTES), "c_bucket")) return false;
        if (b.local_depth != depth) return fault(c, "c_bucket %u: local depth %u in a chain of %u", p, b.local_depth, depth);
        for (uint32_t i = 0; i < b.first_free; i++) {
            hx_entry e;
            if (!read_entry(c.h, p, i, &e)) return refused(c);
            if (any && e.key <= previous) return fault(c, "c_bucket %u: key %d after %d", p, e.key, previous);
            // The key's own low bits choose its slot. Under mask 3, key -3 (0xfffffffd) gives 1
            // and belongs to slots 1, 5, 9 and so on.
            if ((uint32_t(e.key) & mask) != (slot & mask)) return fault(c, "key %d in the chain of slot %u", e.key, slot);
            any = true;
            previous = e.key;
            if (!check_p_chain(c, e)) return false;
        }
        p = b.next;
    }
    return true;
}

bool check_records(checker& c) {
    for (auto& [pointer, found_under] : c.records) {
        hx_record r;
        if (!read_record(c.h, pointer, &r)) return refused(c);
        // Each record is a single entry in the map, so it is claimed once however many keys lead
        // to it. The key list takes two words plus one per declared key: 3 keys make 20 bytes,
        // rounded to 32.
        if (!claim(c, pointer, rounded(r.size + RECORD_HEADER), "record") ||
            !claim(c, r.key_list, rounded(4 * r.declared + 8), "key list"))
            return false;
        std::vector<int32_t> keys;
        for (uint32_t i = 0; i < r.used; i++) {
            uint32_t k;
            if (!read_word(c.h, r.key_list + 8 + 4 * i, &k)) return refused(c);
            keys.push_back(int32_t(k));
        }
        // Both sides are sorted because the walk meets keys in slot order, not list order. Repeats
        // count: a key listed twice must also have been found twice.
        std::sort(keys.begin(), keys.end());
        std::sort(found_under.begin(), found_under.end());
        if (keys != found_under) return fault(c, "record %u is indexed under other keys than its key list", pointer);
    }
    return true;
}

bool check_free_stacks(checker& c) {
    for (uint32_t k = 0; k < FREE_STACKS; k++) {
        // Stack k holds blocks of one size, from 16 bytes for k = 0 to 1024 for k = 63.
        uint32_t size = (k + 1) * ALLOC_QUANTUM;
        for (uint32_t p = c.h->info.free_stacks[k]; p;) {
            if ((p & HX_PAGE_MASK) + size > HX_PAGESIZE) return fault(c, "free block %u of %u bytes crosses a page", p, size);
            if (!claim(c, p, size, "free block")) return false;
            // A free block's first word points to the next block, so this read also advances the
            // loop.
            if (!read_word(c.h, p, &p)) return refused(c);
        }
    }
    return true;
}

}  // namespace

bool hx_check(hx_handle* h, char* report, size_t report_size) {
    checker c{h, report, report_size, {}, {}};
    if (report_size) report[0] = 0;
    hx_directory d;
    if (!read_directory(h, &d)) return refused(c);
    if (!claim(c, d.pointer, rounded(DIR_SLOTS + 4 * d.num_entries), "directory")) return false;
    // First c_bucket of each chain -> the first slot leading to it.
    std::unordered_map<uint32_t, uint32_t> chain_slot;
    for (uint32_t s = 0; s < d.num_entries; s++) {
        uint32_t first;
        if (!directory_slot(h, d, s, &first)) return refused(c);
        // An empty slot is allowed here; check_chain faults it if another slot of its class leads
        // to a chain.
        if (!first) continue;
        auto seen = chain_slot.find(first);
        if (seen == chain_slot.end()) {
            chain_slot[first] = s;
            if (!check_chain(c, d, s, first)) return false;
            continue;
        }
        // check_chain passed the chain's whole class of slots; this one is outside it.
        hx_c_bucket b;
        if (!read_c_bucket(h, first, &b)) return refused(c);
        uint32_t mask = (1u << b.local_depth) - 1;
        // The converse of check_chain's test: for a chain of depth 2 first seen at slot 1, slot 5
        // passes (5 & 3 is 1) but slot 2 does not.
        if ((s & mask) != (seen->second & mask))
            return fault(c, "slots %u and %u share a chain of local depth %u", seen->second, s, b.local_depth);
    }
    // The records must wait until every chain is walked, or their lists of found keys would be
    // incomplete.
    return check_records(c) && check_free_stacks(c);
}

namespace {

// Every place under `key`, through the operations the predicates call.
void fetch_key(hx_handle* h, int32_t key) {
    int err, p, s, p1, s1, pointer;
    uint32_t length;
    // The step reads p and s while filling p1 and s1, and copies them over only after the call.
    for (int found = hx_fetch_first(h, key, &p, &s, &err); found && !err;
         found = hx_fetch_next(h, p, &p1, s, &s1, &err), p = p1, s = s1) {
        hx_fetch_this(h, p, s, &err);
        hx_ref_to_pointer(h, p, s, &pointer);
        hx_pointer_to_buffer(h, pointer, &length);
    }
}

}  // namespace

void hx_walk(hx_handle* h, FILE* dump) {
    char report[256];
    hx_check(h, report, sizeof report);
    if (dump) print_hx_handle(h, dump);
    int next = 0;
    // Each call names the slot to ask about next; a negative one ends the loop. The sizes below
    // work the same way.
    for (int slot = 0; next >= 0; slot = next) hx_count_c_buckets(h, slot, &next);
    for (int size = 0; size >= 0; size = next) hx_count_free_areas(h, size, &next);
    const char* name;
    for (unsigned i = 0; i < 14; i++) hx_get_statistic(h, i, &name);
    // The keys the chains hold, each fetched; a walk that meets a fault stops.
    hx_directory d;
    if (!read_directory(h, &d)) return;
    for (uint32_t slot = 0; slot < d.num_entries; slot++) {
        uint32_t p;
        if (!directory_slot(h, d, slot, &p)) return;
        // Nothing is claimed on this walk, so the limit is what ends a looped chain. A chain
        // shared by several slots is fetched once for each of them.
        for (uint32_t limit = chain_limit(h, C_BUCKET_BYTES); p && limit; limit--) {
            hx_c_bucket c;
            if (!read_c_bucket(h, p, &c)) return;
            for (uint32_t i = 0; i < c.first_free; i++) {
                hx_entry e;
                if (!read_entry(h, p, i, &e)) return;
                fetch_key(h, e.key);
            }
            p = c.next;
        }
    }
}
