// Stores, fetches in key order and fetches in random order of N small
// records, through the external database's C functions and through four
// peers: GDBM, Berkeley DB's hash method, SQLite in WAL mode (a table keyed
// by its integer primary key) and LMDB, each with its durability matched
// to the sync setting (on: every store is on disk when the call returns).
// Every engine gets the same keys in the same orders, copies each fetched
// record into the same string, and is timed by the same clock.
//
//   store_bench ENGINE SYNC N DIR     prints: ENGINE SYNC N store/s fetch/s random/s
#include <db.h>
#include <gdbm.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hx.h"

namespace {

// One store and one fetch per call is the unit being timed. A failed store ends the process, while
// fetch returns false and leaves the verdict to main. The destructor is virtual because main
// deletes the engine through this base.
struct engine {
    virtual ~engine() = default;
    virtual void store(int32_t key, const std::string& value) = 0;
    virtual bool fetch(int32_t key, std::string* value) = 0;
};

[[noreturn]] void die(const char* what) {
    fprintf(stderr, "store_bench: %s\n", what);
    exit(1);
}

struct hx_engine : engine {
    hx_handle* h;
    hx_engine(const std::string& dir, bool sync) {
        int err;
        h = hx_open_with(dir.c_str(), "update", 131072, sync, &err);
        if (!h) die(hx_last_message(0));
    }
    ~hx_engine() override {
        int err;
        hx_close(h, &err);
    }
    void store(int32_t key, const std::string& value) override {
        int err, p, s;
        // A record is built in three steps: its bytes are handed over, the key is attached, and
        // hx_end_store completes it and yields the pair (p, s) that names it.
        hx_start_store(h, int(value.size()), value.data(), 1, &err);
        hx_store_key(h, key, &err);
        hx_end_store(h, &p, &s, &err);
        if (err) die(hx_last_message(0));
    }
    bool fetch(int32_t key, std::string* value) override {
        int err, p, s, pointer;
        if (!hx_fetch_first(h, key, &p, &s, &err)) return false;
        // The pair from the key lookup is first turned into a pointer number, and that into an
        // address and a length in bytes.
        hx_ref_to_pointer(h, p, s, &pointer);
        uint32_t length;
        const void* data = hx_pointer_to_buffer(h, pointer, &length);
        value->assign(static_cast<const char*>(data), length);
        return true;
    }
};

struct gdbm_engine : engine {
    GDBM_FILE db;
    bool sync;
    // GDBM_SYNC alone does not reach the disk at every store (its stores
    // call no msync); gdbm_sync does, with one msync each.
    gdbm_engine(const std::string& dir, bool sync_on) : sync(sync_on) {
        // GDBM_NEWDB starts from an empty database even if the file exists, and block size 0
        // leaves the choice to the library.
        db = gdbm_open((dir + "/gdbm").c_str(), 0, GDBM_NEWDB | (sync ? GDBM_SYNC : 0), 0644, nullptr);
        if (!db) die("gdbm_open");
    }
    ~gdbm_engine() override { gdbm_close(db); }
    void store(int32_t key, const std::string& value) override {
        // The key is the four raw bytes of the by-value parameter. The const_cast is there because
        // datum holds a plain char pointer; the store reads the value and does not change it.
        datum k{reinterpret_cast<char*>(&key), 4}, v{const_cast<char*>(value.data()), int(value.size())};
        if (gdbm_store(db, k, v, GDBM_REPLACE) != 0) die("gdbm_store");
        if (sync && gdbm_sync(db) != 0) die("gdbm_sync");
    }
    bool fetch(int32_t key, std::string* value) override {
        datum k{reinterpret_cast<char*>(&key), 4};
        datum v = gdbm_fetch(db, k);
        if (!v.dptr) return false;
        value->assign(v.dptr, size_t(v.dsize));
        // gdbm_fetch returns malloc'd memory owned by the caller, so it is freed once the bytes
        // are copied.
        free(v.dptr);
        return true;
    }
};

struct bdb_engine : engine {
    DB* db;
    bool sync;
    bdb_engine(const std::string& dir, bool sync_on) : sync(sync_on) {
        if (db_create(&db, nullptr, 0) != 0 ||
            db->open(db, nullptr, (dir + "/bdb").c_str(), nullptr, DB_HASH, DB_CREATE, 0644) != 0)
            die("Berkeley DB open");
    }
    ~bdb_engine() override { db->close(db, 0); }
    void store(int32_t key, const std::string& value) override {
        // Berkeley DB requires the unused fields of a DBT to be zero, which the empty braces
        // ensure.
        DBT k{}, v{};
        k.data = &key, k.size = 4;
        v.data = const_cast<char*>(value.data()), v.size = uint32_t(value.size());
        if (db->put(db, nullptr, &k, &v, 0) != 0) die("Berkeley DB put");
        // A put may stay in the cache, so with sync on the whole database is flushed after each
        // record.
        if (sync && db->sync(db, 0) != 0) die("Berkeley DB sync");
    }
    bool fetch(int32_t key, std::string* value) override {
        DBT k{}, v{};
        k.data = &key, k.size = 4;
        if (db->get(db, nullptr, &k, &v, 0) != 0) return false;
        // The library owns the memory behind v.data and may reuse it at the next call on this
        // handle, so the bytes are copied at once and not freed.
        value->assign(static_cast<char*>(v.data), v.size);
        return true;
    }
};

struct sqlite_engine : engine {
    sqlite3* db;
    sqlite3_stmt *insert, *select;
    sqlite_engine(const std::string& dir, bool sync) {
        if (sqlite3_open((dir + "/sqlite").c_str(), &db) != SQLITE_OK) die("sqlite3_open");
        // CREATE TABLE fails if the table is already there, so DIR must not hold the database of
        // an earlier run. No transaction is opened anywhere, so each INSERT commits by itself, and
        // FULL then syncs the log at every one.
        std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + (sync ? "FULL" : "OFF") +
                            "; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB);";
        if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &select, nullptr);
    }
    // Both statements must be finalized first, as sqlite3_close refuses a connection that still
    // has some.
    ~sqlite_engine() override {
        sqlite3_finalize(insert);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    void store(int32_t key, const std::string& value) override {
        sqlite3_bind_int(insert, 1, key);
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying; value outlives the step
        // below, and the next store binds anew before stepping.
        sqlite3_bind_blob(insert, 2, value.data(), int(value.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) die(sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    bool fetch(int32_t key, std::string* value) override {
        sqlite3_bind_int(select, 1, key);
        bool found = sqlite3_step(select) == SQLITE_ROW;
        // The blob belongs to the statement and is gone after the reset, so it is copied before
        // that.
        if (found) value->assign(static_cast<const char*>(sqlite3_column_blob(select, 0)), size_t(sqlite3_column_bytes(select, 0)));
        sqlite3_reset(select);
        return found;
    }
};

struct lmdb_engine : engine {
    MDB_env* env;
    MDB_dbi dbi;
    MDB_txn* reader = nullptr;
    lmdb_engine(const std::string& dir, bool sync) {
        mdb_env_create(&env);
        // The map size caps the database at 4 GiB; a store beyond it fails and ends the run. The
        // cast comes before the shift because 4 << 30 does not fit an int.
        mdb_env_set_mapsize(env, size_t(4) << 30);
        if (mdb_env_open(env, dir.c_str(), sync ? 0 : MDB_NOSYNC, 0644) != 0) die("mdb_env_open");
        MDB_txn* txn;
        // The handle dbi becomes usable by later transactions once the transaction that opened it
        // has committed.
        mdb_txn_begin(env, nullptr, 0, &txn);
        mdb_dbi_open(txn, nullptr, 0, &dbi);
        mdb_txn_commit(txn);
    }
    ~lmdb_engine() override {
        // The reader kept by fetch must end before the environment is closed.
        if (reader) mdb_txn_abort(reader);
        mdb_env_close(env);
    }
    void store(int32_t key, const std::string& value) override {
        MDB_txn* txn;
        MDB_val k{4, &key}, v{value.size(), const_cast<char*>(value.data())};
        // Each store is a write transaction of its own, so without MDB_NOSYNC the commit is what
        // puts the record on disk.
        if (mdb_txn_begin(env, nullptr, 0, &txn) != 0 || mdb_put(txn, dbi, &k, &v, 0) != 0 || mdb_txn_commit(txn) != 0)
            die("lmdb store");
    }
    bool fetch(int32_t key, std::string* value) override {
        // One read transaction is kept and reused: the reset below gives up its snapshot but keeps
        // the object, and the renewal here takes a current snapshot more cheaply than a new
        // transaction would.
        if (reader)
            mdb_txn_renew(reader);
        else
            mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader);
        MDB_val k{4, &key}, v;
        bool found = mdb_get(reader, dbi, &k, &v) == 0;
        // The data points into the memory map and holds good only until the reset, hence the copy
        // first.
        if (found) value->assign(static_cast<char*>(v.mv_data), v.mv_size);
        mdb_txn_reset(reader);
        return found;
    }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) die("usage: store_bench hx|gdbm|bdb|sqlite|lmdb SYNC N DIR");
    std::string name = argv[1], dir = argv[4];
    bool sync = atoi(argv[2]) != 0;
    int n = atoi(argv[3]);
    engine* e = nullptr;
    if (name == "hx") e = new hx_engine(dir, sync);
    if (name == "gdbm") e = new gdbm_engine(dir, sync);
    if (name == "bdb") e = new bdb_engine(dir, sync);
    if (name == "sqlite") e = new sqlite_engine(dir, sync);
    if (name == "lmdb") e = new lmdb_engine(dir, sync);
    if (!e) die("unknown engine");
    // Multiplying by an odd number modulo 2^32 maps different i to different keys, so no store
    // meets a duplicate, which the SQLite INSERT would refuse. The keys are scattered: 1 gives
    // -1640531535 and 2 gives 1013904226.
    auto key_of = [](int i) { return int32_t(uint32_t(i) * 2654435761u); };
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++) e->store(key_of(i), "value " + std::to_string(i));
    double store = seconds_since(t);
    std::string v;
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < n; i++)
        if (!e->fetch(key_of(i), &v) || v != "value " + std::to_string(i)) die("a stored record is missing");
    double fetch = seconds_since(t);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) order[size_t(i)] = i;
    // The fixed seed gives every engine the same random order.
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    t = std::chrono::steady_clock::now();
    for (int i : order)
        if (!e->fetch(key_of(i), &v)) die("a stored record is missing");
    double random = seconds_since(t);
    // Closing comes after the last clock reading, so its cost is in none of the three figures.
    delete e;
    printf("%-7s %-4s %8d %12.0f %12.0f %12.0f\n", name.c_str(), sync ? "on" : "off", n, n / store, n / fetch, n / random);
    return 0;
}
