// Random sequences of stores (one key or several), fetches, deletes,
// aborted stores and reopenings against an in-memory model, mostly through
// a cache of four pages so that eviction, chain pushes, splits and
// directory doubling happen all the time, and now and then through one that
// holds the whole file, so that what the cache keeps beside its pages (the
// c_buckets' heads, the lookup fences) outlives many operations; the whole
// file is checked as it goes.
// Keys collide on purpose: multiples of 65536 fall into one slot at every
// depth, and one key takes many records.
//
// HX_MODEL_STEPS, HX_MODEL_SEED and HX_MODEL_CHECK_EVERY make a longer
// run (bench/hx/model_soak.sh).
#include <map>
#include <random>

#include "hx_support.h"

using namespace hx_test;

namespace {

long setting(const char* name, long fallback) {
    const char* v = getenv(name);
    return v && *v ? strtol(v, nullptr, 10) : fallback;
}

struct model_run {
    scratch_dir dir;
    hx_handle* h = nullptr;
    std::mt19937 rng;
    std::multimap<int32_t, int> index;  // key -> record id, in the order stored
    std::vector<std::vector<int32_t>> keys_of;  // by record id; empty once deleted
    std::vector<int32_t> used_keys;
    int sync = 1;

    explicit model_run(unsigned seed) : rng(seed) { reopen(); }
    ~model_run() {
        if (h) close_db(h);
    }

    void reopen() {
        if (h) close_db(h);
        sync = int(rng() % 2);
        h = open_db(dir.db(), "update", rng() % 3 == 0 ? 4096 : 4, sync);
        ASSERT_NE(h, nullptr);
    }

    int32_t random_key() {
        switch (rng() % 10) {
            case 0: case 1: case 2: case 3: return int32_t(rng() % 200);
            case 4: case 5: case 6: return int32_t(int(rng() % 101) - 50) * 65536;
            case 7: return 123456789;
            default: return int32_t(rng());
        }
    }

    static std::string content(int id, size_t padding) { return "r" + std::to_string(id) + ":" + std::string(padding, char('a' + id % 26)); }
    static int id_of(const std::string& text) { return atoi(text.c_str() + 1); }

    void store_one(bool abort) {
        int id = int(keys_of.size());
        int n = 1 + int(rng() % 4);
        std::vector<int32_t> keys;
        for (int i = 0; i < n; i++) keys.push_back(i > 0 && rng() % 5 == 0 ? keys[0] : random_key());
        size_t padding = rng() % 8 == 0 ? rng() % 3000 : rng() % 40;
        std::string data = content(id, padding);
        int err;
        hx_start_store(h, int(data.size()), data.data(), n, &err);
        ASSERT_EQ(err, 0) << hx_last_message(0);
        std::vector<int32_t> distinct;
        for (int32_t k : keys) {
            hx_store_key(h, k, &err);
            ASSERT_EQ(err, 0) << hx_last_message(0);
            if (std::find(distinct.begin(), distinct.end(), k) == distinct.end()) distinct.push_back(k);
        }
        if (abort) {
            hx_abort_store(h, &err);
            ASSERT_EQ(err, 0);
            keys_of.push_back({});
            return;
        }
        int p, s;
        hx_end_store(h, &p, &s, &err);
        ASSERT_EQ(err, 0) << hx_last_message(0);
        EXPECT_EQ(record_at(h, {p, s}), data);
        for (int32_t k : distinct) {
            index.insert({k, id});
            used_keys.push_back(k);
        }
        keys_of.push_back(distinct);
    }

    void compare_key(int32_t key) {
        std::vector<int> expected, got;
        auto [from, to] = index.equal_range(key);
        for (auto it = from; it != to; ++it) expected.push_back(it->second);
        for (const std::string& text : fetch_all(h, key)) got.push_back(id_of(text));
        ASSERT_EQ(got, expected) << "key " << key;
    }

