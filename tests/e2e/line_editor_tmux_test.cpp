// The line editor end to end: the console program runs in a shell inside a
// tmux session of the test's own, keys are typed with tmux send-keys and
// the screen is read back with capture-pane. The shell saves `stty -g`
// before and after each run, so the terminal's settings can be compared.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "support/run_program.h"
#include "support/test_programs.h"

namespace {

const char* HISTORY_FILE = ".tolvane_history";

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

class LineEditorAtTmux : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        char pattern[] = "/tmp/line_editor_tmux_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The shell gets the temporary directory as its home: the history
        // file goes there.
        std::string shell = "env HOME=" + shell_quoted(dir) + " PS1='$ ' ENV= sh";
        ASSERT_EQ(tmux("new-session -d -s le -x 200 -y 50 " + shell_quoted(shell)), 0);
        started = true;
    }

    void TearDown() override {
        if (started) tmux("kill-server");
        if (!dir.empty()) (void)!system(("rm -rf " + shell_quoted(dir)).c_str());
    }

    int tmux(const std::string& args) {
        return system(("tmux -S " + shell_quoted(dir + "/socket") + " -f /dev/null " + args + " >/dev/null 2>&1").c_str());
    }

    void type(const std::string& text) { ASSERT_EQ(tmux("send-keys -t le -l " + shell_quoted(text)), 0); }
    void press(const std::string& keys) { ASSERT_EQ(tmux("send-keys -t le " + keys), 0); }

    std::string screen() {
        std::string cmd = "tmux -S " + shell_quoted(dir + "/socket") + " capture-pane -p -J -S -2000 -t le";
        std::string s;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
            pclose(p);
        }
        return s;
    }

    // Waits until text shows at least n times on the screen.
    bool wait_for(const std::string& text, size_t n = 1) {
        time_t deadline = time(nullptr) + 20;
        while (count_of(screen(), text) < n) {
            if (time(nullptr) > deadline) return false;
            usleep(50000);
        }
        return true;
    }

    // Waits for the n-th prompt of the program, then for its raw mode.
    bool prompt(size_t n) {
        bool seen = wait_for("|: ", n);
        usleep(200000);
        return seen;
    }

    // A shell command that runs the program (recording its process id)
    // between two `stty -g`; "exit-N" tells its status afterwards.
    void run_program() {
        std::string q = shell_quoted(dir);
        type("stty -g > " + q + "/before; sh -c 'echo $$ > " + q + "/pid; exec " TOLVANEC_PATH " -b " PROLOG_QL("terminal_echo")
             "'; echo exit-\"$?\"; stty -g > " +
             q + "/after");
        press("Enter");
    }

    // The top level, between two `stty -g`; env is put before the command.
    void run_top_level(const std::string& env = "") {
        std::string q = shell_quoted(dir);
        type("stty -g > " + q + "/before; " + env + TOLVANEC_PATH "; echo exit-\"$?\"; stty -g > " + q + "/after");
        press("Enter");
    }

    void expect_settings_restored(const char* what) {
        // "exit-N" shows before the shell's last stty has written its file.
        std::string after = read_whole_file(dir + "/after");
        for (int i = 0; i < 200 && after.empty(); i++) {
            usleep(50000);
            after = read_whole_file(dir + "/after");
        }
        std::string before = read_whole_file(dir + "/before");
        EXPECT_FALSE(before.empty()) << what;
        EXPECT_EQ(before, after) << what << ": the terminal's settings changed\n" << screen();
    }

    std::string dir;
    bool started = false;
};

