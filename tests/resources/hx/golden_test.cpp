// The bytes of a database made by a fixed script, compared with the
// checked-in directory golden/: the info record, the pages, the buckets,
// the directory and the free stacks must not drift. HX_GOLDEN_WRITE=1
// writes the directory anew (after a deliberate change of the format).
#include <algorithm>

#include "hx_support.h"

using namespace hx_test;

namespace {

void fixed_script(const std::string& db) {
    hx_handle* h = open_db(db, "update", 8, 0);
    // Falling keys go in at the front of their chain and push the rest, so
    // chains split and the directory doubles; multiples of 65536 share a
    // slot at every depth.
    for (uint32_t i = 0; i < 700; i++) {
        int32_t key = int32_t(8 * (3000 - i));
        if (i % 5 == 0) key = int32_t((i % 40) * 65536u);
        std::string data = "record " + std::to_string(i) + std::string(i % 150 == 0 ? 1100 : i % 20, '.');
        store(h, data, i % 7 == 0 ? std::vector<int>{key, 12345, key + 1} : std::vector<int>{key});
    }
    std::vector<place> places;
    fetch_all(h, 12345, &places);
    int err;
    for (size_t i = 0; i < places.size(); i += 3) hx_delete(h, places[i].p_bucket, places[i].slot, &err);
    store(h, "after the deletes", {12345, 3});
    close_db(h);
}

TEST(Golden, AFixedScriptMakesTheCheckedInBytes) {
    scratch_dir dir;
    std::string db = dir.db();
    fixed_script(db);
    const std::string golden = HX_GOLDEN_DIR;
    if (getenv("HX_GOLDEN_WRITE")) {
        mkdir(golden.c_str(), 0777);
        for (const char* name : {"if", "0"}) write_file(golden + "/" + name, read_file(db + "/" + name));
    }
    for (const char* name : {"if", "0"}) {
        std::string made = read_file(db + "/" + name), expected = read_file(golden + "/" + name);
        ASSERT_EQ(made.size(), expected.size()) << name;
        size_t first = 0;
        while (first < made.size() && made[first] == expected[first]) first++;
        EXPECT_EQ(first, made.size()) << name << " differs first at byte " << first;
    }
    std::vector<std::string> entries;
    for (auto& e : std::filesystem::directory_iterator(db)) entries.push_back(e.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"0", "if"})) << "a closed database is its two files";
    hx_handle* h = open_db(db, "read");
    EXPECT_EQ(check(h), "");
    hx_directory d;
    ASSERT_TRUE(read_directory(h, &d));
    EXPECT_GE(d.global_depth, 2u) << "the script doubles the directory";
    close_db(h);
}

}  // namespace
