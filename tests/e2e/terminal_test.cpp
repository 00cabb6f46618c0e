// The console program at a terminal: a pseudo-terminal of the test's own
// is the program's controlling terminal, so typed Ctrl-C and Ctrl-D reach
// it through the terminal driver (or the line editor) as they would from a
// user. A program that reads lines runs without line editing (-nocmd); the
// top level runs with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_programs.h"

namespace {

class Terminal : public ::testing::Test {
protected:
    // Starts the program with `args` on a new pseudo-terminal, with a home
    // directory of its own; no arguments boot from the boot file beside
    // it, so the top level runs.
    void start(std::vector<std::string> args) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave_name = ptsname(master);
        char pattern[] = "/tmp/terminal_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        args.insert(args.begin(), TOLVANEC_PATH);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            int slave = open(slave_name.c_str(), O_RDWR);
            if (slave < 0) _exit(120);
            ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; fd++) dup2(slave, fd);
            if (slave > 2) close(slave);
            close(master);
            setenv("HOME", home.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    void TearDown() override {
        if (child > 0 && !reaped) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (!home.empty()) (void)!system(("rm -rf '" + home + "'").c_str());
    }

    // Reads the terminal until `text` has appeared (beyond what was read
    // before), or until a few seconds have passed.
    bool wait_for(const std::string& text) {
        time_t deadline = time(nullptr) + 10;
        while (screen.find(text, seen) == std::string::npos) {
            if (time(nullptr) > deadline) return false;
            if (read_screen(200) < 0) return false;
        }
        seen = screen.find(text, seen) + text.size();
        return true;
    }

    // Waits until the line editor has the terminal in raw mode, for keys
    // that the terminal driver would take as signals in its own mode (the
    // prompt appears before the editor reads). False after a few seconds.
    bool wait_for_raw_mode() {
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) return false;
        bool raw = false;
        for (int i = 0; i < 200 && !raw; i++) {
            termios mode = {};
            raw = tcgetattr(slave, &mode) == 0 && !(mode.c_lflag & ICANON);
            if (!raw) usleep(50000);
        }
        close(slave);
        return raw;
    }

    void type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // The terminal is read meanwhile, as a terminal would be: a program
    // that restores the terminal's mode at exit waits for its output to
    // drain.
    int exit_status() {
        int status = 0;
        // Up to about 30 seconds: a sanitizer build on a busy machine is slow
        // to leave.
        for (int i = 0; i < 600; i++) {
            if (waitpid(child, &status, WNOHANG) == child) {
                reaped = true;
                drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (read_screen(50) <= 0) usleep(50000);  // nothing to read, or the terminal has closed
        }
        return -2;
    }

    // What the terminal still holds once the program has left: the echo
    // of the last keys may not have been read yet.
    void drain() {
        while (read_screen(0) > 0) {
        }
    }

    // Adds what the terminal gives within timeout_ms to the screen: the
    // bytes read, 0 when none came, -1 when the terminal has closed.
    ssize_t read_screen(int timeout_ms) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return 0;
        char buf[512];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return -1;
        screen.append(buf, size_t(n));
        return n;
    }

    void two_answers();
    void interrupt(const std::string& reply);

    std::string home;
    std::string slave_name;
    int master = -1;
    pid_t child = -1;
    bool reaped = false;
    std::string screen;
    size_t seen = 0;
};

TEST_F(Terminal, PromptsCtrlCDuringAReadAndCtrlD) {
    ASSERT_NO_FATAL_FAILURE(start({"-nocmd", "-b", PROLOG_QL("terminal_echo")}));
    ASSERT_TRUE(wait_for("booting, please wait...")) << screen;
    ASSERT_TRUE(wait_for("|: ")) << screen;
    type("ab\r");
    EXPECT_TRUE(wait_for("abline_end")) << screen;
    ASSERT_TRUE(wait_for("\n|: ")) << "the prompt starts a line: " << screen;
    type("\x03");  // Ctrl-C while the read waits: the handler runs inside it
    EXPECT_TRUE(wait_for("{Interrupt: continuing}")) << screen;
    EXPECT_TRUE(wait_for("|: ")) << "the read asks again: " << screen;
    type("xy\r");
    EXPECT_TRUE(wait_for("xyline_end")) << screen;
    ASSERT_TRUE(wait_for("|: ")) << screen;
    type("\x04");  // Ctrl-D at the start of a line ends the input
    EXPECT_TRUE(wait_for("eof")) << screen;
    EXPECT_EQ(exit_status(), 0) << screen;
    EXPECT_NE(access((home + "/.tolvane_history").c_str(), F_OK), 0) << "no history without line editing";
}

