// The console program's terminal operations and its file streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/terminal.h"

namespace {

// Checks the terminal's character filter and title, the records behind standard and file streams,
// the decoding of key sequences, and reads at a real terminal. The fixture saves the process-wide
// settings its tests may change and puts them back, while the stream list, once made, serves the
// later tests too. Stream operations are called through the handles kept in each record. The last
// tests fork a child on a pseudo-terminal: the child prints bracketed marks, and the parent waits
// for them between the keys it sends, so that the two stay in step.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        init_atoms();
        // The streams are made only while the list has no head, so tests in one process can run in
        // any order without making them twice.
        if (!stream_list_head) init_streams();
        saved_editing_off = line_editing_off;
        saved_interactive = opt_interactive;
        saved_counter = interrupt_counter;
        saved_hook = queue_event_hook;
        queue_event_hook = nullptr;
    }
    void TearDown() override {
        line_editing_off = saved_editing_off;
        opt_interactive = saved_interactive;
        interrupt_counter = saved_counter;
        queue_event_hook = saved_hook;
    }
    bool saved_editing_off = false, saved_interactive = false;
    int32_t saved_counter = 0;
    int (*saved_hook)(event_function, void*) = nullptr;
};

// Byte 4, Ctrl-D, turns into the end of input (-1) only when line editing is off; with editing on
// it passes through as a key. Neither setting may count an interrupt for these characters.
TEST_F(Console, FilterCharByLineEditing) {
    struct Case {
        bool editing_off;
        int in, out;
        int interrupts;
    } cases[] = {
        {false, 4, 4, 0}, {false, -1, -1, 0}, {false, 'a', 'a', 0},
        {true, 4, -1, 0}, {true, -1, -1, 0}, {true, 'a', 'a', 0}, {true, 10, 10, 0},
    };
    for (const Case& c : cases) {
        line_editing_off = c.editing_off;
        interrupt_counter = 0;
        EXPECT_EQ(term_filter_char(c.in), c.out) << c.editing_off << " " << c.in;
        EXPECT_EQ(interrupt_counter, c.interrupts) << c.editing_off << " " << c.in;
    }
}

TEST_F(Console, TitleIsTheBanner) {
    term_set_title("something else");
    EXPECT_STREQ(term_get_title(), "Tolvane 3 : #6: 1997 Oct 31");
}

TEST_F(Console, StandardStreamsAreFileStreamsWithTheGivenFlags) {
    struct Case {
        int which, flags;
        const char* mode;
        int fd;
    } cases[] = {{0, 0x12, "read", 0}, {1, 0x14, "write", 1}, {2, 0x14, "write", 2}};
    for (const Case& c : cases) {
        stream_record* s = term_open_std_stream(c.which, c.flags);
        // The mask cuts off the higher flags, among them STREAM_INTERACTIVE, which depends on
        // where the test runs and is compared with isatty below.
        EXPECT_EQ(s->flags & 0x17u, unsigned(c.flags) | STREAM_OPEN) << c.which;
        EXPECT_STREQ(stream_mode(s), c.mode);
        EXPECT_STREQ(stream_file_name(s), "");
        EXPECT_EQ(s->fd, c.fd);
        // A new record starts at -2 because -1 is already what a get operation returns at the end
        // of the file.
        EXPECT_EQ(s->peek, -2);
        EXPECT_EQ(s->self, space_addr(s));
        EXPECT_EQ((s->flags & STREAM_INTERACTIVE) != 0, isatty(c.fd) != 0) << c.which;
    }
    if (!isatty(0)) {
        EXPECT_TRUE(line_editing_off) << "no line editing without a terminal";
    }
}

TEST_F(Console, InitStreamsMakesTheStandardStreamsUnclosable) {
    for (stream_record* s : {user_input, user_output, user_error}) {
        ASSERT_NE(s, nullptr);
        // The close operation itself refuses with -1, where an ordinary file stream's close
        // returns 0.
        EXPECT_EQ(fn_from_handle<int(void*)>(s->close)(s->handle), -1);
        EXPECT_TRUE(s->flags & STREAM_STANDARD);
    }
    EXPECT_TRUE(user_input->flags & STREAM_INPUT);
    EXPECT_TRUE(user_output->flags & STREAM_OUTPUT);
}

