// The console program at a terminal without line editing (-nocmd): a
// pseudo-terminal of the test's own is the program's controlling terminal,
// so typed Ctrl-C and Ctrl-D reach it through the terminal driver as they
// would from a user.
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
#include <string>

namespace {

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        std::string slave_name = ptsname(master);
        char pattern[] = "/tmp/terminal_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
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
            execl(TOLVANEC_PATH, TOLVANEC_PATH, "-nocmd", "-b", TERMINAL_ECHO_QL, static_cast<char*>(nullptr));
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
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return false;
            screen.append(buf, size_t(n));
        }
        seen = screen.find(text, seen) + text.size();
        return true;
    }

    void type(const std::string& keys) { ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size())); }

    int exit_status() {
        int status = 0;
        for (int i = 0; i < 100; i++) {
            if (waitpid(child, &status, WNOHANG) == child) {
                reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(50000);
        }
        return -2;
    }

    std::string home;
    int master = -1;
    pid_t child = -1;
    bool reaped = false;
    std::string screen;
    size_t seen = 0;
};

TEST_F(Terminal, PromptsCtrlCDuringAReadAndCtrlD) {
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

}  // namespace
