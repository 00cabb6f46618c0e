// The database operations: opening and its codes, storing, fetching and
// deleting, read handles, locks, and a handle after an error.
#include <fcntl.h>
#include <sys/wait.h>

#include <functional>
#include <set>

#include "hx_support.h"

using namespace hx_test;

namespace {

// Runs a table of opens, each on a path of its own, and compares the code, the handle and what is
// left on disk.
TEST(Open, Codes) {
    scratch_dir dir;
    struct open_case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        const char* mode;
        int err;
        // Tells a refused open that must leave nothing behind from one whose directory was already
        // made by prepare.
        bool directory_afterwards;
    };
    const open_case cases[] = {
        {"update makes a missing directory", [](const std::string&) {}, "update", 0, true},
        {"read needs the directory", [](const std::string&) {}, "read", HX_OPEN_MISSING, false},
        {"another mode creates nothing", [](const std::string&) {}, "write", HX_OPEN_BAD_MODE, false},
        {"a data file without info file",
         [](const std::string& d) { mkdir(d.c_str(), 0777), write_file(d + "/0", "x"); }, "update", HX_OPEN_DATA_EXISTS,
         true},
        {"a data file 199 without info file",
         [](const std::string& d) { mkdir(d.c_str(), 0777), write_file(d + "/199", ""); }, "update",
         HX_OPEN_DATA_EXISTS, true},
    };
    int n = 0;
    for (const open_case& c : cases) {
        // The counter gives case0, case1 and so on, so no case sees the files of another. The
        // directory itself does not exist yet unless prepare makes it.
        std::string d = dir.db(("case" + std::to_string(n++)).c_str());
        c.prepare(d);
        int err = -1;
        hx_handle* h = hx_open_with(d.c_str(), c.mode, 8, 1, &err);
        EXPECT_EQ(err, c.err) << c.what << ": " << hx_last_message(0);
        EXPECT_EQ(h != nullptr, c.err == 0) << c.what;
        struct stat st;
        EXPECT_EQ(stat(d.c_str(), &st) == 0, c.directory_afterwards) << c.what;
        if (c.err == HX_OPEN_DATA_EXISTS) {
            // A refused open must not leave an info file next to the foreign data file, or the
            // next open would find both and could take them for a database.
            EXPECT_NE(access((d + "/if").c_str(), F_OK), 0) << c.what;
        }
        if (h) {
            // Two pages of 1024 bytes: page 0 with the directory and page 1 with the first
            // c_bucket.
            EXPECT_EQ(read_file(d + "/0").size(), 2048u) << c.what;
            EXPECT_EQ(read_file(d + "/if").size(), 288u) << c.what;
            close_db(h);
            EXPECT_NE(access((d + "/" + HX_JOURNAL_NAME).c_str(), F_OK), 0) << "closing removes the journal";
        }
    }
}

// Follows three records that share keys through a delete and a reopening. Under key 7 the order is
// one, two, three; under key 9 it is one, three.
TEST(Store, FetchOrderKeysAndDeletes) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 4);
    store(h, "one", {7, 9});
    place two = store(h, "two", {7});
    store(h, "three", {9, 7, 9});  // a repeated key indexes the record once
    EXPECT_EQ(fetch_all(h, 7), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(fetch_all(h, 9), (std::vector<std::string>{"one", "three"}));
    EXPECT_TRUE(fetch_all(h, 8).empty());
    EXPECT_EQ(record_at(h, two), "two");

    int err;
    std::vector<place> places;
    fetch_all(h, 9, &places);
    // The place was found through key 9, but the delete must take the record out of key 7 as well,
    // which the rounds below verify.
    EXPECT_EQ(hx_delete(h, places[0].p_bucket, places[0].slot, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(hx_fetch_this(h, places[0].p_bucket, places[0].slot, &err), 0);
    // The second round starts from what the first found through the
    // lookup hints, made after the delete: the first live slot is slot 1.
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(fetch_all(h, 7), (std::vector<std::string>{"two", "three"}));
        EXPECT_EQ(fetch_all(h, 9), (std::vector<std::string>{"three"}));
    }
    // Deleting a record that is already gone returns 0 and leaves err at 0: it is a plain "not
    // found", unlike the refusal on a read handle, which sets err to 1.
    EXPECT_EQ(hx_delete(h, places[0].p_bucket, places[0].slot, &err), 0) << "deleted once only";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(check(h), "");
    close_db(h);
    // Reading through a new handle shows that the delete reached the files and not just the first
    // handle's cache.
    h = open_db(dir.db(), "read");
    EXPECT_EQ(fetch_all(h, 7), (std::vector<std::string>{"two", "three"}));
    close_db(h);
}

TEST(Store, EveryKeyIsVisitedOnce) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 8);
    std::set<int32_t> keys;
    for (int i = 0; i < 3000; i++) {
        // Multiples of 65536 share their low 16 bits and so crowd together, while the odd
        // multiplier spreads the others. Both products stay distinct modulo 2^32 for i below 3000,
        // so there are 3000 different keys.
        int32_t k = i % 4 == 0 ? int32_t(uint32_t(i) * 65536u) : int32_t(uint32_t(i) * 2654435761u);
        keys.insert(k);
        store(h, "x", {k});
    }
    std::multiset<int32_t> visited;
    // All zeros is the starting position; each call moves the cursor on, and found turns false
    // once the keys are used up.
    hx_key_cursor cursor{0, 0, 0};
    int32_t key;
    bool found = true;
    while (found) {
        ASSERT_TRUE(hx_next_key(h, &cursor, &key, &found)) << hx_last_message(0);
        if (found) visited.insert(key);
    }
    // A multiset, so that a key visited twice makes the sizes differ; a set would hide it.
    EXPECT_EQ(visited, std::multiset<int32_t>(keys.begin(), keys.end()));
    close_db(h);
}

