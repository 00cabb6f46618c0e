// Raw mode and the key decoder of the console's line input.
#include "frontend/editor/terminal_keys.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ESCAPE_WAIT_MS = 50;
constexpr int SEQUENCE_WAIT_MS = 200;

int source_next(key_source* src, int timeout_ms) {
    if (src->pushed >= 0) {
        int c = src->pushed;
        src->pushed = -1;
        return c;
    }
    return src->next(src->context, timeout_ms);
}

// Extended keys: (prefix, scan code) by the final byte of a CSI or SS3
// sequence, then by the number of a "~" sequence.
bool letter_key(int final, int* prefix, int* scan) {
    switch (final) {
    case 'A': *prefix = 224; *scan = 72; return true;  // Up
    case 'B': *prefix = 224; *scan = 80; return true;  // Down
    case 'C': *prefix = 224; *scan = 77; return true;  // Right
    case 'D': *prefix = 224; *scan = 75; return true;  // Left
    case 'H': *prefix = 224; *scan = 71; return true;  // Home
    case 'F': *prefix = 224; *scan = 79; return true;  // End
    case 'P': case 'Q': case 'R': case 'S': *prefix = 0; *scan = 59 + (final - 'P'); return true;  // F1-F4
    default: return false;
    }
}

bool tilde_key(int n, int* prefix, int* scan) {
    *prefix = 224;
    switch (n) {
    case 1: case 7: *scan = 71; return true;
    case 2: *scan = 82; return true;
    case 3: *scan = 83; return true;
    case 4: case 8: *scan = 79; return true;
    case 5: *scan = 73; return true;
    case 6: *scan = 81; return true;
    case 23: *scan = 133; return true;
    case 24: *scan = 134; return true;
    default: break;
    }
    *prefix = 0;
    if (n >= 11 && n <= 15) *scan = 59 + (n - 11);
    else if (n >= 17 && n <= 21) *scan = 64 + (n - 17);
    else return false;
    return true;
}

}  // namespace

int decode_key(key_source* src, int* second) {
    *second = -1;
    for (;;) {
        int c = source_next(src, -1);
        if (c < 0) return c;
        if (c == 127) return 8;
        // A typed byte that is a prefix code would take the next key with
        // it: it comes doubled, as an extended key of its own.
        if (c == 0 || c == 224) {
            *second = c;
            return c;
        }
        if (c != 27) return c;
        int k = source_next(src, ESCAPE_WAIT_MS);
        if (k == -2) return -2;
        if (k < 0) return 27;
        if (k != '[' && k != 'O') {
            src->pushed = k;
            return 27;
        }
        // Parameters up to the final byte; modifiers are ignored.
        int first = -1, value = 0, final = -1;
        bool in_first = true;
        for (int guard = 0; guard < 32; guard++) {
            int b = source_next(src, SEQUENCE_WAIT_MS);
            if (b < 0) break;
            if (b >= '0' && b <= '9') {
                value = value * 10 + (b - '0');
                if (value > 1000) value = 1000;
            } else if (b == ';') {
                if (in_first) first = value;
                in_first = false;
                value = 0;
            } else if (b >= 0x40 && b <= 0x7e) {
                if (in_first) first = value;
                final = b;
                break;
            }
        }
        int prefix, scan;
        bool known = final == '~' ? tilde_key(first, &prefix, &scan) : letter_key(final, &prefix, &scan);
        if (known) {
            *second = scan;
            return prefix;
        }
    }
}

// --- Raw mode ------------------------------------------------------------------------

namespace {

struct termios saved_mode;
// The terminal whose settings are changed (raw, or quiet between lines),
// or -1 while it has its own.
volatile sig_atomic_t raw_fd = -1;
volatile sig_atomic_t raw_on = 0;
bool exit_hook_set = false;
int pending_second = -1;

const int fatal_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGABRT};
constexpr int FATAL_COUNT = sizeof fatal_signals / sizeof fatal_signals[0];
struct sigaction previous_actions[FATAL_COUNT];

void on_fatal_while_raw(int sig) {
    terminal_restore();
    for (int i = 0; i < FATAL_COUNT; i++) {
        if (fatal_signals[i] != sig) continue;
        struct sigaction old = previous_actions[i];
        if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && !(old.sa_flags & SA_SIGINFO)) {
            old.sa_handler(sig);
            return;
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void enter_raw(int fd) {
    if (raw_on) return;
    if (raw_fd >= 0) {
        if (raw_fd != fd) return;
    } else if (!isatty(fd) || tcgetattr(fd, &saved_mode) != 0) {
        return;
    }
    struct termios raw = saved_mode;
    // ISIG stays on so that Ctrl-C is still SIGINT; suspend and quit keys
    // reach the editor as keys.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (!exit_hook_set) {
        atexit(terminal_restore);
        exit_hook_set = true;
    }
    if (raw_fd < 0) {
        for (int i = 0; i < FATAL_COUNT; i++) {
            struct sigaction act = {};
            act.sa_handler = on_fatal_while_raw;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_NODEFER | SA_RESETHAND;
            sigaction(fatal_signals[i], &act, &previous_actions[i]);
        }
    }
    raw_fd = fd;
    raw_on = 1;
    tcsetattr(fd, TCSADRAIN, &raw);
}

int fd_next(void* context, int timeout_ms) {
    int fd = *static_cast<int*>(context);
    if (timeout_ms >= 0) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) return -2;
        if (r <= 0) return -1;
    }
    unsigned char c;
    ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) return -2;
    return -1;
}

}  // namespace

void terminal_restore() {
    int fd = raw_fd;
    if (fd < 0) return;
    raw_fd = -1;
    raw_on = 0;
    tcsetattr(fd, TCSADRAIN, &saved_mode);
    for (int i = 0; i < FATAL_COUNT; i++) sigaction(fatal_signals[i], &previous_actions[i], nullptr);
}

void terminal_leave_raw() {
    if (!raw_on) return;
    raw_on = 0;
    struct termios quiet = saved_mode;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(raw_fd, TCSADRAIN, &quiet);
}

bool terminal_raw_active() { return raw_on; }

int terminal_read_key(int fd) {
    if (pending_second >= 0) {
        int k = pending_second;
        pending_second = -1;
        return k;
    }
    enter_raw(fd);
    // Static, so that a byte the decoder gave back survives to the next key.
    static int source_fd;
    static key_source src = {fd_next, &source_fd, -1};
    if (source_fd != fd) src.pushed = -1;
    source_fd = fd;
    int second;
    int k = decode_key(&src, &second);
    if (k == -2) {
        terminal_restore();
        return 3;
    }
    if (k < 0) {
        terminal_restore();
        return 26;
    }
    pending_second = second;
    return k;
}
