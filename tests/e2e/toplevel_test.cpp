// The top level through pipes: the boot file beside the program, queries
// on standard input (no prompts; the replies after an answer are echoed),
// a session compared with its expected transcript, the exit status, and
// the faults a session must survive.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/run_program.h"

namespace {

const std::string program = TOLVANEC_PATH;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Several answers, an error, a long query that Ctrl-C (SIGINT, once the
// query has said it runs) stops and the menu's reply aborts, then halt.
// With -i the pipe counts as a terminal: the prompts go to standard error,
// Ctrl-C is taken, and nothing is echoed (a terminal would echo).
TEST(TopLevelPipes, SessionTranscript) {
    program_result r = run_program({program, "-i"}, {}, fixture("session.in"), 60, "started\n");
    EXPECT_EQ(r.out, fixture("session.out"));
    EXPECT_EQ(r.err, fixture("session.err"));
    EXPECT_EQ(r.status, 0);
}

// The stacks grow until the engine space is used up: the run is reported
// as a resource error and the top level answers the next query. Filling
// the space takes a while in a sanitizer build on a loaded machine.
TEST(TopLevelPipes, EndlessRecursionLeavesTheTopLevelRunning) {
    program_result r = run_program({program}, {}, "append(X, [a], X).\nX = still_here.\n", 500);
    EXPECT_NE(r.err.find("{ERROR: resource error: not enough memory}\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "X = still_here.\n\n");
    EXPECT_EQ(r.status, 0);
}

TEST(TopLevelPipes, EndOfInputAndHaltGiveTheStatus) {
    struct Case {
        std::string input;
        int status;
    } cases[] = {
        {"", 0},
        {"X = 1.\n", 0},
        {"halt.\n", 0},
        {"halt(7).\nX = not_reached.\n", 7},
        {"member(X, [a, b]).\n", 0},  // the input ends where a reply was due
    };
    for (const Case& c : cases) {
        program_result r = run_program({program}, {}, c.input);
        EXPECT_EQ(r.status, c.status) << c.input << r.err;
        EXPECT_EQ(r.out.find("not_reached"), std::string::npos) << r.out;
    }
}

}  // namespace