TEST_F(LineEditorAtTmux, TypingEditingCtrlCAndHistoryAcrossRuns) {
    run_program();
    ASSERT_TRUE(prompt(1)) << screen();
    type("hello");
    press("Left Left X C-a Y Enter");
    EXPECT_TRUE(wait_for("YhelXloline_end")) << screen();
    ASSERT_TRUE(prompt(2)) << screen();
    type("abcdef");
    press("BSpace Left Left DC C-a C-d C-e ! Enter");
    EXPECT_TRUE(wait_for("bce!line_end")) << screen();
    ASSERT_TRUE(prompt(3)) << screen();
    type("lost");
    press("C-c");  // gives up the line and interrupts the read
    EXPECT_TRUE(wait_for("{Interrupt: continuing}")) << screen();
    ASSERT_TRUE(prompt(4)) << screen();
    type("query(1)");
    press("Enter");
    EXPECT_TRUE(wait_for("query(1)line_end")) << screen();
    ASSERT_TRUE(prompt(5)) << screen();
    press("C-z");
    EXPECT_TRUE(wait_for("exit-0")) << screen();
    EXPECT_EQ(count_of(screen(), "lostline_end"), 0u) << screen();
    expect_settings_restored("after the first run");
    EXPECT_EQ(read_whole_file(dir + "/" + HISTORY_FILE), "YhelXlo\nbce!\nquery(1)\n");

    run_program();
    ASSERT_TRUE(prompt(6)) << screen();
    press("Up Enter");
    EXPECT_TRUE(wait_for("query(1)line_end", 2)) << screen();
    ASSERT_TRUE(prompt(7)) << screen();
    press("Up Up Up Enter");
    EXPECT_TRUE(wait_for("bce!line_end", 2)) << screen();
    ASSERT_TRUE(prompt(8)) << screen();
    press("Y C-r Enter");
    EXPECT_TRUE(wait_for("YhelXloline_end", 2)) << screen();
    ASSERT_TRUE(prompt(9)) << screen();
    press("C-z");
    EXPECT_TRUE(wait_for("exit-0", 2)) << screen();
    expect_settings_restored("after the second run");
    EXPECT_EQ(read_whole_file(dir + "/" + HISTORY_FILE), "YhelXlo\nbce!\nquery(1)\nquery(1)\nbce!\nYhelXlo\n");
}

TEST_F(LineEditorAtTmux, SettingsRestoredWhenASignalEndsTheProgram) {
    struct Case {
        int signal;
        const char* status;
        const char* message;
    } cases[] = {
        {SIGSEGV, "exit-255", "{ERROR: segmentation violation}"},
        {SIGTERM, "exit-143", nullptr},
        {SIGHUP, "exit-129", nullptr},
    };
    for (const Case& c : cases) {
        unlink((dir + "/" + HISTORY_FILE).c_str());
        // The screen keeps the earlier cases: count on from what shows.
        std::string before = screen();
        size_t prompts = count_of(before, "|: ");
        run_program();
        ASSERT_TRUE(prompt(prompts + 1)) << screen();
        type("saved(1)");
        press("Enter");
        ASSERT_TRUE(prompt(prompts + 2)) << screen();
        type("ab");
        ASSERT_TRUE(wait_for("|: ab", count_of(before, "|: ab") + 1)) << screen();
        usleep(200000);
        pid_t pid = pid_t(atoi(read_whole_file(dir + "/pid").c_str()));
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, c.signal), 0);
        EXPECT_TRUE(wait_for(c.status, count_of(before, c.status) + 1)) << c.signal << "\n" << screen();
        if (c.message) {
            EXPECT_TRUE(wait_for(c.message, count_of(before, c.message) + 1)) << screen();
        }
        expect_settings_restored(strsignal(c.signal));
        // A fatal error still ends through the exit that saves the history.
        if (c.message) {
            EXPECT_EQ(read_whole_file(dir + "/" + HISTORY_FILE), "saved(1)\n");
        }
    }
}

TEST_F(LineEditorAtTmux, TopLevelTranscript) {
    run_top_level();
    ASSERT_TRUE(wait_for("?- ")) << screen();
    usleep(200000);
    type("X = foo(1).");
    press("Enter");
    ASSERT_TRUE(wait_for("X = foo(1).", 2)) << screen();
    ASSERT_TRUE(wait_for("?- ", 2)) << screen();
    usleep(200000);
    press("Up BSpace BSpace BSpace");
    type("2).");
    press("Enter");
    EXPECT_TRUE(wait_for("X = foo(2).", 2)) << screen();
    ASSERT_TRUE(wait_for("?- ", 3)) << screen();
    usleep(200000);
    type("atom_length(abc, N).");
    press("Enter");
    EXPECT_TRUE(wait_for("N = 3.")) << screen();
    ASSERT_TRUE(wait_for("?- ", 4)) << screen();
    usleep(200000);
    type("lost");
    press("C-c");
    ASSERT_TRUE(wait_for("Action")) << screen();
    usleep(200000);
    press("c Enter");
    ASSERT_TRUE(wait_for("?- ", 5)) << screen();
    usleep(200000);
    type("halt.");
    press("Enter");
    EXPECT_TRUE(wait_for("exit-0")) << screen();
    expect_settings_restored("after halt");
    EXPECT_EQ(read_whole_file(dir + "/" + HISTORY_FILE),
              "X = foo(1).\nX = foo(2).\natom_length(abc, N).\nhalt.\n");

    run_top_level();
    ASSERT_TRUE(wait_for("?- ", 6)) << screen();
    usleep(200000);
    press("Up Up Enter");  // past the last session's halt.
    EXPECT_TRUE(wait_for("N = 3.", 2)) << "the last session's query again\n" << screen();
    ASSERT_TRUE(wait_for("?- ", 7)) << screen();
    usleep(200000);
    type("halt.");
    press("Enter");
    EXPECT_TRUE(wait_for("exit-0", 2)) << screen();
}

