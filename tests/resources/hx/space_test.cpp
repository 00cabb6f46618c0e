// The space allocator, its free stacks and the range checks of the page
// cache, on the layout a new database starts from.
#include <functional>

#include "hx_support.h"

using namespace hx_test;

namespace {

// Gives a test a new database inside an open transaction, as the tests call the allocator
// directly. dir must stay declared before h: it is then built before the open uses its path, and
// removed only after the destructor body has closed the handle.
struct fresh_db {
    scratch_dir dir;
    hx_handle* h;
    fresh_db() : h(open_db(dir.db())) { tx_begin(h); }
    ~fresh_db() {
        tx_rollback(h);
        close_db(h);
    }
};

TEST(Space, NewDatabaseLayout) {
    fresh_db db;
    hx_info& info = db.h->info;
    // The directory takes the first 32 bytes after the null word, the first
    // c_bucket the second page; the rest of page 0 is free.
    EXPECT_EQ(info.directory, 4u);
    EXPECT_EQ(info.first_free, 2048u);
    EXPECT_EQ(info.data_files, 1u);
    // The free rest of page 0 runs from 36 to 1024, 988 bytes. Stack k takes blocks of at least (k
    // + 1) * 16 bytes, and 988 / 16 rounds down to 61, hence stack 60.
    for (uint32_t k = 0; k < FREE_STACKS; k++) EXPECT_EQ(info.free_stacks[k], k == 60 ? 36u : 0u) << k;
    hx_directory d;
    ASSERT_TRUE(read_directory(db.h, &d));
    EXPECT_EQ(d.global_depth, 1u);
    EXPECT_EQ(d.num_entries, 2u);
    uint32_t s0, s1;
    ASSERT_TRUE(directory_slot(db.h, d, 0, &s0) && directory_slot(db.h, d, 1, &s1));
    // Depth 1 gives two slots, and both point to the one c_bucket at the start of page 1.
    EXPECT_EQ(s0, 1024u);
    EXPECT_EQ(s1, 1024u);
}

TEST(Space, FirstAllocationOfAnEmptyDatabase) {
    scratch_dir dir;
    // Builds the handle without opening a database, so the allocator itself has to create the
    // first data file.
    hx_handle* h = new_hx_handle(dir.path.c_str(), "update", 8);
    memset(&h->info, 0, sizeof h->info);
    // Skips the word at 0, which serves as the null pointer.
    h->info.first_free = 4;
    uint32_t p;
    ASSERT_TRUE(space_alloc(h, 20, true, &p)) << hx_last_message(0);
    EXPECT_EQ(p, 4u);
    // 20 bytes are rounded up to 32, and 4 + 32 = 36.
    EXPECT_EQ(h->info.first_free, 36u);
    EXPECT_EQ(h->info.data_files, 1u);
    EXPECT_EQ(access((dir.path + "/0").c_str(), F_OK), 0);
    free_hx_handle(h);
}

// Each step runs on the state the steps before it left.
struct step {
    const char* what;
    bool alloc;  // else free
    uint32_t size;
    bool multipage;
    uint32_t pointer;     // result of an allocation, block of a free
    uint32_t first_free;  // afterwards
    std::vector<std::pair<uint32_t, uint32_t>> heads;  // stack -> head afterwards
};

TEST(Space, AllocationAndFreeingSteps) {
    fresh_db db;
    // Sizes are rounded up to multiples of 16: 1000 becomes 1008, so the frontier moves from 2048
    // to 3056. The next request, 992 bytes, would cross 3072, so the 16 bytes left go to stack 0
    // and the block starts on the new page. Freeing 3008 bytes at 4064 gives pieces of 32, 1024,
    // 1024 and 928 bytes; the page at 5120 is pushed last and so comes back first.
    const std::vector<step> steps = {
        {"a page-start frontier block", true, 1000, false, 2048, 3056, {{62, 0}}},
        {"too little room: the rest of the page is freed", true, 990, false, 3072, 4064, {{0, 3056}}},
        {"a block of the exact stack", true, 16, false, 3056, 4064, {{0, 0}}},
        {"a larger stack's block leaves its remainder", true, 100, false, 36, 4064, {{60, 0}, {53, 148}}},
        {"multipage blocks count the pages they cross", true, 3000, true, 4064, 7072, {}},
        {"freeing splits a block at page starts", false, 3000, true, 4064, 7072,
         {{1, 4064}, {63, 5120}, {57, 6144}}},
        {"whole pages come back from their stack", true, 1024, false, 5120, 7072, {{63, 4096}}},
    };
    for (const step& s : steps) {
        // An allocation overwrites this; for a free it stays as set, so the pointer comparison
        // below holds by itself.
        uint32_t p = s.pointer;
        bool ok = s.alloc ? space_alloc(db.h, s.size, s.multipage, &p) : space_free(db.h, s.pointer, s.size);
        ASSERT_TRUE(ok) << s.what << ": " << hx_last_message(0);
        EXPECT_EQ(p, s.pointer) << s.what;
        EXPECT_EQ(db.h->info.first_free, s.first_free) << s.what;
        for (auto [k, head] : s.heads) EXPECT_EQ(db.h->info.free_stacks[k], head) << s.what << ", stack " << k;
    }
}

TEST(Space, RefusedRequests) {
    fresh_db db;
    uint32_t p, word;
    uint8_t buffer[8];
    // 2048 here, the end of the second page.
    uint32_t ff = db.h->info.first_free;
    struct refusal {
        const char* what;
        std::function<bool()> call;
        std::string message;  // empty: any message
    };
    std::string beyond = "Pointer out of range! Ptr=" + std::to_string(ff + 1) + ", first_free=" + std::to_string(ff);
    // The word at first_free - 2 starts inside the space but ends two bytes past it, so the check
    // has to cover the whole range and not just its start.
    const refusal cases[] = {
        {"a single-page block above a page", [&] { return space_alloc(db.h, 1030, false, &p); },
         "Tried to allocate a too large buffer size=1040"},
        {"an empty free stack", [&] { return pop_free_stack(db.h, 5, &p); }, "Tried to pop an empty free-stack"},
        {"a read one byte beyond first_free", [&] { return space_read(db.h, ff + 1, buffer, 0); }, beyond},
        {"a word that reaches past first_free", [&] { return read_word(db.h, ff - 2, &word); }, ""},
        {"a data file that skips one", [&] { return create_data_file(db.h, 2); }, "File creation out of sequence"},
        {"a second data file", [&] { return create_data_file(db.h, 1); }, "Tried to allocate too many files"},
        {"a free beyond the frontier", [&] { return space_free(db.h, ff, 16); }, ""},
    };
    for (const refusal& r : cases) {
        // Cleared before each call, so that the message found afterwards must come from this
        // refusal.
        hx_last_message_buffer[0] = 0;
        EXPECT_FALSE(r.call()) << r.what;
        if (!r.message.empty()) {
            EXPECT_EQ(hx_last_message(0), r.message) << r.what;
        }
        EXPECT_NE(hx_last_message(0)[0], 0) << r.what;
    }
    EXPECT_TRUE(space_read(db.h, ff, buffer, 0)) << "first_free itself passes";
}

TEST(Space, TheFrontierStopsBelowFourGigabytes) {
    fresh_db db;
    // Leaves room for 2048 bytes, half of what the next request needs.
    db.h->info.first_free = HX_SPACE_LIMIT - 2048;
    uint32_t p;
    EXPECT_FALSE(space_alloc(db.h, 4096, true, &p));
    EXPECT_STREQ(hx_last_message(0), "The database space is full");
    // Added to first_free in 32 bits this size would wrap to a value 16 below it, so a limit check
    // on the wrapped sum would let it through.
    EXPECT_FALSE(space_alloc(db.h, 0xfffffff0u, true, &p));
}

TEST(Space, CopyAcrossPagesWithATinyCache) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 2);
    tx_begin(h);
    std::string text(5000, 0);
    // i * 7 alone repeats every 256 bytes and would make all pages look alike; i / 300 shifts the
    // pattern, so a page copied to the wrong place shows up.
    for (size_t i = 0; i < text.size(); i++) text[i] = char(i * 7 + i / 300);
    uint32_t a, b;
    ASSERT_TRUE(space_alloc(h, 5000, true, &a) && space_write(h, text.data(), a, 5000));
    // Only the 5000 old bytes have content to carry over; the copy spans more pages than the two
    // the cache can hold.
    ASSERT_TRUE(space_realloc(h, a, 5000, 9000, true, &b));
    EXPECT_NE(a, b);
    std::string back(5000, 0);
    ASSERT_TRUE(space_read(h, b, back.data(), 5000));
    EXPECT_EQ(back, text);
    tx_forget(h);
    close_db(h);
}

}  // namespace
