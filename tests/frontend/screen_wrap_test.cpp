// The line editor's echo on a narrow terminal: keys go through the editor,
// its echo through the wrap rewriting, onto a model of a terminal that
// wraps as terminals do (a character in the last column leaves the cursor
// there until the next character moves it to the next row; a backspace
// stops at the left margin). At every key the rows from the line's first
// one must read the prompt and the line, with the cursor at its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/terminal.h"
#include "frontend/console/line_editor.h"
#include "frontend/console/line_history.h"
#include "frontend/console/screen_wrap.h"

namespace {

struct wrapping_screen {
    int columns = 10;
    std::vector<std::string> rows{std::string(10, ' ')};
    int row = 0, col = 0;
    bool at_margin = false;  // the last column written, the wrap not yet done
    std::string escape;

    void down() {
        if (++row == int(rows.size())) rows.emplace_back(size_t(columns), ' ');
    }
    void put(char c) {
        if (!escape.empty() || c == '\x1b') {
            escape += c;
            if (escape.size() > 2 && c >= 0x40 && c <= 0x7e) {
                if (c == 'A' && row > 0) row--;
                if (c == 'G') col = atoi(escape.c_str() + 2) - 1;
                at_margin = false;
                escape.clear();
            }
            return;
        }
        if (c == '\r') {
            col = 0;
            at_margin = false;
        } else if (c == '\n') {  // the terminal's output processing adds a return
            col = 0;
            at_margin = false;
            down();
        } else if (c == '\b') {
            if (!at_margin && col > 0) col--;
            at_margin = false;
        } else {
            if (at_margin) {
                col = 0;
                at_margin = false;
                down();
            }
            rows[size_t(row)][size_t(col)] = c;
            if (col == columns - 1) at_margin = true;
            else col++;
        }
    }
};

wrapping_screen* screen = nullptr;
screen_wrap wrap;
std::string keys;
size_t next_key = 0;
int line_row = 0;
std::vector<std::string> faults;
const std::string PROMPT = "|: ";

void emit(const char* bytes, int n) {
    for (int i = 0; i < n; i++) screen->put(bytes[i]);
}

void check() {
    std::string shown;
    for (size_t r = size_t(line_row); r < screen->rows.size(); r++) shown += screen->rows[r];
    std::string want = PROMPT + line_editor_text();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    while (!want.empty() && want.back() == ' ') want.pop_back();
    int at = int(PROMPT.size()) + line_editor_cursor();
    int cursor = (screen->row - line_row) * screen->columns + screen->col;
    if (shown != want || cursor != at)
        faults.push_back("before key " + std::to_string(next_key) + ": \"" + shown + "\" at " +
                         std::to_string(cursor) + ", want \"" + want + "\" at " + std::to_string(at));
}

int test_getch() {
    check();
    return next_key < keys.size() ? static_cast<unsigned char>(keys[next_key++]) : 26;
}
int test_putch(int c) {
    char b = char(c);
    screen_wrap_echo(&wrap, &b, 1, emit);
    return c;
}
void test_write(const char* b, int n) { screen_wrap_echo(&wrap, b, n, emit); }
void no_message(int, const char*, va_list) {}
int same_char(int c) { return c; }
void nothing() {}
stream_record* no_stream(int, int) { return nullptr; }
void no_title(const char*) {}
const char* title() { return ""; }

const terminal_interface wrap_terminal = {
    no_message, no_stream,  no_title,  title,   test_getch,
    test_putch, test_write, same_char, nothing, nothing,
};

std::string ctrl(char c) { return std::string(1, char(c & 31)); }
const std::string LEFT = "\xe0K", RIGHT = "\xe0M", UP = "\xe0H";

// Types one line of keys at a fresh line with the prompt already shown;
// gives what the editor handed out.
std::string type_line(const std::string& k) {
    keys = k;
    next_key = 0;
    line_row = screen->row;
    emit(PROMPT.data(), int(PROMPT.size()));
    screen_wrap_start(&wrap, screen->columns, int(PROMPT.size()));
    std::string got;
    for (int c; (c = cmdline_getc(nullptr)) != '\n' && c >= 0;) got += char(c);
    return got;
}

TEST(ScreenWrap, EditingALineLongerThanTheRow) {
    init_atoms();
    reset_prompt_atom();
    const terminal_interface* saved = terminal;
    terminal = &wrap_terminal;
    const char* h = getenv("HOME");
    std::string saved_home = h ? h : "";
    setenv("HOME", "/nonexistent-home-for-the-test", 1);
    cmdline_history_load();
    line_editor_reset();

    const std::string text = "abcdefghijklmnopqrstuvwxyz";  // over three rows of 10
    auto times = [](int n, const std::string& key) {
        std::string k;
        for (int i = 0; i < n; i++) k += key;
        return k;
    };
    struct Case {
        const char* what;
        std::string keys, line;
    } cases[] = {
        {"typing across two margins", text + "\r", text},
        {"to the start and back over the margins", text + ctrl('a') + "<" + ctrl('e') + ">\r", "<" + text + ">"},
        {"inserting pushes the rest over the margin", text + ctrl('a') + "1234567\r", "1234567" + text},
        {"a history line in place of a shorter one", "x" + UP + "\r", "1234567" + text},
        {"left over a margin, then deleting", text + times(20, ctrl('b')) + ctrl('d') + "\b\r",
         "abcde" + text.substr(7)},
        {"right over a margin keeps the text", text + ctrl('a') + times(8, RIGHT) + "\r", text},
        {"a line that fills the row exactly", "abcdefg" + LEFT + "X\r", "abcdefXg"},
        {"erasing a wrapped line", text + ctrl('u') + "ok\r", "ok"},
    };
    for (const Case& c : cases) {
        wrapping_screen model;
        screen = &model;
        faults.clear();
        EXPECT_EQ(type_line(c.keys), c.line) << c.what;
        EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front();
    }
    terminal = saved;
    screen = nullptr;
    if (h) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