// In a window 30 columns wide: a query longer than a row edited at both
// ends, keys typed while a query runs (shown once, when the editor reads
// them), and Ctrl-D at the empty prompt, which ends the session with the
// history saved and the terminal as it was.
TEST_F(LineEditorAtTmux, NarrowWindowTypeAheadAndCtrlD) {
    ASSERT_EQ(tmux("resize-window -t le -x 30 -y 50"), 0);
    run_top_level();
    ASSERT_TRUE(wait_for("?- ")) << screen();
    usleep(200000);
    type("X = abcdefghijklmnopqrstuvwxyz0123456789");
    press("C-a");
    type("Y = 1, ");
    press("C-e");
    type(".");
    press("Enter");
    EXPECT_TRUE(wait_for("X = abcdefghijklmnopqrstuvwxyz0123456789.")) << screen();
    // capture-pane joins the rows the terminal wrapped: the query shows as
    // it was typed, in one piece.
    EXPECT_TRUE(wait_for("?- Y = 1, X = abcdefghijklmnopqrstuvwxyz0123456789.")) << screen();
    ASSERT_TRUE(wait_for("?- ", 2)) << screen();
    usleep(200000);

    std::string go = dir + "/go";
    type("repeat, exists_file(" + std::string("'") + go + "'), !.");
    press("Enter");
    usleep(500000);
    type("atom_length(typeahead, N).");
    press("Enter");
    usleep(500000);
    EXPECT_EQ(count_of(screen(), "atom_length(typeahead"), 0u) << "no echo while the query runs\n" << screen();
    FILE* f = fopen(go.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(wait_for("N = 9.")) << screen();
    EXPECT_EQ(count_of(screen(), "atom_length(typeahead"), 1u) << screen();
    ASSERT_TRUE(wait_for("?- ", 4)) << screen();
    usleep(200000);

    press("C-d");
    EXPECT_TRUE(wait_for("exit-0")) << screen();
    expect_settings_restored("after Ctrl-D");
    EXPECT_EQ(read_whole_file(dir + "/" + HISTORY_FILE),
              "Y = 1, X = abcdefghijklmnopqrstuvwxyz0123456789.\nrepeat, exists_file('" + go +
                  "'), !.\natom_length(typeahead, N).\n");
}

// At a UTF-8 terminal 30 columns wide: a query of wide characters that
// wraps, edited in front of the character that the margin pushed onto
// the next row. The terminal starts that character on the next row and
// leaves the last column blank; the rows, joined, show the query as
// edited, and the history keeps it without the blank.
TEST_F(LineEditorAtTmux, WideCharactersAcrossTheMargin) {
    ASSERT_EQ(tmux("resize-window -t le -x 30 -y 50"), 0);
    run_top_level("LC_ALL=C.UTF-8 ");
    ASSERT_TRUE(wait_for("?- ")) << screen();
    usleep(200000);
    // "?- X = 'a" takes 9 columns and ten wide characters 20 more, so the
    // eleventh would start in the last column.
    const std::string ten = "\u4e2d\u6587\u5b57\u7b26\u6d4b\u8bd5\u4e2d\u6587\u5b57\u7b26";
    const std::string ce = "\u6d4b", shi = "\u8bd5";
    type("X = 'a" + ten + ce + shi + "'.");
    press("Left Left Left BSpace Enter");
    EXPECT_TRUE(wait_for("?- X = 'a" + ten + " " + shi + "'.")) << screen();
    ASSERT_TRUE(wait_for("?- ", 2)) << screen();
    usleep(200000);
    type("halt.");
    press("Enter");
    EXPECT_TRUE(wait_for("exit-0")) << screen();
    expect_settings_restored("after halt");
    EXPECT_EQ(read_whole_file(dir + "/" + HISTORY_FILE), "X = 'a" + ten + shi + "'.\nhalt.\n");
}

// The top level as a user at a terminal meets it: the banner, once; an
// answer key that acts at once, without Return; answers with frozen and
// dif goals, shown without running them; a syntax error with its line
// and a mark; [user] with its own prompt up to Ctrl-D; the prompt that
// says the debugger is on, and notrace, which runs untraced; Home and End
// in the line editor; halt. kept in the history.
TEST_F(LineEditorAtTmux, TopLevelAtATerminal) {
    run_top_level();
    ASSERT_TRUE(wait_for("?- ")) << screen();
    EXPECT_TRUE(wait_for("Tolvane 3")) << screen();
    EXPECT_TRUE(wait_for("Type halt. or the end of the input (Ctrl-D) to leave.")) << screen();
    usleep(200000);
    type("member(X, [a, b, c]).");
    press("Enter");
    ASSERT_TRUE(wait_for("X = a ")) << screen();
    usleep(200000);
    press("'\\;'");  // a bare ; would be tmux's command separator
    ASSERT_TRUE(wait_for("X = a ;")) << screen();
    ASSERT_TRUE(wait_for("X = b ")) << screen();
    usleep(200000);
    press("Space");
    ASSERT_TRUE(wait_for("X = c.")) << screen();
    ASSERT_TRUE(wait_for("?- ", 2)) << screen();
    usleep(200000);
    type("member(X, [a, b]).");
    press("Enter");
    ASSERT_TRUE(wait_for("X = a ", 2)) << screen();
    usleep(200000);
    press("Enter");
    EXPECT_TRUE(wait_for("X = a .")) << screen();
    ASSERT_TRUE(wait_for("?- ", 3)) << screen();
    usleep(200000);

    type("freeze(X, writeln(hi)), dif(Y, a).");
    press("Enter");
    EXPECT_TRUE(wait_for("freeze(X,writeln(hi)),\ndif(Y,a).")) << screen();
    ASSERT_TRUE(wait_for("?- ", 4)) << screen();
    EXPECT_EQ(count_of(screen(), "\nhi\n"), 0u) << screen();
    usleep(200000);

    type("X = f(a b).");
    press("Enter");
    EXPECT_TRUE(wait_for("{ERROR: syntax error: , or ) expected}\nX = f(a b).\n        ^\n")) << screen();
    ASSERT_TRUE(wait_for("?- ", 5)) << screen();
    usleep(200000);

    type("[user].");
    press("Enter");
    ASSERT_TRUE(wait_for("|: ")) << screen();
    usleep(200000);
    type("typed(1).");
    press("Enter");
    ASSERT_TRUE(wait_for("|: ", 2)) << screen();
    usleep(200000);
    press("C-d");
    ASSERT_TRUE(wait_for("?- ", 6)) << screen();
    usleep(200000);
    type("typed(X).");
    press("Enter");
    EXPECT_TRUE(wait_for("X = 1.")) << screen();
    ASSERT_TRUE(wait_for("?- ", 7)) << screen();
    usleep(200000);

    type("trace.");
    press("Enter");
    ASSERT_TRUE(wait_for("[trace] ?- ")) << screen();
    usleep(200000);
    type("notrace.");
    press("Enter");
    ASSERT_TRUE(wait_for("{The debugger is switched off}")) << screen();
    ASSERT_TRUE(wait_for("?- ", 9)) << screen();
    EXPECT_EQ(count_of(screen(), "Call: notrace"), 0u) << screen();
    usleep(200000);

    type("atom_length(abc, N)");
    press("Home");
    type("X = 1, ");
    press("End");
    type(".");
    press("Enter");
    EXPECT_TRUE(wait_for("X = 1,\nN = 3.")) << screen();
    ASSERT_TRUE(wait_for("?- ", 10)) << screen();
    usleep(200000);
    type("halt.");
    press("Enter");
    EXPECT_TRUE(wait_for("exit-0")) << screen();
    expect_settings_restored("after halt");
    std::string history = read_whole_file(dir + "/" + HISTORY_FILE);
    EXPECT_NE(history.find("X = 1, atom_length(abc, N).\nhalt.\n"), std::string::npos) << history;
    EXPECT_EQ(count_of(screen(), "Tolvane 3"), 1u) << screen();
}

}  // namespace
