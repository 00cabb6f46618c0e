// The statistics entries, the counts of c_buckets and free areas, and the
// text dump.
#include "hx_support.h"

using namespace hx_test;

namespace {

// Checks what the statistics and counting calls report for a new database, and what the dump
// prints once several keys share a chain. Each test opens its own database in a scratch directory
// and closes it at the end. The calls answer twice, through the result and through an out
// parameter, so both are compared for each case.
TEST(Statistics, Entries) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db());
    struct entry {
        unsigned index;
        const char* name;
        double value;
    };
    // Index 0 has an empty name too, so an empty name alone doesn't mark an index without an
    // entry; the value -99999.0 that 13 and unsigned(-1) give does.
    const entry cases[] = {{0, "", 15.0},         {1, "alloc.c", 0.0}, {10, "hit%", 0.0}, {11, "dir.split", 0.0},
                           {12, "dir.entries", 1.0}, {13, "", -99999.0}, {unsigned(-1), "", -99999.0}};
    for (const entry& e : cases) {
        const char* name;
        EXPECT_EQ(hx_get_statistic(h, e.index, &name), e.value) << e.index;
        EXPECT_STREQ(name, e.name) << e.index;
    }
    close_db(h);
}

TEST(Statistics, Counts) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db());
    int next;
    // A new database: two slots sharing one c_bucket, and the rest of page 0
    // on the stack of 976-byte blocks.
    EXPECT_EQ(hx_count_c_buckets(h, 0, &next), 1);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(hx_count_c_buckets(h, 1, &next), 1);
    EXPECT_EQ(next, -1);
    EXPECT_EQ(hx_count_c_buckets(h, 2, &next), 0);
    EXPECT_EQ(next, -1);
    struct area {
        int size, count, next;
    };
    // Sizes go up in steps of 16, so 976 names 992 as the next one, and 1024 ends the walk with
    // -1. The sizes 8, 1040 and -16 also give -1, with a count of 0.
    const area cases[] = {{0, 0, 16}, {16, 0, 32}, {976, 1, 992}, {1024, 0, -1}, {8, 0, -1}, {1040, 0, -1}, {-16, 0, -1}};
    for (const area& a : cases) {
        EXPECT_EQ(hx_count_free_areas(h, a.size, &next), a.count) << a.size;
        EXPECT_EQ(next, a.next) << a.size;
    }
    close_db(h);
}

std::string dump_of(hx_handle* h) {
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    print_hx_handle(h, out);
    // Closing the stream brings text and length up to date, so they are read only after it. The
    // buffer then belongs to the caller, which frees it once copied.
    fclose(out);
    std::string s(text, length);
    free(text);
    return s;
}

TEST(Dump, SharedChainsPrintOnce) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 64);
    place a = store(h, "a", {5});
    place b = store(h, "b", {5});
    place c = store(h, "c", {5});
    store(h, "d", {-3});
    int err;
    // Removes the middle one of three keys stored with the same value, so the expected chain leads
    // from a straight to c.
    hx_delete(h, b.p_bucket, b.slot, &err);
    hx_entry e0, e1;
    ASSERT_TRUE(read_entry(h, 1024, 0, &e0) && read_entry(h, 1024, 1, &e1));
    int pa, pc;
    hx_ref_to_pointer(h, a.p_bucket, a.slot, &pa);
    hx_ref_to_pointer(h, c.p_bucket, c.slot, &pc);
    int pd;
    hx_ref_to_pointer(h, e0.head, 0, &pd);
    std::string head = "----- " + dir.db() + " (update). Address=" + std::to_string(long(reinterpret_cast<intptr_t>(h))) + ".\n";
    // With global_depth 1 the directory has two slots, and local_depth 0 means one bucket serves
    // both, so slot 1 prints only a reference to slot 0.
    std::string expected = head +
                           "Directory at 4. global_depth=1, mask=1, num_entries=2:\n"
                           "    0: local_depth=0, first_free=2, next=0. Address=1024\n"
                           "       0: -3 " + std::to_string(e0.head) + " " + std::to_string(e0.tail) + " [ " + std::to_string(pd) + "]\n"
                           "       1: 5 " + std::to_string(e1.head) + " " + std::to_string(e1.tail) + " [(1) " +
                           std::to_string(pa) + " 0 {" + std::to_string(e1.tail) + "} " + std::to_string(pc) + "]\n"
                           "    1: see index 0\n";
    EXPECT_EQ(dump_of(h), expected);
    EXPECT_EQ(h->info.dump_pass, 2u);
    // The marks stay in the cached page: the next dump, of a later pass,
    // prints the chain again.
    EXPECT_EQ(dump_of(h), expected);
    close_db(h);
}

}  // namespace
