// The window program's buffered standard streams and terminal operations,
// against a fake of the console window: scripted reads, recorded writes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/hooks.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/streams.h"
#include "engine/terminal.h"
#include "frontend/window/console_library.h"
#include "frontend/window/window_streams.h"
#include "frontend/window/window_terminal.h"

// --- The fake console window ---------------------------------------------------

namespace {

struct fake_console {
    std::deque<std::string> lines;  // what rlc_read gives, one a call
    std::deque<int> read_results;   // when not empty: a result to give instead (0 end, -1 error)
    std::string written;            // every byte rlc_write took
    std::vector<std::string> events;  // "write:<bytes>" and "read" in order
    int write_limit = 1 << 30;      // bytes taken per call
    int fail_writes = 0;            // the next writes that fail
    std::string title;
    std::string box_title, box_text;
    void (*hook)() = nullptr;
    std::deque<int> keys;
    std::vector<bool> keys_wanted_at_getch;
    bool keys_wanted = false;
    bool closed = false;
};

fake_console fake;

}  // namespace

int rlc_read(char* buffer, int size) {
    fake.events.push_back("read");
    if (!fake.read_results.empty()) {
        int r = fake.read_results.front();
        fake.read_results.pop_front();
        return r;
    }
    if (fake.lines.empty()) return 0;
    std::string line = fake.lines.front();
    fake.lines.pop_front();
    int n = std::min(int(line.size()), size);
    memcpy(buffer, line.data(), size_t(n));
    return n;
}

int rlc_write(const char* buffer, int count) {
    if (fake.fail_writes > 0) {
        fake.fail_writes--;
        return -1;
    }
    int n = std::min(count, fake.write_limit);
    fake.written.append(buffer, size_t(n));
    fake.events.push_back("write:" + std::string(buffer, size_t(n)));
    return n;
}

void rlc_title(const char* new_title, char* buffer, int size) {
    if (new_title) fake.title = new_title;
    if (buffer) {
        // The real window cuts at a character's boundary; the fake cuts
        // bytes, which is all the caller may rely on.
        snprintf(buffer, size_t(size), "%s", fake.title.c_str());
    }
}

void rlc_interrupt_hook(void (*hook)()) { fake.hook = hook; }
void rlc_check_intr() {}
bool rlc_closed() { return fake.closed; }
int rlc_columns() { return 80; }

int getch() {
    fake.keys_wanted_at_getch.push_back(fake.keys_wanted);
    if (fake.keys.empty()) return 26;
    int k = fake.keys.front();
    fake.keys.pop_front();
    return k;
}

void rlc_keys_wanted(bool on) { fake.keys_wanted = on; }

void rlc_message_box(const char* title, const char* text) {
    fake.box_title = title;
    fake.box_text = text;
}