    void delete_one() {
        std::vector<int> alive;
        for (size_t i = 0; i < keys_of.size(); i++)
            if (!keys_of[i].empty()) alive.push_back(int(i));
        if (alive.empty()) return;
        int id = alive[rng() % alive.size()];
        std::vector<place> places;
        std::vector<std::string> texts = fetch_all(h, keys_of[id][0], &places);
        size_t i = 0;
        while (i < texts.size() && id_of(texts[i]) != id) i++;
        ASSERT_LT(i, texts.size()) << "record " << id << " not under its key";
        int err;
        ASSERT_EQ(hx_delete(h, places[i].p_bucket, places[i].slot, &err), 1) << hx_last_message(0);
        ASSERT_EQ(err, 0);
        for (int32_t k : keys_of[id]) {
            auto [from, to] = index.equal_range(k);
            for (auto it = from; it != to; ++it)
                if (it->second == id) {
                    index.erase(it);
                    break;
                }
        }
        keys_of[id].clear();
    }

    void step() {
        unsigned r = rng() % 100;
        if (r < 55)
            store_one(false);
        else if (r < 58)
            store_one(true);
        else if (r < 80)
            compare_key(used_keys.empty() || rng() % 4 == 0 ? random_key() : used_keys[rng() % used_keys.size()]);
        else if (r < 97)
            delete_one();
        else
            reopen();
    }

    void check_all() {
        ASSERT_EQ(check(h), "");
        for (auto it = index.begin(); it != index.end(); it = index.upper_bound(it->first)) compare_key(it->first);
    }
};

TEST(Model, RandomOperationsAgainstAMultimap) {
    long steps = setting("HX_MODEL_STEPS", 1500), every = setting("HX_MODEL_CHECK_EVERY", 1);
    model_run run(unsigned(setting("HX_MODEL_SEED", 1)));
    for (long i = 0; i < steps; i++) {
        ASSERT_NO_FATAL_FAILURE(run.step()) << "step " << i;
        if (every > 0 && i % every == 0) {
            std::string fault = check(run.h);
            ASSERT_EQ(fault, "") << "step " << i;
        }
    }
    ASSERT_NO_FATAL_FAILURE(run.check_all());
    run.reopen();
    ASSERT_NO_FATAL_FAILURE(run.check_all());
}

// A hundred thousand records, every one under a key that collides with
// others: the directory grows to its full depth, and the slot of the
// multiples of 65536 can only grow by pushing.
TEST(Model, AHundredThousandCollidingRecords) {
    scratch_dir dir;
    hx_handle* h = open_db(dir.db(), "update", 4, 0);
    const int n = 100000;
    std::multimap<int32_t, int> index;
    for (int i = 0; i < n; i++) {
        int32_t key = i % 3 == 0 ? int32_t(uint32_t(i) * 65536u) : i % 3 == 1 ? int32_t(uint32_t(i) * 2654435761u) : 42;
        std::string data = std::to_string(i);
        store(h, data, {key});
        index.insert({key, i});
        if (i % 25000 == 0) {
            ASSERT_EQ(check(h), "") << i;
        }
    }
    close_db(h);
    h = open_db(dir.db(), "read", 64);
    ASSERT_EQ(check(h), "");
    hx_directory d;
    ASSERT_TRUE(read_directory(h, &d));
    EXPECT_EQ(d.global_depth, MAX_GLOBAL_DEPTH);
    for (int32_t key : {int32_t(0), int32_t(3 * 65536), int32_t(99999u * 65536u), int32_t(42), int32_t(4u * 2654435761u)}) {
        std::vector<std::string> expected;
        auto [from, to] = index.equal_range(key);
        for (auto it = from; it != to; ++it) expected.push_back(std::to_string(it->second));
        EXPECT_EQ(fetch_all(h, key), expected) << key;
    }
    EXPECT_EQ(fetch_all(h, 42).size(), size_t(n / 3));
    close_db(h);
}

}  // namespace
