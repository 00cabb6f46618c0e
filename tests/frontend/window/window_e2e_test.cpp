// The window program end to end. Each test starts an X server of its own
// (Xvfb, which picks a free display), runs tolvane in it with a temporary
// home directory, types into the window with xdotool and reads the answers
// back from the transcript that the program writes (every byte given to
// its terminal) when TOLVANE_TRANSCRIPT names a file. Every wait is
// bounded, and the server and the program are ended on every way out.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

const char* const BANNER = "Tolvane 3 : #6: 1997 Oct 31";
constexpr int WAIT_SECONDS = 90;
const char* const ENDLESS_QUERY = "write(running), nl, repeat, fail.";

void spit(const std::string& path, const std::string& text) {
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

bool have_tool(const char* name) {
    return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The output of a command, run with the test's display.
std::string output_of(const std::string& command) {
    std::string s;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
        pclose(p);
    }
    return s;
}

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class WindowProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xprop", "import"})
            if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
        char pattern[] = "/tmp/window_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        transcript = dir + "/transcript";
        start_server();
    }

    void TearDown() override {
        stop(program, SIGKILL);
        stop(server, SIGTERM);
        if (!dir.empty()) (void)!system(("rm -rf " + shell_quoted(dir)).c_str());
    }

    // Ends a child and collects it, within a bounded wait.
    static void stop(pid_t& pid, int sig) {
        if (pid <= 0) return;
        kill(pid, sig);
        for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; i++) usleep(50000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    void start_server() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        time_t deadline = time(nullptr) + WAIT_SECONDS;
        while (time(nullptr) < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, size_t(n));
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        display = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", display.c_str(), 1);
    }

    void start_program(const std::vector<std::string>& args = {}) {
        written.clear();
        unlink(transcript.c_str());
        program = fork();
        ASSERT_GE(program, 0);
        if (program == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int out = open((dir + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            setenv("HOME", dir.c_str(), 1);
            setenv("TOLVANE_TRANSCRIPT", transcript.c_str(), 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            // What the toolkits keep until the process ends is no leak of
            // the program's; a sanitizer build would end with its report.
            std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
            setenv("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":").append("detect_leaks=0").c_str(), 1);
            std::vector<char*> argv = {const_cast<char*>(TOLVANE_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_TRUE(find_window()) << "no window showed\n" << read_whole_file(dir + "/output");
    }

    // The program's mapped top-level window.
    bool find_window() {
        time_t deadline = time(nullptr) + WAIT_SECONDS;
        while (time(nullptr) < deadline) {
            std::string ids = output_of("xdotool search --onlyvisible --pid " + std::to_string(program));
            if (!ids.empty()) {
                window = ids.substr(0, ids.find('\n'));
                output_of("xdotool windowfocus " + window);
                return true;
            }
            usleep(50000);
        }
        return false;
    }

    // What the program wrote so far; each call reads only what came since
    // the last (ten megabytes are read once, not at every look).
    const std::string& text() {
        if (FILE* f = fopen(transcript.c_str(), "rb")) {
            if (fseek(f, long(written.size()), SEEK_SET) == 0) {
                char buf[65536];
                for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) written.append(buf, n);
            }
            fclose(f);
        }
        return written;
    }

    // Waits until what the program wrote holds `what` at least n times;
    // each look searches only the text that is new since the last.
    bool wait_for(const std::string& what, size_t n = 1, int seconds = WAIT_SECONDS) {
        time_t deadline = time(nullptr) + seconds;
        size_t found = 0, from = 0;
        for (;;) {
            const std::string& t = text();
            for (size_t at; found < n && (at = t.find(what, from)) != std::string::npos; from = at + what.size())
                found++;
            if (found >= n) return true;
            if (t.size() >= what.size()) from = std::max(from, t.size() - what.size() + 1);
            if (time(nullptr) > deadline) return false;
            usleep(20000);
        }
    }

    // Keys go to the window that has the input focus. The focus given when
    // the window was found is lost when the window was not yet viewable
    // then (a busy machine), so it is given again before every key.
    void focus() { output_of("xdotool windowfocus " + window); }
    void type(const std::string& keys, int delay_ms = 12) {
        focus();
        output_of("xdotool type --delay " + std::to_string(delay_ms) + " " + shell_quoted(keys));
    }
    void press(const std::string& keys) {
        focus();
        output_of("xdotool key --delay 12 " + keys);
    }

    // A query typed at the n-th prompt, and its Return.
    void query(const std::string& q) {
        type(q);
        press("Return");
    }

    // A query that runs until it is stopped, in a loop that neither writes
    // nor allocates, under way: what it writes first shows that the line
    // editor is done with its line.
    void start_endless_query() {
        query(ENDLESS_QUERY);
        ASSERT_TRUE(wait_for("running\n")) << text();
    }

    std::string title() {
        std::string t = output_of("xprop -id " + window + " _NET_WM_NAME");
        size_t a = t.find('"'), b = t.rfind('"');
        return a == std::string::npos || b <= a ? "" : t.substr(a + 1, b - a - 1);
    }

    bool wait_for_title(const std::string& want) {
        time_t deadline = time(nullptr) + WAIT_SECONDS;
        while (title() != want) {
            if (time(nullptr) > deadline) return false;
            usleep(20000);
        }
        return true;
    }

    // Asks the window to close, as a window manager does.
    void close_window() {
        Display* d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        Window w = Window(strtoul(window.c_str(), nullptr, 10));
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
        XCloseDisplay(d);
    }

    // The program's exit status, or -1000 when it did not end in time.
    int exit_status() {
        time_t deadline = time(nullptr) + WAIT_SECONDS;
        while (time(nullptr) < deadline) {
            int status;
            pid_t r = waitpid(program, &status, WNOHANG);
            if (r == program) {
                program = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            usleep(20000);
        }
        return -1000;
    }

    std::string history() { return read_whole_file(dir + "/.tolvane_history"); }

    std::string dir, transcript, written, display, window;
    pid_t server = -1, program = -1;
};

TEST_F(WindowProgram, AnswersAQueryUnderTheBannerAndKeepsAScreenshot) {
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    EXPECT_TRUE(wait_for_title(BANNER)) << title();
    EXPECT_NE(output_of("xprop -id " + window + " _NET_WM_ICON").find("Icon (32 x 32)"), std::string::npos)
        << "the window carries the program's icon";
    query("X is 6*7.");
    ASSERT_TRUE(wait_for("X = 42.")) << text();
    ASSERT_TRUE(wait_for("?- ", 2)) << text();
    // The answer is on the screen, not only in the transcript: the picture
    // is kept for a look. It is taken again until the widget has drawn
    // text (a picture of one colour shows nothing).
    std::string shot = dir + "/window_after_query.png";
    bool drawn = false;
    for (time_t deadline = time(nullptr) + WAIT_SECONDS; !drawn && time(nullptr) < deadline;) {
        output_of("import -window " + window + " " + shell_quoted(shot));
        drawn = atoi(output_of("identify -format %k " + shell_quoted(shot)).c_str()) > 1;
        if (!drawn) usleep(100000);
    }
    EXPECT_TRUE(drawn) << "no screenshot with text";
    output_of("cp " + shell_quoted(shot) + " " + shell_quoted(std::string(SCREENSHOT_DIR) + "/window_after_query.png"));
    query("halt.");
    EXPECT_EQ(exit_status(), 0);
    EXPECT_NE(history().find("X is 6*7."), std::string::npos) << "the history is saved";
}

TEST_F(WindowProgram, WindowTitleIsReadAndSet) {
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    ASSERT_TRUE(wait_for_title(BANNER));
    query("'$window_title'(Old, 'Zwei W\xc3\xb6rter'), atom_length(Old, N).");
    ASSERT_TRUE(wait_for("N = ")) << text();
    EXPECT_NE(text().find(std::string("Old = '") + BANNER + "'"), std::string::npos) << text();
    EXPECT_TRUE(wait_for_title("Zwei W\xc3\xb6rter")) << title();
    query("'$window_title'(T, T).");
    EXPECT_TRUE(wait_for("T = 'Zwei W\xc3\xb6rter'")) << text();
    close_window();
    EXPECT_EQ(exit_status(), 0);
}

// Ctrl-C stops a loop that neither writes nor allocates; the menu's abort
// brings the prompt back.
TEST_F(WindowProgram, CtrlCInterruptsAQueryAndAbortReturnsToThePrompt) {
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    start_endless_query();
    press("ctrl+c");
    ASSERT_TRUE(wait_for("Action (a abort")) << text();
    query("a");
    ASSERT_TRUE(wait_for("{Execution aborted}")) << text();
    ASSERT_TRUE(wait_for("?- ", 2)) << text();
    query("Y = after.");
    EXPECT_TRUE(wait_for("Y = after.\n")) << text();
    query("halt.");
    EXPECT_EQ(exit_status(), 0);
}

// Ctrl-C while a line is being edited is the line editor's key: the line
// is given up and the interrupt's menu comes, once.
TEST_F(WindowProgram, CtrlCWhileALineIsEditedGivesItUp) {
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    type("lost");
    press("ctrl+c");
    ASSERT_TRUE(wait_for("Action (a abort")) << text();
    query("c");
    ASSERT_TRUE(wait_for("?- ", 2)) << text();
    query("X = kept.");
    ASSERT_TRUE(wait_for("X = kept.\n", 2)) << text();
    EXPECT_EQ(count_of(text(), "Action (a abort"), 1u) << text();
    close_window();
    EXPECT_EQ(exit_status(), 0);
    EXPECT_EQ(history().find("lost"), std::string::npos) << history();
}

// The arrow keys edit the line; Up recalls the line before, also one kept
// from an earlier session.
TEST_F(WindowProgram, ArrowKeysEditAndHistoryRecalls) {
    spit(dir + "/.tolvane_history", "Old = from_before.\n");
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    type("Y = ac.");
    press("Left Left");
    type("b");
    press("Return");
    ASSERT_TRUE(wait_for("Y = abc.\n")) << text();
    ASSERT_TRUE(wait_for("?- ", 2)) << text();
    press("Up Return");
    ASSERT_TRUE(wait_for("Y = abc.\n", 3)) << "the recalled line is echoed and answered\n" << text();
    ASSERT_TRUE(wait_for("?- ", 3)) << text();
    press("Up Up Return");
    EXPECT_TRUE(wait_for("Old = from_before.\n")) << text();
    ASSERT_TRUE(wait_for("?- ", 4)) << text();
    close_window();
    EXPECT_EQ(exit_status(), 0);
    std::string h = history();
    EXPECT_NE(h.find("Old = from_before.\nY = abc.\n"), std::string::npos) << h;
}

// Closing the window while a query runs stops it and ends the program
// through the end of its input: status 0, the history saved. A program's
// main/0 only reports the interrupt and would go on for ever; its next
// output ends it.
TEST_F(WindowProgram, ClosingWhileAQueryRunsEndsCleanly) {
    struct Case {
        const char* what;
        const char* query;    // typed at the top level, or
        const char* program;  // a program's main/0
        const char* running;  // shows once the loop runs
    } cases[] = {
        {"a query that neither reads nor writes", ENDLESS_QUERY, nullptr, "running\n"},
        {"a query that writes", "repeat, write(line), nl, fail.", nullptr, "line\nline\n"},
        {"main/0 that neither reads nor writes", nullptr, "main :- write(running), nl, repeat, fail.\n", "running\n"},
        {"main/0 that writes", nullptr, "main :- repeat, write(line), nl, fail.\n", "line\nline\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((dir + "/.tolvane_history").c_str());
        if (c.query) {
            start_program();
            ASSERT_TRUE(wait_for("?- ")) << text();
            query(c.query);
        } else {
            spit(dir + "/main.pl", c.program);
            start_program({"-l", dir + "/main.pl"});
        }
        ASSERT_TRUE(wait_for(c.running)) << text();
        close_window();
        EXPECT_EQ(exit_status(), 0) << text();
        if (c.query) {
            EXPECT_NE(history().find(c.query), std::string::npos) << "the history is saved";
        }
        if (HasFailure()) return;
    }
}

// Keys typed while a query computes wait in the terminal and are all read,
// in order, once it is done. The query runs until the test lets it end,
// after the last key.
TEST_F(WindowProgram, TypingAheadOfTheEngineLosesNothing) {
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    std::string go = dir + "/go";
    query("write(running), nl, repeat, exists_file(" + shell_quoted(go) + "), !.");
    ASSERT_TRUE(wait_for("running\n")) << text();
    for (int i = 1; i <= 8; i++) {
        type("A" + std::to_string(i) + " = v" + std::to_string(i) + ".", 1);
        press("Return");
    }
    spit(go, "");
    for (int i = 1; i <= 8; i++)
        ASSERT_TRUE(wait_for("A" + std::to_string(i) + " = v" + std::to_string(i) + ".\n\n")) << i << "\n" << text();
    std::string t = text();
    EXPECT_EQ(count_of(t, "running\n"), 1u) << "the query ran once, to its end\n" << t;
    for (int i = 1; i < 8; i++)
        EXPECT_LT(t.find("A" + std::to_string(i) + " = v"), t.find("A" + std::to_string(i + 1) + " = v"));
    close_window();
    EXPECT_EQ(exit_status(), 0);
}

// Ten megabytes in one go reach the terminal whole, and a query typed
// while they pour out is answered after them.
TEST_F(WindowProgram, TenMegabytesOfOutputAndTheWindowStaysResponsive) {
    start_program();
    ASSERT_TRUE(wait_for("?- ")) << text();
    // 100000 lines of 100 bytes: the number in 9 columns, 90 dots, newline.
    query("forall(between(1, 100000, I), format('~t~d~9|~`.t~99|~n', [I])).");
    ASSERT_TRUE(wait_for("       10")) << text().substr(0, 2000);
    query("Z = responsive.");
    // A sanitizer build on a busy machine takes its time over the output.
    ASSERT_TRUE(wait_for("Z = responsive.\n\n", 1, 5 * WAIT_SECONDS))
        << text().substr(text().size() > 2000 ? text().size() - 2000 : 0);
    std::string t = text();
    std::string want;
    for (int i = 1; i <= 100000; i++) {
        char line[128];
        snprintf(line, sizeof line, "%9d", i);
        want += line + std::string(90, '.') + "\n";
    }
    size_t at = t.find(want);
    EXPECT_NE(at, std::string::npos) << "the output is not whole";
    close_window();
    EXPECT_EQ(exit_status(), 0);
}

// Without the line editor the terminal edits the line; Ctrl-C still
// interrupts, Ctrl-D ends the input, and no history file is written. (The
// exit at Ctrl-D once crashed, about one run in ten: the window's thread
// went on drawing while exit took the toolkit's libraries down.)
TEST_F(WindowProgram, NocmdReadsLinesAndEndsAtCtrlD) {
    start_program({"-nocmd"});
    ASSERT_TRUE(wait_for("?- ")) << text();
    query("W = one.");
    ASSERT_TRUE(wait_for("W = one.\n")) << text();
    start_endless_query();
    press("ctrl+c");
    ASSERT_TRUE(wait_for("Action (a abort")) << text();
    query("a");
    ASSERT_TRUE(wait_for("{Execution aborted}")) << text();
    press("ctrl+d");
    EXPECT_EQ(exit_status(), 0) << text();
    struct stat st;
    EXPECT_NE(stat((dir + "/.tolvane_history").c_str(), &st), 0) << "no history file with -nocmd";
}

// A fatal message before the top level shows in a message box; the
// program ends when it is dismissed.
TEST_F(WindowProgram, AFatalStartUpErrorShowsInAMessageBox) {
    start_program({"-b", dir + "/no_such_boot_file.ql"});
    std::string box;
    time_t deadline = time(nullptr) + WAIT_SECONDS;
    while (box.empty() && time(nullptr) < deadline) {
        box = output_of("xdotool search --onlyvisible --name '^Tolvane Prolog$'");
        usleep(50000);
    }
    ASSERT_FALSE(box.empty()) << "no message box\n" << read_whole_file(dir + "/output");
    box = box.substr(0, box.find('\n'));
    EXPECT_NE(read_whole_file(dir + "/output").find("no_such_boot_file.ql: boot file not found"), std::string::npos);
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program waits for the box";
    output_of("xdotool windowfocus " + box + " key Return");
    EXPECT_EQ(exit_status(), 1);
}

}  // namespace