namespace {

winbuf* fresh_buf(int which) {
    stream_record* s = make_window_stream(which, which == 0 ? 0x12 : 0x14);
    return static_cast<winbuf*>(s->handle);
}

std::string read_all(winbuf* in) {
    std::string got;
    for (int c; (c = winbuf_get_char(in)) >= 0;) got += char(c);
    return got;
}

class WindowStreams : public ::testing::Test {
protected:
    void SetUp() override {
        init_atoms();
        if (!stream_list_head) init_streams();
        fake = fake_console();
        saved_out = window_stdout_buf;
        saved_err = window_stderr_buf;
        window_stdout_buf = window_stderr_buf = nullptr;
    }
    void TearDown() override {
        window_stdout_buf = saved_out;
        window_stderr_buf = saved_err;
    }
    winbuf* saved_out = nullptr;
    winbuf* saved_err = nullptr;
};

TEST_F(WindowStreams, OutputWaitsForANewlineAFullBufferOrAFlush) {
    struct Case {
        const char* what;
        std::string text;
        bool flush;
        std::vector<size_t> writes;  // the sizes of the writes, in order
    } cases[] = {
        {"no newline", "?- ", false, {}},
        {"a newline", "X = 1.\n", false, {7}},
        {"two lines", "a\nbc\n", false, {2, 3}},
        {"a flush", "abc", true, {3}},
        {"a flush of nothing", "", true, {}},
        {"a line of 4096 bytes and its newline", std::string(4096, 'x') + "\n", false, {4096, 1}},
        {"a line longer than the buffer", std::string(5000, 'y') + "\n", false, {4096, 905}},
        {"two buffers and a rest", std::string(9000, 'z'), true, {4096, 4096, 808}},
    };
    for (const Case& c : cases) {
        fake = fake_console();
        winbuf* out = fresh_buf(1);
        for (char ch : c.text) {
            int byte = static_cast<unsigned char>(ch);
            ASSERT_EQ(winbuf_put_char(byte, out), byte) << c.what;
        }
        if (c.flush) {
            EXPECT_EQ(winbuf_flush(out), 0) << c.what;
        }
        std::vector<size_t> sizes;
        for (const std::string& e : fake.events) sizes.push_back(e.size() - strlen("write:"));
        EXPECT_EQ(sizes, c.writes) << c.what;
        EXPECT_EQ(fake.written, c.flush ? c.text : c.text.substr(0, fake.written.size())) << c.what;
    }
}

TEST_F(WindowStreams, PartialWritesGoOnWhereTheyStopped) {
    fake.write_limit = 1000;
    winbuf* out = fresh_buf(1);
    std::string text;
    for (int i = 0; i < 3000; i++) text += char('a' + i % 26);
    text += '\n';
    for (char ch : text) winbuf_put_char(ch, out);
    EXPECT_EQ(fake.written, text);
    EXPECT_EQ(fake.events.size(), 4u) << "3001 bytes in writes of at most 1000";
}

TEST_F(WindowStreams, AReadFlushesStandardOutputAndErrorFirst) {
    winbuf* in = fresh_buf(0);
    winbuf* out = fresh_buf(1);
    winbuf* err = fresh_buf(2);
    for (char ch : std::string("hello")) winbuf_put_char(ch, out);
    for (char ch : std::string("?- ")) winbuf_put_char(ch, err);
    fake.lines = {"x.\n"};
    EXPECT_EQ(winbuf_get_char(in), 'x');
    std::vector<std::string> want = {"write:hello", "write:?- ", "read"};
    EXPECT_EQ(fake.events, want);
    // The rest of the line comes from the buffer, with no read and no
    // flush in between.
    winbuf_put_char('!', out);
    EXPECT_EQ(winbuf_get_char(in), '.');
    EXPECT_EQ(winbuf_get_char(in), '\n');
    EXPECT_EQ(fake.events, want);
}

TEST_F(WindowStreams, InputComesLineByLineAndEndsSticky) {
    winbuf* in = fresh_buf(0);
    fake.lines = {"ab\n", std::string(1, char(0xe9)) + "\n"};
    EXPECT_EQ(read_all(in), "ab\n\xe9\n") << "bytes above 127 come as 0..255";
    EXPECT_EQ(winbuf_at_eof(in), 1);
    size_t reads = fake.events.size();
    EXPECT_EQ(winbuf_get_char(in), -1) << "the end stays until clear_error";
    EXPECT_EQ(fake.events.size(), reads) << "and asks the window no more";
    winbuf_clear_error(in);
    EXPECT_EQ(winbuf_at_eof(in), 0);
    fake.lines = {"c\n"};
    EXPECT_EQ(read_all(in), "c\n");
}

TEST_F(WindowStreams, AReadErrorIsStickyAndNoEndOfFile) {
    winbuf* in = fresh_buf(0);
    fake.read_results = {-1};
    fake.lines = {"later\n"};
    EXPECT_EQ(winbuf_get_char(in), -1);
    EXPECT_EQ(winbuf_at_eof(in), 0);
    EXPECT_EQ(winbuf_get_char(in), -1);
    EXPECT_EQ(fake.events.size(), 1u);
    winbuf_clear_error(in);
    EXPECT_EQ(read_all(in), "later\n") << "nothing of the failed read is left over";
}

TEST_F(WindowStreams, AFailedWriteDropsTheBytesAndSetsTheError) {
    winbuf* out = fresh_buf(1);
    fake.fail_writes = 1;
    for (char ch : std::string("lost")) winbuf_put_char(ch, out);
    EXPECT_EQ(winbuf_put_char('\n', out), -1);
    EXPECT_EQ(winbuf_put_char('x', out), -1) << "every operation fails until clear_error";
    EXPECT_EQ(winbuf_flush(out), -1);
    EXPECT_TRUE(fake.written.empty());
    winbuf_clear_error(out);
    for (char ch : std::string("kept\n")) winbuf_put_char(ch, out);
    EXPECT_EQ(fake.written, "kept\n");
}

TEST_F(WindowStreams, StandardStreamsAreInteractiveWithTheirModes) {
    bool saved_off = line_editing_off;
    line_editing_off = true;
    struct Case {
        int which, flags;
        const char* mode;
        uint32_t direction;
    } cases[] = {{0, 0x12, "read", STREAM_INPUT}, {1, 0x14, "write", STREAM_OUTPUT}, {2, 0x14, "write", STREAM_OUTPUT}};
    for (const Case& c : cases) {
        stream_record* s = window_terminal.open_std_stream(c.which, c.flags);
        EXPECT_STREQ(stream_mode(s), c.mode);
        EXPECT_EQ(s->flags & uint32_t(c.flags), uint32_t(c.flags));
        EXPECT_TRUE(s->flags & STREAM_INTERACTIVE) << c.which;
        EXPECT_TRUE(s->flags & c.direction);
        EXPECT_EQ(s->get == fn_handle_of(winbuf_get_char), c.which == 0) << "no line editor when it is off";
    }
    line_editing_off = saved_off;
}

// --- The terminal operations ------------------------------------------------------

void call_message(int fatal, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    window_terminal.message(fatal, format, ap);
    va_end(ap);
}

TEST_F(WindowStreams, MessagesGoToTheWindowAndFatalOnesToAMessageBox) {
    call_message(0, "booting, please wait...\n");
    EXPECT_EQ(fake.written, "booting, please wait...\n");
    EXPECT_TRUE(fake.box_text.empty());
    call_message(1, "%s: boot file not found\n", "/no/such/qv.ql");
    EXPECT_EQ(fake.box_title, "Tolvane Prolog");
    EXPECT_EQ(fake.box_text, "/no/such/qv.ql: boot file not found\n");
    // A path longer than the message buffer is cut, not written past it.
    std::string long_path(10000, 'p');
    call_message(1, "%s: boot file not found\n", long_path.c_str());
    EXPECT_EQ(fake.box_text.size(), size_t(MESSAGE_BYTES - 1));
    EXPECT_EQ(fake.box_text, long_path.substr(0, MESSAGE_BYTES - 1));
}

TEST_F(WindowStreams, TitleIsSetAndReadBackWithinItsBuffer) {
    window_terminal.set_title("Tolvane 3.6");
    EXPECT_EQ(fake.title, "Tolvane 3.6");
    EXPECT_STREQ(window_terminal.get_title(), "Tolvane 3.6");
    std::string long_title(1000, 't');
    window_terminal.set_title(long_title.c_str());
    EXPECT_EQ(fake.title, long_title) << "the window keeps the whole title";
    EXPECT_EQ(std::string(window_terminal.get_title()), long_title.substr(0, TITLE_BYTES - 1));
}

TEST_F(WindowStreams, FilterLeavesEveryCharacterAndTheEndAlone) {
    for (int c : {-1, 3, 4, 10, 26, int('a'), 255}) EXPECT_EQ(window_terminal.filter_char(c), c);
}

TEST_F(WindowStreams, TheInterruptKeyRequestsAnInterrupt) {
    int32_t saved_counter = interrupt_counter;
    auto saved_hook = queue_event_hook;
    queue_event_hook = nullptr;
    interrupt_counter = 0;
    window_terminal.install_interrupts();
    ASSERT_NE(fake.hook, nullptr);
    fake.hook();
    EXPECT_EQ(interrupt_counter, 1);
    bip_reset_ctrlc_pending(nullptr);
    interrupt_counter = saved_counter;
    queue_event_hook = saved_hook;
}

// Output after the window closed ends the program (a main/0 that only
// reports the interrupt of the closing would go on for ever): status 0,
// with the history saved.
TEST_F(WindowStreams, OutputAfterTheWindowClosedEndsTheProgram) {
    auto saved_poll = output_poll_hook;
    window_terminal.install_interrupts();
    ASSERT_NE(output_poll_hook, nullptr);
    output_poll_hook();
    bool saved_off = line_editing_off;
    auto saved_save_hook = history_save_hook;
    line_editing_off = false;
    history_save_hook = [] { fputs("history saved\n", stderr); };
    fake.closed = true;
    EXPECT_EXIT(output_poll_hook(), ::testing::ExitedWithCode(0), "history saved");
    fake.closed = false;
    output_poll_hook = saved_poll;
    line_editing_off = saved_off;
    history_save_hook = saved_save_hook;
}

}  // namespace