TEST_F(Console, InteractiveOptionCountsOnlyForTheStandardDescriptors) {
    opt_interactive = true;
    FILE* f = tmpfile();
    stream_record* s = make_file_stream("t", STREAM_OUTPUT, f);
    EXPECT_FALSE(s->flags & STREAM_INTERACTIVE);
    // A copy of the record lets the descriptor be changed without touching the stream that is
    // linked in the list.
    stream_record probe = *s;
    probe.fd = 2;
    EXPECT_EQ(QV_stream_interactive(&probe), 1);
    probe.fd = -1;
    EXPECT_EQ(QV_stream_interactive(&probe), 1) << "the comparison is signed";
    opt_interactive = false;
    EXPECT_EQ(QV_stream_interactive(&probe), 0);
    fclose(f);
}

TEST(FileStreams, OperationSetsModesAndCounts) {
    init_atoms();
    if (!stream_list_head) init_streams();
    FILE* f = tmpfile();
    stream_record* out = make_file_stream("out.txt", STREAM_OUTPUT | STREAM_APPEND, f);
    EXPECT_STREQ(stream_mode(out), "append");
    EXPECT_STREQ(stream_file_name(out), "out.txt");
    EXPECT_EQ(fn_from_handle<int(void*)>(out->get)(out->handle), -1) << "output streams refuse get";
    stream_put_text(out, "ab\ncd");
    // Five characters were put, the newline included. The second line starts after "ab" and the
    // newline, at count 3, and the line before it started at 0.
    EXPECT_EQ(out->char_count, 5);
    EXPECT_EQ(out->line_count, 1);
    EXPECT_EQ(out->line_start, 3);
    EXPECT_EQ(out->prev_line_start, 0);
    EXPECT_EQ(stream_flush(out), 0);

    // C requires a flush or a reposition between writing and reading the same FILE; this one also
    // takes the reader back to the first byte.
    rewind(f);
    stream_record* in = make_file_stream("out.txt", STREAM_INPUT, f);
    EXPECT_STREQ(stream_mode(in), "read");
    auto get = fn_from_handle<int(void*)>(in->get);
    std::string read;
    for (int c; (c = get(in->handle)) != -1;) read += char(c);
    EXPECT_EQ(read, "ab\ncd");
    // The end counts as reached because the loop's last get ran into it. Clearing the error resets
    // that although the position is still at the end, so at_eof tells what a read met and not
    // where the file stands.
    EXPECT_NE(fn_from_handle<int(void*)>(in->at_eof)(in->handle), 0);
    fn_from_handle<void(void*)>(in->clear_error)(in->handle);
    EXPECT_EQ(fn_from_handle<int(void*)>(in->at_eof)(in->handle), 0);
    EXPECT_EQ(fn_from_handle<int(int, void*)>(in->put)('x', in->handle), -1) << "input streams refuse put";

    // Both are linked at the end of the list, the newer one last.
    EXPECT_EQ(stream_list_head->prev, space_addr(in));
    EXPECT_EQ(in->prev, space_addr(out));
    EXPECT_EQ(fn_from_handle<int(void*)>(in->close)(in->handle), 0);
}

TEST(FileStreams, InteractiveStreamsShareTheHeadsCounts) {
    init_atoms();
    if (!stream_list_head) init_streams();
    FILE* f = tmpfile();
    stream_record* s = make_file_stream("", STREAM_OUTPUT, f);
    QV_mark_interactive(s);
    // The head's counts carry over from earlier tests, so only the differences can be checked: "x"
    // and a newline add two characters and one line.
    int32_t chars = stream_list_head->char_count, lines = stream_list_head->line_count;
    stream_put_text(s, "x\n");
    EXPECT_EQ(stream_list_head->char_count, chars + 2);
    EXPECT_EQ(stream_list_head->line_count, lines + 1);
    EXPECT_EQ(s->char_count, 0);
    fclose(f);
}

}  // namespace

