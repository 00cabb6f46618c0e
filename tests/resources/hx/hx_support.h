// Helpers of the database tests: scratch directories, storing and
// fetching whole records, and the checker as an assertion.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hx.h"

namespace hx_test {

// A fresh directory under the system's temporary folder, removed at the end.
struct scratch_dir {
    // Removed with everything below it when the struct goes out of scope, so handles on a database
    // inside must be closed before that.
    std::string path;
    scratch_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why the pattern is a writable string and
        // not a literal.
        path = mkdtemp(pattern.data());
    }
    ~scratch_dir() { std::filesystem::remove_all(path); }
    // Only builds the path, one level below the scratch directory; whether that directory comes to
    // exist is left to the open.
    std::string db(const char* name = "db") const { return path + "/" + name; }
};

inline hx_handle* open_db(const std::string& dir, const char* mode = "update", uint32_t cache_pages = 512,
                          int sync = 1) {
    // Starts at -1 so that an open which never sets the code fails the check as well.
    int err = -1;
    hx_handle* h = hx_open_with(dir.c_str(), mode, cache_pages, sync, &err);
    // EXPECT records a failure but does not stop, so the handle is returned even after a failed
    // open.
    EXPECT_EQ(err, 0) << hx_last_message(0);
    return h;
}

inline void close_db(hx_handle* h) {
    int err = -1;
    hx_close(h, &err);
    EXPECT_EQ(err, 0) << hx_last_message(0);
}

struct place {
    int p_bucket, slot;
};

// The calls must come in this order: the start declares the length and the number of keys, one
// call follows per key, and the end yields the record's place.
inline place store(hx_handle* h, const std::string& data, const std::vector<int>& keys) {
    int err;
    place at{0, 0};
    hx_start_store(h, int(data.size()), data.data(), int(keys.size()), &err);
    EXPECT_EQ(err, 0) << hx_last_message(0);
    for (int k : keys) {
        hx_store_key(h, k, &err);
        EXPECT_EQ(err, 0) << hx_last_message(0);
    }
    hx_end_store(h, &at.p_bucket, &at.slot, &err);
    EXPECT_EQ(err, 0) << hx_last_message(0);
    return at;
}

inline std::string record_at(hx_handle* h, place at) {
    int pointer;
    hx_ref_to_pointer(h, at.p_bucket, at.slot, &pointer);
    uint32_t length;
    const void* data = hx_pointer_to_buffer(h, pointer, &length);
    // The explicit length keeps null bytes inside a record, and the copy stays valid whatever
    // later calls do to the cache.
    return data ? std::string(static_cast<const char*>(data), length) : std::string("<none>");
}

// Every record under `key`, in the order the index gives them.
inline std::vector<std::string> fetch_all(hx_handle* h, int key, std::vector<place>* places = nullptr) {
    std::vector<std::string> out;
    int err;
    place at;
    int found = hx_fetch_first(h, key, &at.p_bucket, &at.slot, &err);
    EXPECT_EQ(err, 0) << hx_last_message(0);
    while (found) {
        out.push_back(record_at(h, at));
        if (places) places->push_back(at);
        // A separate variable, because the call still reads the old place while it writes the new
        // one.
        place next;
        found = hx_fetch_next(h, at.p_bucket, &next.p_bucket, at.slot, &next.slot, &err);
        EXPECT_EQ(err, 0) << hx_last_message(0);
        at = next;
    }
    return out;
}

// An empty string means a sound database; otherwise the checker's report becomes the value, so a
// failed comparison with "" prints it.
inline std::string check(hx_handle* h) {
    char report[512];
    return hx_check(h, report, sizeof report) ? std::string() : std::string(report);
}

inline std::string read_file(const std::string& name) {
    FILE* f = fopen(name.c_str(), "rb");
    // Keeps a missing file distinct from an empty one.
    if (!f) return "<missing>";
    std::string s;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    fclose(f);
    return s;
}

inline void write_file(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace hx_test
