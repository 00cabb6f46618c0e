// Start-up of the console program, run as a real process.
#include <gtest/gtest.h>

#include "support/run_program.h"

TEST(ConsoleStartup, BadOptionExitsWithOne) {
    program_result r = run_program({TOLVANEC_PATH, "-zz"});
    EXPECT_EQ(r.status, 1);
}
