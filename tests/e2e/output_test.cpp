// Output that is lost is never reported as success: a write error on a
// standard stream is raised at the next output call, and a final flush of
// user_output or user_error that fails makes the exit status non-zero,
// with a message on standard error while that still works.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "support/test_programs.h"

namespace {

const std::string program = TOLVANEC_PATH;

struct shell_result {
    int status;
    std::string err;
};

// Runs the program on a boot file with the shell redirections given;
// standard error goes to a file unless the redirections say otherwise.
shell_result run(const std::string& ql, const std::string& redirections) {
    // One file per test process: test runs of other builds may share the
    // temporary directory at the same time.
    std::string err_file = ::testing::TempDir() + "tolvane-output-err-" + std::to_string(getpid());
    std::string cmd = "'" + program + "' -b '" + ql + "' 2>'" + err_file + "' " + redirections;
    int raw = std::system(cmd.c_str());
    shell_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    r.err = text.str();
    std::remove(err_file.c_str());
    return r;
}

TEST(LostOutput, IsNeverASuccess) {
    struct Case {
        const char* what;
        std::string ql;
        std::string redirections;
        std::string message;
    } cases[] = {
        {"many lines on a full device", PROLOG_QL("output_lines"), ">/dev/full", "No space left on device"},
        {"many lines on a closed descriptor", PROLOG_QL("output_lines"), ">&-", "Bad file descriptor"},
        {"a short line on a full device", PROLOG_QL("output_short"), ">/dev/full",
         "{ERROR: output to user_output was lost: No space left on device}"},
        {"a short line on a closed descriptor", PROLOG_QL("output_short"), ">&-", "output to user_output was lost"},
        {"user_error on a full device", PROLOG_QL("output_lines"), ">/dev/null 2>/dev/full", ""},
    };
    for (const Case& c : cases) {
        shell_result r = run(c.ql, c.redirections);
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
    // Output that arrives is a success, as before.
    shell_result ok = run(PROLOG_QL("output_lines"), ">/dev/null");
    EXPECT_EQ(ok.status, 0);
}

}  // namespace