namespace {

// With line editing on, standard input reads keys through the line editor,
// and the window is told that a line is being edited until it is done.
TEST_F(WindowStreams, LineEditingReadsKeysWhileTheWindowKnowsIt) {
    bool saved_off = line_editing_off;
    const terminal_interface* saved_terminal = terminal;
    auto saved_save_hook = history_save_hook;
    const char* h = getenv("HOME");
    std::string saved_home = h ? h : "";
    char pattern[] = "/tmp/window_streams_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("HOME", pattern, 1);
    line_editing_off = false;
    terminal = &window_terminal;

    stream_record* in = window_terminal.open_std_stream(0, 0x12);
    EXPECT_NE(in->get, fn_handle_of(winbuf_get_char));
    EXPECT_NE(history_save_hook, nullptr) << "the history is saved at exit";
    fake.keys = {'a', 'b', 0, 75, 'x', '\r'};  // a b Left x Return
    auto get = fn_from_handle<int(void*)>(in->get);
    std::string line;
    for (int c; (c = get(in->handle)) != '\n' && c >= 0;) line += char(c);
    EXPECT_EQ(line, "axb");
    EXPECT_EQ(fake.keys_wanted_at_getch, std::vector<bool>(6, true));
    EXPECT_FALSE(fake.keys_wanted) << "a query runs after the line: Ctrl-C interrupts it";
    EXPECT_NE(fake.written.find("b\b"), std::string::npos) << "the echo goes to the window";

    terminal = saved_terminal;
    line_editing_off = saved_off;
    history_save_hook = saved_save_hook;
    if (h) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
    (void)!system((std::string("rm -rf '") + pattern + "'").c_str());
}

}  // namespace
