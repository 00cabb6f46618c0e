// A child process stores records and is killed with SIGKILL at a random
// moment; after each kill the database must open (replaying its journal)
// and pass the checker. With sync on (every other round) it must hold every
// store the child saw acknowledged; with sync off, whose stores reach the
// files in groups, what it holds of the round must be a prefix of the
// round's stores, whole ones only. HX_CRASH_KILLS sets the number of kills
// (bench/hx/crash_loop.sh runs a thousand).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <random>
#include <set>

#include "hx_support.h"

using namespace hx_test;

namespace {

constexpr int ALL_RECORDS = 99;

// The child: stores until it is killed, writing each acknowledged id.
[[noreturn]] void store_until_killed(const std::string& dir, int first_id, int ack_fd, unsigned seed, int sync) {
    int err;
    hx_handle* h = hx_open_with(dir.c_str(), "update", 8, sync, &err);
    if (!h) _exit(2);
    std::mt19937 rng(seed);
    for (int id = first_id;; id++) {
        std::string data = "c" + std::to_string(id) + std::string(rng() % 2000, 'x');
        int keys[3] = {id, int32_t(uint32_t(id % 7) * 65536u), ALL_RECORDS};
        int p, s;
        hx_start_store(h, int(data.size()), data.data(), 3, &err);
        for (int k : keys)
            if (!err) hx_store_key(h, k, &err);
        if (!err) hx_end_store(h, &p, &s, &err);
        if (err) _exit(3);
        if (write(ack_fd, &id, sizeof id) != sizeof id) _exit(4);
    }
}

TEST(Crash, KilledStoresLoseNothingAcknowledged) {
    const char* setting = getenv("HX_CRASH_KILLS");
    int kills = setting && *setting ? atoi(setting) : 12;
    scratch_dir dir;
    std::string db = dir.db();
    close_db(open_db(db));
    std::mt19937 rng(7);
    std::set<int> acknowledged;
    int next_id = 1000, survived = 0;
    for (int round = 0; round < kills; round++) {
        int sync = round % 2 == 0, ack[2];
        ASSERT_EQ(pipe(ack), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
            close(ack[0]);
            store_until_killed(db, next_id, ack[1], unsigned(round), sync);
        }
        close(ack[1]);
        usleep(1000 + rng() % 30000);
        kill(child, SIGKILL);
        int status;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        int id, last = next_id - 1;
        std::set<int> acked_now;
        while (read(ack[0], &id, sizeof id) == sizeof id) acked_now.insert(id), last = id;
        close(ack[0]);

        hx_handle* h = open_db(db, "update", 16);
        ASSERT_NE(h, nullptr) << "round " << round;
        ASSERT_EQ(check(h), "") << "round " << round;
        std::set<int> present;
        for (const std::string& text : fetch_all(h, ALL_RECORDS)) present.insert(atoi(text.c_str() + 1));
        for (int a : acknowledged) {
            ASSERT_TRUE(present.count(a)) << "store " << a << " of an earlier round lost in round " << round;
        }
        if (sync) {
            for (int a : acked_now) {
                ASSERT_TRUE(present.count(a)) << "acknowledged store " << a << " lost in round " << round;
            }
            acknowledged.insert(acked_now.begin(), acked_now.end());
            // Only the store in flight at the kill may be there unacknowledged.
            for (int p : present) {
                if (!acknowledged.count(p)) {
                    ASSERT_EQ(p, last + 1) << "round " << round;
                }
            }
            if (present.count(last + 1)) acknowledged.insert(last + 1);
            EXPECT_EQ(fetch_all(h, last).size(), acknowledged.count(last));
        } else {
            int kept = next_id;
            while (present.count(kept)) kept++;
            for (int p : present) {
                if (p >= next_id) {
                    ASSERT_LT(p, kept) << "round " << round << " kept a store after one it lost";
                }
            }
            for (int id = next_id; id < kept; id++) acknowledged.insert(id);
            last = std::max(last, kept - 1);
        }
        close_db(h);
        next_id = last + 2;
        survived++;
    }
    printf("survived %d kills, %zu records\n", survived, acknowledged.size());
}

}  // namespace
