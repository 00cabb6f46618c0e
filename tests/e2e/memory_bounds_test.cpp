// Memory stays bounded: the console program starts small, and a long
// deterministic loop that builds and drops a term at each step ends with a
// small heap and a resident size of a few megabytes. Only the release
// build measures (the sanitizer and debug builds are larger and slower).
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

namespace {

constexpr long SMALL_RSS_KB = 16 * 1024;

bool measuring_build() {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST(MemoryBounds, StartUpStaysSmall) {
    if (!measuring_build()) GTEST_SKIP() << "release build only";
    program_result r = run_program({TOLVANEC_PATH, "-b", OUTPUT_SHORT_QL});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.max_rss_kb, SMALL_RSS_KB);
}

// The program itself checks the heap's size and says "skipped: ..." while
// it sees no collections (before there is a collector).
TEST(MemoryBounds, HundredMillionIterationLoopStaysSmall) {
    if (!measuring_build()) GTEST_SKIP() << "release build only";
    program_result r = run_program({TOLVANEC_PATH, "-b", BOUNDED_LOOP_QL}, {}, "", 500);
    if (r.out.find("skipped:") != std::string::npos) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_LT(r.max_rss_kb, SMALL_RSS_KB);
}

}  // namespace