// --- Keys and the terminal ----------------------------------------------------

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include "engine/char_io.h"
#include "engine/block_alloc.h"
#include "frontend/editor/terminal_keys.h"

namespace {

struct bytes_source {
    std::string bytes;
    size_t at = 0;
};

// The cast keeps bytes above 127 positive: 0xe0 must arrive as 224, since a negative value means
// the end. Once the bytes are used up, every further call gives -1.
int next_byte(void* context, int) {
    auto* b = static_cast<bytes_source*>(context);
    return b->at < b->bytes.size() ? static_cast<unsigned char>(b->bytes[b->at++]) : -1;
}

TEST(TerminalKeys, EscapeSequencesBecomeExtendedKeys) {
    struct Case {
        const char* bytes;
        std::vector<int> codes;  // first code and, for extended keys, the scan code
    } cases[] = {
        {"a", {'a'}},
        {"\x7f", {8}},
        {"\r", {13}},
        {"\x1b[A", {224, 72}},
        {"\x1b[B", {224, 80}},
        {"\x1bOC", {224, 77}},
        {"\x1b[D", {224, 75}},
        {"\x1b[1;5D", {224, 75}},
        {"\x1b[H", {224, 71}},
        {"\x1b[4~", {224, 79}},
        {"\x1b[2~", {224, 82}},
        {"\x1b[3~", {224, 83}},
        {"\x1bOP", {0, 59}},
        {"\x1b[21~", {0, 68}},
        {"\x1b", {27}},
        {"\x1bx", {27, 'x'}},          // Alt-x: the escape, then the key
        {"\x1b[99~z", {'z'}},          // an unknown sequence is skipped
        {"\xe0" "a", {224, 224, 'a'}},  // a typed prefix byte comes doubled
    };
    for (const Case& c : cases) {
        bytes_source b{c.bytes};
        key_source src = {next_byte, &b, -1};
        std::vector<int> got;
        for (;;) {
            int second;
            // One call gives a whole key: "\x1b[A" returns 224 and sets second to 72. A negative
            // second means that the key has one code only, so "\x1bx" takes two calls.
            int k = decode_key(&src, &second);
            if (k < 0) break;
            got.push_back(k);
            if (second >= 0) got.push_back(second);
        }
        // The label skips the first byte, since a leading escape would act on the terminal that
        // shows the failure.
        EXPECT_EQ(got, c.codes) << c.bytes + 1;
    }
}

// A child on a pseudo-terminal of its own, its controlling terminal, so that
// Ctrl-C typed there is SIGINT to it.
struct pty_child {
    int master = -1;
    pid_t pid = -1;
    // Output read from the child but not yet matched by expect.
    std::string seen;

    template <class F>
    bool start(F body) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test program's own controlling
        // terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const char* name = ptsname(master);
        pid = fork();
        if (pid == 0) {
            // Only a session leader without a controlling terminal can take one, so setsid has to
            // come before TIOCSCTTY.
            setsid();
            int slave = open(name, O_RDWR);
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            body();
            // _exit does not flush stdio, so pending output is written first; it also skips the
            // exit handlers inherited from the test program.
            fflush(stdout);
            _exit(0);
        }
        return pid > 0;
    }
    // Reads until text has appeared (after what was already matched).
    bool expect(const std::string& text, int ms = 5000) {
        // Each round counts as 20 ms even when poll returns at once with data, so 5000 allows 250
        // rounds rather than a measured five seconds.
        for (int waited = 0; waited < ms; waited += 20) {
            size_t at = seen.find(text);
            if (at != std::string::npos) {
                // Matched text is removed, so expecting the same prompt again needs a second
                // prompt from the child.
                seen.erase(0, at + text.size());
                return true;
            }
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[256];
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0) return false;
                seen.append(buf, size_t(n));
            }
        }
        return false;
    }
    void send(const char* text) { (void)!write(master, text, strlen(text)); }
    int finish() {
        int status = 0;
        // Waits up to 250 times 20 ms for the child to end. If the loop has reaped it, the next
        // waitpid returns -1 and not 0, so nothing is killed and status stays as it was.
        for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(20000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(master);
        return status;
    }
};

int handler_runs = 0;

