// The console window on GTK 3 and a VTE terminal widget. GTK runs on the
// main thread; the program runs on a second one and meets the window only
// at the terminal end of the pseudo-terminal, at a wake-up pipe and at
// a few atomics, so neither thread ever waits for the other but for the
// message box, which the program thread waits for on purpose.
#include "frontend/window/console_library.h"
#include "frontend/editor/terminal_keys.h"

#include <gtk/gtk.h>
#include <vte/vte.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int COLUMNS = 80, ROWS = 25;
constexpr long SCROLLBACK_LINES = 10000;

// --- State shared by the two threads ----------------------------------------------

int terminal_fd = -1;                 // the program's end of the pseudo-terminal
int wake_pipe[2] = {-1, -1};          // the window pokes the program's waits
std::atomic<bool> window_closed{false};
std::atomic<bool> in_getch{false};    // the program waits for a key
std::atomic<bool> line_open{false};   // getch may be reading a line's keys
std::atomic<bool> line_editing{false};// ... and it has read one
std::atomic<unsigned> interrupts{0};  // interrupt keys seen so far
std::atomic<void (*)()> interrupt_hook{nullptr};
int transcript_fd = -1;

std::mutex title_lock;
std::string current_title;

GtkWidget* window = nullptr;         // set under title_lock: the program may name it first
pthread_t window_thread;
std::atomic<bool> window_running{false};

// The window's thread, stopped for good while the process exits. Plain
// pthread records: no destructor runs on them at exit.
pthread_mutex_t park_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t park_signal = PTHREAD_COND_INITIALIZER;
bool window_parked = false;

void poke_program() {
    char c = 0;
    (void)!write(wake_pipe[1], &c, 1);
}

