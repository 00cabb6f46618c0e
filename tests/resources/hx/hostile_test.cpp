// Damaged databases: info and data files that are truncated, bit-flipped or
// zeroed give a clear error at open or at the first read of a bad page,
// never a crash or an endless walk; and the checker names the faults it is
// meant to find.
#include <functional>
#include <random>

#include "hx_support.h"

using namespace hx_test;

namespace {

// A small database over several pages: 60 records, some under several
// keys, one deleted.
void make_sample(const std::string& db) {
    hx_handle* h = open_db(db, "update", 4);
    // Lengths run from 0 to 1480 bytes and wrap, 41 * 37 = 1517 giving 17. Every record is under
    // key 7, so the lookup below finds all 60; record 7 names that key twice.
    for (int i = 0; i < 60; i++) store(h, std::string(i * 37 % 1500, 'a' + i % 26), {i, i * 65536, 7});
    std::vector<place> places;
    fetch_all(h, 7, &places);
    int err;
    hx_delete(h, places[3].p_bucket, places[3].slot, &err);
    close_db(h);
}

// Copies in the machine's own byte order, with memcpy because the offset in a string need not be
// aligned. The caller keeps at + 4 within the string.
void put_word(std::string& bytes, size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }
uint32_t get_word(const std::string& bytes, size_t at) {
    uint32_t v;
    memcpy(&v, &bytes[at], 4);
    return v;
}

// Opens for reading and walks everything a user could reach; returns the
// open's code.
int open_and_walk(const std::string& db) {
    int err;
    hx_handle* h = hx_open_with(db.c_str(), "read", 4, 1, &err);
    if (!h) return err;
    FILE* sink = fopen("/dev/null", "w");
    // The walk's text is thrown away and its outcome ignored: reaching the end is what counts, and
    // the return value 0 says only that the open succeeded.
    hx_walk(h, sink);
    fclose(sink);
    hx_close(h, &err);
    return 0;
}

// Every case damages its own copy of one sample, and the open itself must refuse it with a message
// that starts with the expected text.
TEST(Hostile, DamagedInfoAndDataFiles) {
    scratch_dir dir;
    std::string sample = dir.db("sample");
    make_sample(sample);
    const std::string info = read_file(sample + "/if"), data = read_file(sample + "/0");
    uint32_t directory = get_word(info, 24), first_free = get_word(info, 16);
    struct damage {
        const char* what;
        std::function<void(std::string& info, std::string& data)> change;
        const char* message;
    };
    // Info words are addressed by byte: 12 page size, 16 first_free, 20 data_files, 24 directory,
    // 28 onwards the free stack heads, so 28 + 4 * 63 = 280 is head 63. The zeroed info file keeps
    // 288 bytes so that it fails on its version, not its length.
    const damage cases[] = {
        {"a truncated info file", [](std::string& i, std::string&) { i.resize(100); }, "Reading info file failed!"},
        {"a zeroed info file", [](std::string& i, std::string&) { i.assign(288, 0); },
         "The database can't be read by this program: version mismatch"},
        {"another page size", [](std::string& i, std::string&) { put_word(i, 12, 2048); },
         "The database can't be read by this program: HX_PAGESIZE mismatch"},
        {"first_free beyond the file", [](std::string& i, std::string&) { put_word(i, 16, 0x7ffffff0); },
         "The info record is damaged: first_free"},
        {"first_free below the null word", [](std::string& i, std::string&) { put_word(i, 16, 0); },
         "The info record is damaged: first_free"},
        {"more data files than are made", [](std::string& i, std::string&) { put_word(i, 20, 5); },
         "The info record is damaged: data_files"},
        {"a directory beyond first_free", [&](std::string& i, std::string&) { put_word(i, 24, first_free + 64); },
         "The info record is damaged: directory"},
        {"a free stack head beyond first_free", [&](std::string& i, std::string&) { put_word(i, 28, first_free); },
         "The info record is damaged: free_stacks"},
        {"a free stack head whose block crosses a page", [](std::string& i, std::string&) { put_word(i, 28 + 4 * 63, 1040); },
         "The info record is damaged: free_stacks"},
        {"a truncated data file", [](std::string&, std::string& d) { d.resize(1000); },
         "The info record is damaged: first_free"},
        {"a zeroed data file", [](std::string&, std::string& d) { d.assign(d.size(), 0); }, "Damaged directory"},
        {"a global depth of 17", [&](std::string&, std::string& d) { put_word(d, directory, 17); }, "Damaged directory"},
        {"a mask that disagrees", [&](std::string&, std::string& d) { put_word(d, directory + 4, 5); }, "Damaged directory"},
        {"an entry count that disagrees", [&](std::string&, std::string& d) { put_word(d, directory + 8, 3); },
         "Damaged directory"},
    };
    int n = 0;
    for (const damage& c : cases) {
        std::string db = dir.db(("damaged" + std::to_string(n++)).c_str());
        mkdir(db.c_str(), 0777);
        std::string i = info, d = data;
        c.change(i, d);
        write_file(db + "/if", i);
        write_file(db + "/0", d);
        // Cleared so that a message left by the case before can't pass for this one's.
        hx_last_message_buffer[0] = 0;
        EXPECT_EQ(open_and_walk(db), HX_OPEN_DB_ERROR) << c.what;
        EXPECT_EQ(std::string(hx_last_message(0)).substr(0, strlen(c.message)), c.message) << c.what;
    }
}

// Random damage anywhere: whatever the open and the walks say, they end.
TEST(Hostile, RandomBitFlipsEndInAnError) {
    scratch_dir dir;
    std::string sample = dir.db("sample");
    make_sample(sample);
    const std::string info = read_file(sample + "/if"), data = read_file(sample + "/0");
    std::mt19937 rng(11);
    std::string db = dir.db("flipped");
    mkdir(db.c_str(), 0777);
    for (int trial = 0; trial < 400; trial++) {
        // Fresh copies keep damage from piling up over the trials.
        std::string i = info, d = data;
        std::string& target = trial % 4 == 0 ? i : d;
        // One to eight flips of a single bit, in the info file for every fourth trial and in the
        // data file otherwise.
        for (int flips = 1 + int(rng() % 8); flips > 0; flips--) target[rng() % target.size()] ^= char(1 << (rng() % 8));
        // Eight trials (7, 57 and so on to 357) also cut the file short; their numbers are odd, so
        // it is the data file each time.
        if (trial % 50 == 7) target.resize(rng() % target.size());
        write_file(db + "/if", i);
        write_file(db + "/0", d);
        open_and_walk(db);
    }
}

// Each fault written into a sound database is what the checker reports.
TEST(Checker, FindsEachFault) {
    scratch_dir dir;
    // The cases count on the chain with key 1 being at 1024, with key, p_bucket pointer and tail
    // as the first three words of its first entry.
    const uint32_t chain = 1024, entries = chain + CB_ENTRIES;
    struct fault_case {
        const char* what;
        std::function<void(hx_handle*)> damage;
        const char* report;
    };
    // A failed ASSERT here leaves only this lambda, and the test goes on.
    auto word = [](hx_handle* h, uint32_t p, uint32_t v) { ASSERT_TRUE(write_word(h, p, v)); };
    auto at = [](hx_handle* h, uint32_t p) {
        uint32_t v = 0;
        EXPECT_TRUE(read_word(h, p, &v));
        return v;
    };
    // Changing the first key from 1 to 5 puts it before key 2. The counts word becomes 1 | 65536 =
    // 65537 though no slot is deleted. A null report accepts whatever fault the checker names.
    const fault_case cases[] = {
        {"keys out of order", [&](hx_handle* h) { word(h, entries, 5); }, "c_bucket 1024: key 2 after 5"},
        {"a wrong deleted count", [&](hx_handle* h) { word(h, at(h, entries + 4) + PB_COUNTS, 1 | 1 << 16); },
         "counts 1 deleted slots, holds 0"},
        {"a free block on a live c_bucket", [&](hx_handle* h) { h->info.free_stacks[63] = chain; }, "overlaps"},
        {"a free stack that loops", [&](hx_handle* h) {
             // Takes the first stack that has a block; stopping at FREE_STACKS - 1 keeps k in
             // range, and the ASSERT covers finding none.
             uint32_t k = 0;
             while (k < FREE_STACKS - 1 && !h->info.free_stacks[k]) k++;
             ASSERT_NE(h->info.free_stacks[k], 0u);
             // The first word of a free block links to the next, so this block becomes its own
             // successor.
             word(h, h->info.free_stacks[k], h->info.free_stacks[k]);
         }, "overlaps"},
        {"a key in the wrong chain", [&](hx_handle* h) { word(h, entries, 0x10000); }, nullptr},
        {"a tail that is not the chain's end", [&](hx_handle* h) { word(h, entries + 8, 4); }, "key 1: tail 4"},
        {"a record short of one of its keys", [&](hx_handle* h) {
             hx_record r;
             ASSERT_TRUE(read_record(h, at(h, at(h, entries + 4) + PB_SLOTS), &r));
             word(h, r.key_list + 4, 0);
         }, "indexed under other keys"},
        {"a pointer beyond first_free", [&](hx_handle* h) { word(h, entries + 4, h->info.first_free + 16); },
         "Pointer out of range"},
    };
    for (const fault_case& c : cases) {
        std::string db = dir.db(c.what);
        hx_handle* h = open_db(db, "update", 8);
        for (int k = 1; k <= 10; k++) store(h, "v" + std::to_string(k), {k});
        ASSERT_EQ(check(h), "") << c.what;
        // The fault is written inside a transaction so that the rollback below can undo it, the
        // change to the in-memory free_stacks included, and the checker can confirm that.
        tx_begin(h);
        c.damage(h);
        std::string report = check(h);
        EXPECT_NE(report, "") << c.what;
        if (c.report) {
            EXPECT_NE(report.find(c.report), std::string::npos) << c.what << ": " << report;
        }
        tx_rollback(h);
        EXPECT_EQ(check(h), "") << "taking the transaction back mends " << c.what;
        close_db(h);
    }
}

}  // namespace