// Stands for the query interface: the Ctrl-C handler takes the request back.
int test_interrupt_handler() {
    handler_runs++;
    bip_reset_ctrlc_pending(nullptr);  // as the real handler takes the request back
    // Like the real handler, it talks through the streams and ends its line.
    message_printf("[handler]\n");
    return 0;
}

TEST_F(Console, TerminalReadsPromptAndSurviveCtrlCAndEndOfFile) {
    pty_child child;
    ASSERT_TRUE(child.start([] {
        line_editing_off = true;
        stream_record* in = make_file_stream("", STREAM_INPUT, stdin);
        stream_record* err = make_file_stream("", STREAM_OUTPUT, stderr);
        // The loop below flushes only stdout, so stderr must not hold text back.
        setvbuf(stderr, nullptr, _IONBF, 0);
        user_error = err;
        reset_prompt_atom();
        read_interrupt_hook = test_interrupt_handler;
        signal_install(SIGINT, on_sigint);
        definition* caller = static_cast<definition*>(block_alloc(sizeof(definition)));
        if (!(in->flags & STREAM_INTERACTIVE)) fputs("[not interactive]", stdout);
        // The child ends by itself after two ends of file, which matches the two Ctrl-D the parent
        // sends.
        for (int eofs = 0; eofs < 2;) {
            int c = stream_getc(in, 0, caller);
            if (c < 0) {
                fputs("[eof]", stdout);
                eofs++;
            } else if (c != '\n') {
                printf("<%c>", c);
            }
            fflush(stdout);
        }
    }));
    EXPECT_TRUE(child.expect("|: "));
    child.send("ab\n");
    EXPECT_TRUE(child.expect("<a><b>"));
    EXPECT_TRUE(child.expect("|: "));
    child.send("\x03");
    EXPECT_TRUE(child.expect("[handler]"));
    EXPECT_TRUE(child.expect("|: "));  // prompted again, the read goes on
    child.send("c\n");
    EXPECT_TRUE(child.expect("<c>"));
    // On an empty line the terminal driver turns Ctrl-D into a read of zero bytes.
    child.send("\x04");
    EXPECT_TRUE(child.expect("[eof]"));
    // The end of file at a terminal does not end later reads.
    child.send("d\n");
    EXPECT_TRUE(child.expect("<d>"));
    child.send("\x04");
    EXPECT_TRUE(child.expect("[eof]"));
    int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

bool echo_on(int fd) {
    struct termios t;
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

TEST_F(Console, RawModeOnlyWhileKeysAreReadAndRestoredOnCtrlC) {
    pty_child child;
    ASSERT_TRUE(child.start([] {
        signal_install(SIGINT, on_sigint);
        printf("[ready %d]", echo_on(0));
        fflush(stdout);
        // Three reads take two keys: Up comes as 224 and then 72 from separate calls, and "x" is
        // 120.
        for (int i = 0; i < 3; i++) {
            int k = terminal_read_key(0);
            printf("[key %d raw %d]", k, terminal_raw_active() && !echo_on(0));
            fflush(stdout);
        }
        int k = terminal_read_key(0);  // Ctrl-C during the wait
        printf("[ctrl-c %d restored %d]", k, !terminal_raw_active() && echo_on(0));
        fflush(stdout);
        terminal_read_key(0);  // a fatal signal during the wait
    }));
    EXPECT_TRUE(child.expect("[ready 1]"));
    child.send("\x1b[A");
    EXPECT_TRUE(child.expect("[key 224 raw 1]"));
    EXPECT_TRUE(child.expect("[key 72 raw 1]"));
    child.send("x");
    EXPECT_TRUE(child.expect("[key 120 raw 1]"));
    // The child prints nothing once it waits again, so a pause gives it time to get into the read.
    usleep(100000);
    child.send("\x03");
    EXPECT_TRUE(child.expect("[ctrl-c 3 restored 1]"));
    usleep(100000);
    kill(child.pid, SIGTERM);
    int status = child.finish();
    // The child must die of SIGTERM itself: a normal exit, or the SIGKILL that finish sends to a
    // child that hangs, would give another status.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