// member/2 at the prompt: the first answer asks, ";" gives the last.
void Terminal::two_answers() {
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("member(X, [a,b]).\r");
    ASSERT_TRUE(wait_for("X = a ")) << screen;
    type(";\r");
    EXPECT_TRUE(wait_for("X = b.")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
}

// Ctrl-C while a query runs, and a reply to the menu it brings up.
void Terminal::interrupt(const std::string& reply) {
    usleep(300000);
    type("\x03");
    ASSERT_TRUE(wait_for("Action (a abort, b break, c continue, e exit, h help)? ")) << screen;
    usleep(300000);  // keys typed before the line editor reads are echoed twice
    type(reply + "\r");
}

// A session at the top level: several answers, an error, a long query
// stopped by Ctrl-C, continued, interrupted into a break level and
// aborted, and halt.
TEST_F(Terminal, TopLevelSession) {
    ASSERT_NO_FATAL_FAILURE(start({"-nocmd"}));
    ASSERT_NO_FATAL_FAILURE(two_answers());
    type("atom_length(X,\r");
    EXPECT_TRUE(wait_for("|    ")) << "a query goes on over lines: " << screen;
    type("3).\r");
    EXPECT_TRUE(wait_for("{ERROR: atom_length/2, argument 1: instantiation error")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;

    type("repeat, fail.\r");
    ASSERT_NO_FATAL_FAILURE(interrupt("c"));
    ASSERT_NO_FATAL_FAILURE(interrupt("b"));
    EXPECT_TRUE(wait_for("{Break level 1}")) << "the query went on: " << screen;
    ASSERT_TRUE(wait_for("[1] ?- ")) << screen;
    type("Y is 1 + 1.\r");
    EXPECT_TRUE(wait_for("Y = 2.")) << screen;
    ASSERT_TRUE(wait_for("[1] ?- ")) << screen;
    type("\x04");  // leaves the break level: the interrupted query resumes
    EXPECT_TRUE(wait_for("{End of break level 1}")) << screen;
    ASSERT_NO_FATAL_FAILURE(interrupt("a"));
    EXPECT_TRUE(wait_for("{Execution aborted}")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("X is 2 + 1.\r");
    EXPECT_TRUE(wait_for("X = 3.")) << "the top level works after an abort: " << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("halt.\r");
    EXPECT_EQ(exit_status(), 0) << screen;
}

// The same kind of session from its start, the whole screen compared with
// the expected one (returns dropped, the fixture folder named FIXTURES): a
// consulted program, several answers, an error, Ctrl-C and abort, halt.
TEST_F(Terminal, ConsultSessionTranscript) {
    ASSERT_NO_FATAL_FAILURE(start({"-nocmd"}));
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("consult('" + std::string(FIXTURE_DIR) + "/family').\r");
    ASSERT_TRUE(wait_for("true.")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("grandparent(tom, W).\r");
    ASSERT_TRUE(wait_for("W = ann ")) << screen;
    type(";\r");
    ASSERT_TRUE(wait_for("W = pat ")) << screen;
    type(";\r");
    ASSERT_TRUE(wait_for("false.")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("atom_length(X, 3).\r");
    ASSERT_TRUE(wait_for("instantiation error")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("repeat, fail.\r");
    ASSERT_NO_FATAL_FAILURE(interrupt("a"));
    ASSERT_TRUE(wait_for("{Execution aborted}")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("halt.\r");
    EXPECT_EQ(exit_status(), 0) << screen;
    std::string shown;
    for (char c : screen)
        if (c != '\r') shown += c;
    const std::string dir = FIXTURE_DIR;
    for (size_t at = shown.find(dir); at != std::string::npos; at = shown.find(dir, at))
        shown.replace(at, dir.size(), "FIXTURES");
    std::ifstream expected_file(dir + "/terminal_session.out");
    std::stringstream expected;
    expected << expected_file.rdbuf();
    EXPECT_EQ(shown, expected.str());
}

TEST_F(Terminal, TopLevelEndsAtCtrlD) {
    ASSERT_NO_FATAL_FAILURE(start({"-nocmd"}));
    ASSERT_TRUE(wait_for("?- ")) << screen;
    type("\x04");
    EXPECT_EQ(exit_status(), 0) << screen;
}

// With the line editor reading the lines: the query, the replies and the
// menu's answer all come through it; its end-of-file key leaves.
TEST_F(Terminal, TopLevelWithLineEditing) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_NO_FATAL_FAILURE(two_answers());
    type("repeat, fail.\r");
    ASSERT_NO_FATAL_FAILURE(interrupt("a"));
    EXPECT_TRUE(wait_for("{Execution aborted}")) << screen;
    ASSERT_TRUE(wait_for("?- ")) << screen;
    ASSERT_TRUE(wait_for_raw_mode());
    type("\x1a");
    EXPECT_EQ(exit_status(), 0) << screen;
}

}  // namespace