void drain_wake_pipe() {
    char buf[64];
    while (read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool reading_keys() { return in_getch.load() || line_editing.load(); }

void request_interrupt() {
    interrupts.fetch_add(1);
    if (void (*hook)() = interrupt_hook.load()) hook();
    poke_program();
}

// --- The terminal end, on the program's thread ----------------------------------

enum terminal_mode { MODE_NONE, MODE_KEYS, MODE_LINES };
terminal_mode mode = MODE_NONE;

// Keys come one at a time without echo; lines are edited and echoed by the
// terminal. In both, Ctrl-C is a byte (the window turns it into an
// interrupt itself), output newlines become CR LF, and text is UTF-8.
void set_mode(terminal_mode wanted) {
    if (mode == wanted) return;
    struct termios t;
    if (tcgetattr(terminal_fd, &t) != 0) return;
    t.c_lflag &= ~tcflag_t(ISIG | IEXTEN);
    t.c_oflag |= OPOST | ONLCR;
    t.c_iflag |= IUTF8;
    t.c_iflag &= ~tcflag_t(IXON | INLCR | ISTRIP);
    if (wanted == MODE_KEYS) {
        t.c_lflag &= ~tcflag_t(ICANON | ECHO);
        t.c_iflag &= ~tcflag_t(ICRNL);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
        t.c_iflag |= ICRNL;
        t.c_cc[VERASE] = 127;
        t.c_cc[VEOF] = 4;
    }
    tcsetattr(terminal_fd, TCSANOW, &t);
    mode = wanted;
}

enum wait_result { WAIT_READY, WAIT_TIMEOUT, WAIT_CLOSED, WAIT_INTERRUPTED };

// Waits until the terminal end can be read (events POLLIN) or written
// (POLLOUT). An interrupt key that comes during the wait ends it when
// interruptible is set.
wait_result wait_terminal(short events, int timeout_ms, bool interruptible) {
    unsigned seen = interrupts.load();
    for (;;) {
        if (window_closed.load()) return WAIT_CLOSED;
        if (interruptible && interrupts.load() != seen) return WAIT_INTERRUPTED;
        struct pollfd p[2] = {{terminal_fd, events, 0}, {wake_pipe[0], POLLIN, 0}};
        int r = poll(p, 2, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return WAIT_CLOSED;
        if (r == 0) return WAIT_TIMEOUT;
        if (p[1].revents) {
            drain_wake_pipe();
            continue;
        }
        if (p[0].revents & (POLLERR | POLLNVAL)) return WAIT_CLOSED;
        return WAIT_READY;
    }
}

int key_byte(void*, int timeout_ms) {
    for (;;) {
        wait_result w = wait_terminal(POLLIN, timeout_ms, false);
        if (w == WAIT_TIMEOUT) return -1;
        if (w != WAIT_READY) return -1;
        unsigned char c;
        ssize_t n = read(terminal_fd, &c, 1);
        if (n == 1) return c;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return -1;
    }
}

key_source keys = {key_byte, nullptr, -1};
int pending_second = -1;

void write_transcript(const char* buffer, int count) {
    for (int done = 0; done < count;) {
        ssize_t n = write(transcript_fd, buffer + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += int(n);
    }
}

// --- The window, on the main thread ----------------------------------------------

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
    bool ctrl_c = (event->state & GDK_CONTROL_MASK) && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C);
    if (!ctrl_c || reading_keys()) return FALSE;
    request_interrupt();
    return TRUE;
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
    if (!window_closed.load()) {
        // A computation running now is stopped first; its next read then
        // finds the end of the input. A program that reads, or is just
        // done reading, takes the interrupt at the end of its input.
        window_closed.store(true);
        request_interrupt();
    }
    gtk_widget_hide(widget);
    return TRUE;
}

gboolean set_title_now(gpointer text) {
    gtk_window_set_title(GTK_WINDOW(window), static_cast<char*>(text));
    g_free(text);
    return G_SOURCE_REMOVE;
}

struct message_request {
    const char* title;
    const char* text;
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
};

gboolean show_message_now(gpointer data) {
    message_request* m = static_cast<message_request*>(data);
    GtkWidget* dialog = gtk_message_dialog_new(window && gtk_widget_get_visible(window) ? GTK_WINDOW(window) : nullptr,
                                               GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", m->text);
    gtk_window_set_title(GTK_WINDOW(dialog), m->title);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    std::lock_guard<std::mutex> g(m->lock);
    m->done = true;
    m->done_signal.notify_one();
    return G_SOURCE_REMOVE;
}

struct program_call {
    console_main_fn main_fn;
    int argc;
    char** argv;
    int result;
};

gboolean quit_now(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean park_now(gpointer) {
    pthread_mutex_lock(&park_lock);
    window_parked = true;
    pthread_cond_broadcast(&park_signal);
    pthread_mutex_unlock(&park_lock);
    for (;;) pause();
}

// The program ends the process with exit from its own thread, and exit
// then takes down the libraries (their exit handlers, their destructors)
// under a window that still draws and reads the terminal. The window's
// thread is stopped first, between two of its events, where it holds
// nothing.
void stop_window_at_exit() {
    if (!window_running.load() || pthread_equal(pthread_self(), window_thread)) return;
    g_idle_add_full(G_PRIORITY_HIGH, park_now, nullptr, nullptr);
    pthread_mutex_lock(&park_lock);
    while (!window_parked) pthread_cond_wait(&park_signal, &park_lock);
    pthread_mutex_unlock(&park_lock);
}

void* run_program(void* data) {
    program_call* call = static_cast<program_call*>(data);
    call->result = call->main_fn(call->argc, call->argv);
    g_idle_add(quit_now, nullptr);
    return nullptr;
}

// The program's thread gets the stack the main thread would have had.
size_t program_stack_size() {
    struct rlimit r;
    size_t size = size_t(8) << 20;
    if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur != RLIM_INFINITY && r.rlim_cur > size) size = r.rlim_cur;
    if (getrlimit(RLIMIT_STACK, &r) == 0 && r.rlim_cur == RLIM_INFINITY) size = size_t(64) << 20;
    return size;
}

bool open_terminal(int* master) {
    struct winsize size = {};
    size.ws_col = COLUMNS;
    size.ws_row = ROWS;
    if (openpty(master, &terminal_fd, nullptr, nullptr, &size) != 0) return false;
    fcntl(terminal_fd, F_SETFD, FD_CLOEXEC);
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal_fd, F_SETFL, fcntl(terminal_fd, F_GETFL) | O_NONBLOCK);
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    return true;
}

}  // namespace

int rlc_main(int argc, char** argv, console_main_fn main_fn, const char* const* icon) {
    if (!gtk_init_check(&argc, &argv)) {
        fprintf(stderr, "%s: cannot open the display\n", argc > 0 ? argv[0] : "tolvane");
        return 1;
    }
    int master = -1;
    if (!open_terminal(&master)) {
        fprintf(stderr, "%s: cannot make a terminal: %s\n", argv[0], strerror(errno));
        return 1;
    }
    if (const char* path = getenv("TOLVANE_TRANSCRIPT"); path && *path)
        transcript_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    GtkWidget* terminal = vte_terminal_new();
    VteTerminal* vte = VTE_TERMINAL(terminal);
    vte_terminal_set_size(vte, COLUMNS, ROWS);
    vte_terminal_set_scrollback_lines(vte, SCROLLBACK_LINES);
    GError* error = nullptr;
    VtePty* pty = vte_pty_new_foreign_sync(master, nullptr, &error);
    if (!pty) {
        fprintf(stderr, "%s: cannot attach the terminal: %s\n", argv[0], error ? error->message : "");
        return 1;
    }
    // The widget sets the terminal's modes as it takes it, so that is done
    // before the program sets them.
    vte_terminal_set_pty(vte, pty);
    g_object_unref(pty);
    g_signal_connect(terminal, "key-press-event", G_CALLBACK(on_key_press), nullptr);

    // The program starts before the window is made: it boots while the
    // window is built and shown, and what it writes waits in the terminal
    // until the widget reads it.
    static program_call call;
    call = {main_fn, argc, argv, 1};
    window_thread = pthread_self();
    window_running.store(true);
    atexit(stop_window_at_exit);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, program_stack_size());
    pthread_t program;
    if (pthread_create(&program, &attr, run_program, &call) != 0) {
        fprintf(stderr, "%s: cannot start: %s\n", argv[0], strerror(errno));
        return 1;
    }
    pthread_attr_destroy(&attr);

    {
        std::lock_guard<std::mutex> g(title_lock);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The title the program gave already, else the program's name
        // until it gives one.
        const char* slash = strrchr(argv[0], '/');
        gtk_window_set_title(GTK_WINDOW(window), current_title.empty() ? (slash ? slash + 1 : argv[0]) : current_title.c_str());
    }
    if (icon) {
        if (GdkPixbuf* image = gdk_pixbuf_new_from_xpm_data(const_cast<const char**>(icon))) {
            gtk_window_set_icon(GTK_WINDOW(window), image);
            g_object_unref(image);
        }
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    gtk_container_add(GTK_CONTAINER(window), terminal);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(terminal);
    gtk_main();
    window_running.store(false);
    pthread_join(program, nullptr);
    return call.result;
}

int rlc_read(char* buffer, int size) {
    set_mode(MODE_LINES);
    for (;;) {
        wait_result w = wait_terminal(POLLIN, -1, true);
        if (w == WAIT_CLOSED) return 0;
        if (w == WAIT_INTERRUPTED) return -1;
        ssize_t n = read(terminal_fd, buffer, size_t(size));
        if (n >= 0) return int(n);
        if (errno == EAGAIN || errno == EINTR) continue;
        return -1;
    }
}

int rlc_write(const char* buffer, int count) {
    if (count <= 0) return 0;
    if (transcript_fd >= 0) write_transcript(buffer, count);
    for (int done = 0; done < count;) {
        if (window_closed.load()) return count;
        ssize_t n = write(terminal_fd, buffer + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        if (wait_terminal(POLLOUT, -1, false) == WAIT_CLOSED) return count;
    }
    return count;
}

void rlc_title(const char* new_title, char* buffer, int size) {
    std::lock_guard<std::mutex> g(title_lock);
    if (new_title) {
        current_title = new_title;
        if (window) g_idle_add(set_title_now, g_strdup(new_title));
    }
    if (buffer && size > 0) {
        int n = int(current_title.size());
        if (n > size - 1) {
            n = size - 1;
            // No character is cut in two.
            while (n > 0 && (static_cast<unsigned char>(current_title[size_t(n)]) & 0xc0) == 0x80) n--;
        }
        memcpy(buffer, current_title.data(), size_t(n));
        buffer[n] = 0;
    }
}

int rlc_columns() {
    struct winsize size = {};
    return ioctl(terminal_fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void rlc_interrupt_hook(void (*hook)()) {
    interrupt_hook.store(hook);
    // A window closed before the program was ready for it.
    if (hook && window_closed.load()) hook();
}

void rlc_check_intr() {}

bool rlc_closed() { return window_closed.load(); }

int getch() {
    if (pending_second >= 0) {
        int k = pending_second;
        pending_second = -1;
        return k;
    }
    set_mode(MODE_KEYS);
    in_getch.store(true);
    if (line_open.load()) line_editing.store(true);
    int second;
    int k = decode_key(&keys, &second);
    in_getch.store(false);
    if (k < 0) return 26;
    pending_second = second;
    return k;
}

void rlc_keys_wanted(bool on) {
    line_open.store(on);
    if (!on) line_editing.store(false);
}

void rlc_message_box(const char* title, const char* text) {
    fputs(text, stderr);
    fflush(stderr);
    if (!window_running.load()) return;
    message_request m;
    m.title = title;
    m.text = text;
    g_idle_add(show_message_now, &m);
    std::unique_lock<std::mutex> g(m.lock);
    m.done_signal.wait(g, [&] { return m.done; });
}