TEST(Store, MoreKeysThanDeclaredKeepsTheStoredOnes) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db());
    int err, p, s;
    // Declares one key; the second one below is refused, yet the store stays open and can still be
    // ended with the key it has.
    hx_start_store(h, 3, "abc", 1, &err);
    hx_store_key(h, 1, &err);
    EXPECT_EQ(err, 0);
    hx_store_key(h, 2, &err);
    EXPECT_EQ(err, 1);
    EXPECT_STREQ(hx_last_message(0), "More keys than declared");
    hx_end_store(h, &p, &s, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(fetch_all(h, 1), std::vector<std::string>{"abc"});
    EXPECT_TRUE(fetch_all(h, 2).empty());
    // With no store open the end still succeeds, and p_bucket 0 tells the caller that there is no
    // record.
    hx_end_store(h, &p, &s, &err);
    EXPECT_EQ(p, 0) << "nothing indexed since the last end";
    EXPECT_EQ(check(h), "");
    close_db(h);
}

TEST(Store, AnAbortedStoreTakesItsKeysBack) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 2, 0);
    // Shares key 5 with the aborted record, so the abort must remove one entry of that key and
    // leave the other.
    store(h, "kept", {5});
    int err;
    hx_start_store(h, 4, "gone", 3, &err);
    for (int k : {5, 6, 7}) hx_store_key(h, k, &err);
    // A fetch inside the store sees its keys; what it found must not
    // outlive the abort.
    EXPECT_EQ(fetch_all(h, 6), std::vector<std::string>{"gone"});
    hx_abort_store(h, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(fetch_all(h, 5), std::vector<std::string>{"kept"});
    EXPECT_TRUE(fetch_all(h, 6).empty());
    EXPECT_EQ(check(h), "");
    close_db(h);
}

TEST(Handles, ReadHandlesRefuseWritesUpFront) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db());
    place at = store(h, "x", {1});
    close_db(h);
    // Taken after the close, when the pages have been written, to compare byte for byte with the
    // file after the refused calls.
    std::string before = read_file(dir.db() + "/0");
    h = open_db(dir.db(), "read");
    int err, p, s;
    hx_start_store(h, 1, "y", 1, &err);
    EXPECT_EQ(err, 1);
    EXPECT_STREQ(hx_last_message(0), "The database is open for reading only");
    hx_store_key(h, 2, &err);
    EXPECT_EQ(err, 1);
    hx_end_store(h, &p, &s, &err);
    EXPECT_EQ(err, 1);
    // A delete reports failure twice here: the result 0 alone could also mean that the record does
    // not exist, so callers have to look at err.
    EXPECT_EQ(hx_delete(h, at.p_bucket, at.slot, &err), 0);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(fetch_all(h, 1), std::vector<std::string>{"x"});
    close_db(h);
    EXPECT_EQ(read_file(dir.db() + "/0"), before);
}

// An update handle shuts out both modes, while read handles share the database with each other and
// shut out an update handle.
TEST(Handles, LocksAndStaleHandles) {
    scratch_dir dir;
    hx_handle* writer = open_db(dir.db());
    int err;
    EXPECT_EQ(hx_open(dir.db().c_str(), "update", &err), nullptr);
    EXPECT_EQ(err, HX_OPEN_DB_ERROR);
    EXPECT_STREQ(hx_last_message(0), "The database is in use by another handle");
    EXPECT_EQ(hx_open(dir.db().c_str(), "read", &err), nullptr);
    EXPECT_EQ(err, HX_OPEN_DB_ERROR);
    close_db(writer);
    hx_handle* r1 = open_db(dir.db(), "read");
    hx_handle* r2 = open_db(dir.db(), "read");
    EXPECT_EQ(hx_open(dir.db().c_str(), "update", &err), nullptr);
    close_db(r1);
    close_db(r2);
    // A closed handle is refused, whatever the call.
    int p, s;
    // The closed handle's old pointer value is passed again. Each call refuses it in its own way:
    // the fetch returns 0 and sets err, the close sets err, and the flag call returns -1.
    EXPECT_EQ(hx_fetch_first(r1, 1, &p, &s, &err), 0);
    EXPECT_EQ(err, 1);
    EXPECT_STREQ(hx_last_message(0), "Not an open database handle");
    hx_close(r1, &err);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(hx_set_flag(r1, 0, 1, 0), -1);
}

