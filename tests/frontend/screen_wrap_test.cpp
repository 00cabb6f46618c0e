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
#include "frontend/editor/line_editor.h"
#include "frontend/editor/char_width.h"
#include "frontend/editor/line_history.h"
#include "frontend/editor/screen_wrap.h"

namespace {

// Each place of a row holds the bytes of what shows there: a character
// with its combining marks, "" for the right half of a wide character.
struct wrapping_screen {
    int columns = 10;
    bool utf8 = false;
    std::vector<std::vector<std::string>> rows{std::vector<std::string>(10, " ")};
    int row = 0, col = 0;
    bool at_margin = false;  // the last column written, the wrap not yet done
    std::string escape, pending;

    void down() {
        if (++row == int(rows.size())) rows.emplace_back(size_t(columns), " ");
    }
    std::string& at(int c) { return rows[size_t(row)][size_t(c)]; }
    // Writing over half of a wide character blanks the other half.
    void clear_wide(int c) {
        if (at(c).empty() && c > 0) at(c - 1) = " ";
        if (c + 1 < columns && at(c + 1).empty()) at(c + 1) = " ";
    }
    void show(const std::string& ch, int width) {
        if (width == 0) {
            int c = at_margin ? col : col - 1;
            if (c >= 0 && at(c).empty()) c--;
            if (c >= 0) at(c) += ch;
            return;
        }
        if (at_margin || (width == 2 && col == columns - 1)) {
            col = 0;
            at_margin = false;
            down();
        }
        clear_wide(col);
        at(col) = ch;
        if (width == 2) {
            clear_wide(col + 1);
            at(col + 1) = "";
        }
        col += width - 1;
        if (col == columns - 1) at_margin = true;
        else col++;
    }
    void put(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!pending.empty()) {
            pending += c;
            int whole = utf8_char_bytes(pending.data(), int(pending.size()));
            if (whole == int(pending.size())) {
                show(pending, utf8_char_columns(pending.data(), whole));
                pending.clear();
            }
            return;
        }
        if (utf8 && u >= 0xc2 && u <= 0xf4) {
            pending = std::string(1, c);
            return;
        }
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
            show(std::string(1, c), 1);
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

// The places of the prompt and the line as they are written afresh: a
// wide character that would start in a row's last column starts the next
// one. Gives the text of the rows (a blank in such a column) and the
// places where the cursor may stand for each byte of the line: before a
// wide character that begins a row, also in the column left blank.
std::string laid_out(const std::string& line, size_t cursor, std::vector<int>* cursor_places) {
    std::string text = PROMPT + line;
    std::string shown;
    int place = 0;
    size_t cursor_byte = PROMPT.size() + cursor;
    bool utf8 = screen->utf8;
    for (size_t i = 0; i <= text.size();) {
        int n = i < text.size() ? (utf8 ? utf8_char_bytes(text.data() + i, int(text.size() - i)) : 1) : 0;
        int width = n ? (utf8 ? utf8_char_columns(text.data() + i, n) : 1) : 0;
        bool padded = width == 2 && place % screen->columns == screen->columns - 1;
        if (i == cursor_byte) {
            cursor_places->push_back(place + (padded ? 1 : 0));
            if (padded) cursor_places->push_back(place);
        }
        if (!n) break;
        if (padded) {
            shown += ' ';
            place++;
        }
        shown.append(text, i, size_t(n));
        place += width;
        i += size_t(n);
    }
    return shown;
}

void check() {
    std::string shown;
    for (size_t r = size_t(line_row); r < screen->rows.size(); r++)
        for (const std::string& c : screen->rows[r]) shown += c;
    std::vector<int> places;
    std::string want = laid_out(line_editor_text(), size_t(line_editor_cursor()), &places);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    while (!want.empty() && want.back() == ' ') want.pop_back();
    int cursor = (screen->row - line_row) * screen->columns + screen->col;
    bool placed = false;
    for (int p : places) placed = placed || p == cursor;
    if (shown != want || !placed)
        faults.push_back("before key " + std::to_string(next_key) + ": \"" + shown + "\" at " +
                         std::to_string(cursor) + ", want \"" + want + "\" at " + std::to_string(places.at(0)));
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

struct wrap_case {
    const char* what;
    std::string keys, line;
};

// Types each case's keys on a fresh screen of the given width at a
// terminal of the locale named, the editor's echo going through the wrap.
void type_cases(const char* locale, bool utf8, int columns, const std::vector<wrap_case>& cases) {
    init_atoms();
    reset_prompt_atom();
    const terminal_interface* saved = terminal;
    terminal = &wrap_terminal;
    const char* h = getenv("HOME");
    std::string saved_home = h ? h : "";
    const char* lc = getenv("LC_ALL");
    std::string saved_lc = lc ? lc : "";
    setenv("HOME", "/nonexistent-home-for-the-test", 1);
    setenv("LC_ALL", locale, 1);
    cmdline_history_load();
    line_editor_reset();
    for (const wrap_case& c : cases) {
        wrapping_screen model;
        model.columns = columns;
        model.rows = {std::vector<std::string>(size_t(columns), " ")};
        model.utf8 = utf8;
        screen = &model;
        faults.clear();
        EXPECT_EQ(type_line(c.keys), c.line) << c.what;
        EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front();
    }
    terminal = saved;
    screen = nullptr;
    if (h) setenv("HOME", saved_home.c_str(), 1);
    else unsetenv("HOME");
    if (lc) setenv("LC_ALL", saved_lc.c_str(), 1);
    else unsetenv("LC_ALL");
}

std::string times(int n, const std::string& key) {
    std::string k;
    for (int i = 0; i < n; i++) k += key;
    return k;
}

TEST(ScreenWrap, EditingALineLongerThanTheRow) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz";  // over three rows of 10
    type_cases("C", false, 10, {
        {"typing across two margins", text + "\r", text},
        {"to the start and back over the margins", text + ctrl('a') + "<" + ctrl('e') + ">\r", "<" + text + ">"},
        {"inserting pushes the rest over the margin", text + ctrl('a') + "1234567\r", "1234567" + text},
        {"a history line in place of a shorter one", "x" + UP + "\r", "1234567" + text},
        {"left over a margin, then deleting", text + times(20, ctrl('b')) + ctrl('d') + "\b\r",
         "abcde" + text.substr(7)},
        {"right over a margin keeps the text", text + ctrl('a') + times(8, RIGHT) + "\r", text},
        {"a line that fills the row exactly", "abcdefg" + LEFT + "X\r", "abcdefXg"},
        {"erasing a wrapped line", text + ctrl('u') + "ok\r", "ok"},
    });
}

// At a UTF-8 terminal a wide character takes two columns and a combining
// mark none: the cursor moves over them by their columns, and a wide
// character that would start in a row's last column starts the next row.
TEST(ScreenWrap, WideCharactersAndCombiningMarks) {
    const std::string ZHONG = "\xe4\xb8\xad", WEN = "\xe6\x96\x87", ZI = "\xe5\xad\x97", FU = "\xe7\xac\xa6";
    const std::string SMILE = "\xf0\x9f\x98\x80", ACUTE = "\xcc\x81";
    // The prompt takes 3 columns of 10, so the fourth wide character would
    // start in the last column.
    const std::string wide = ZHONG + WEN + ZI + FU + SMILE;
    type_cases("C.UTF-8", true, 10, {
        {"typing over the margin", wide + "\r", wide},
        {"left over the margin and in front of a wide character",
         wide + LEFT + LEFT + "x\r", ZHONG + WEN + ZI + "x" + FU + SMILE},
        {"deleting moves a wide character off the last column",
         ZHONG + WEN + ZI + "ab" + FU + ctrl('a') + ctrl('d') + "\r", WEN + ZI + "ab" + FU},
        {"inserting at the start pushes the rest", wide + ctrl('a') + "1\r", "1" + wide},
        {"deleting before and under wide characters",
         wide + LEFT + "\b" + ctrl('a') + ctrl('d') + "\r", WEN + ZI + SMILE},
        {"to the start and the end", wide + ctrl('a') + "<" + ctrl('e') + ">\r", "<" + wide + ">"},
        {"a history line of wide characters in place of a shorter one", "x" + UP + "\r", "<" + wide + ">"},
        {"right over every character", wide + ctrl('a') + times(5, RIGHT) + "!\r", wide + "!"},
        {"a combining mark goes with its character",
         "e" + ACUTE + "a" + LEFT + LEFT + "x" + RIGHT + "\b" + "\r", "xa"},
        {"erasing a wrapped line", wide + wide + ctrl('u') + "ok\r", "ok"},
    });
}

}  // namespace