TEST(Handles, Flags) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db());
    EXPECT_EQ(hx_set_flag(h, 0, 2, 5), -1);
    EXPECT_EQ(hx_set_flag(h, 1, 1, 0), 1);
    EXPECT_EQ(hx_set_flag(h, 0, 1, 7), 0);
    const char *name, *mode;
    hx_names(h, &name, &mode);
    // The handle gives back the directory path as it was passed to the open.
    EXPECT_EQ(std::string(name), dir.db());
    EXPECT_STREQ(mode, "update");
    close_db(h);
}

TEST(Handles, AnErrorInTheMiddleOfAStorePoisonsTheHandle) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 2);
    for (int i = 0; i < 300; i++) store(h, "record " + std::to_string(i), {i, i * 65536});
    // Kept so that the file can be put back before the database is opened again.
    std::string data = read_file(dir.db() + "/0");
    // The file vanishes under the handle: the next page read fails.
    truncate((dir.db() + "/0").c_str(), 0);
    int err = 0;
    // Which pages the two-page cache still holds decides when a read reaches the emptied file, so
    // the loop tries up to 50 stores. Each call runs only while err is 0, which keeps the first
    // failure's code and message.
    for (int i = 0; i < 50 && !err; i++) {
        hx_start_store(h, 4, "late", 2, &err);
        if (!err) hx_store_key(h, 1000 + i, &err);
        if (!err) hx_store_key(h, 77 * 65536, &err);
        int p, s;
        if (!err) hx_end_store(h, &p, &s, &err);
    }
    ASSERT_EQ(err, 1);
    EXPECT_STREQ(hx_last_message(0), "File read/write failed");
    write_file(dir.db() + "/0", data);
    // The file is whole again, so this refusal comes from the state of the handle and not from
    // another failed read.
    hx_start_store(h, 1, "z", 1, &err);
    EXPECT_EQ(err, 1);
    EXPECT_STREQ(hx_last_message(0), "An earlier error left the database handle unusable; open it again");
    // Closing must succeed even on an unusable handle: close_db expects err 0, and the lock has to
    // go before the next open.
    close_db(h);
    h = open_db(dir.db(), "update", 2);
    EXPECT_EQ(check(h), "");
    EXPECT_EQ(fetch_all(h, 299), std::vector<std::string>{"record 299"});
    // The second key of record 5, so both the plain keys and the crowded multiples of 65536 are
    // seen to survive.
    EXPECT_EQ(fetch_all(h, 5 * 65536), std::vector<std::string>{"record 5"});
    close_db(h);
}

TEST(Handles, SyncOffStillLeavesAWholeDatabaseAtClose) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 4, 0);
    for (int i = 0; i < 2000; i++) store(h, std::to_string(i), {i % 97, i});
    close_db(h);
    h = open_db(dir.db(), "read", 4);
    EXPECT_EQ(check(h), "");
    EXPECT_EQ(fetch_all(h, 1999), std::vector<std::string>{"1999"});
    // Records 3, 100, 197 up to 1943 have i % 97 equal to 3, which makes 21. Record 3 names key 3
    // twice and still counts once.
    EXPECT_EQ(fetch_all(h, 3).size(), 21u);
    close_db(h);
}

TEST(Handles, HandlesLeftOpenAreClosedAtExit) {
    scratch_dir dir;
    // The scratch directory is made before the fork, so parent and child use the same path; the
    // database is opened in the child alone.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int err;
        // Opened without open_db, since a failed EXPECT in the child would not reach the parent;
        // the exit code carries the result instead.
        hx_handle* h = hx_open_with(dir.db().c_str(), "update", 4, 0, &err);
        for (int i = 0; h && i < 500; i++) {
            std::string data = "kept " + std::to_string(i);
            int p, s;
            hx_start_store(h, int(data.size()), data.data(), 1, &err);
            hx_store_key(h, i % 10, &err);
            hx_end_store(h, &p, &s, &err);
        }
        // exit runs the handlers registered for process end, which _exit would skip. It does not
        // unwind the stack, so the child's copy of dir is not destroyed and the files remain for
        // the parent.
        exit(h ? 0 : 1);
    }
    int status;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(access((dir.db() + "/" + HX_JOURNAL_NAME).c_str(), F_OK), 0) << "the handle was closed";
    hx_handle* h = open_db(dir.db(), "read");
    // Of 500 records, those with i % 10 equal to 3 are 50.
    EXPECT_EQ(fetch_all(h, 3).size(), 50u);
    EXPECT_EQ(check(h), "");
    close_db(h);
}

}  // namespace
