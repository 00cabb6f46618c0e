// The line editor driven by key scripts against a model of the screen, and
// its history files. The model is a terminal without line wrap: printable
// bytes overwrite at the cursor, '\b' moves left, '\n' starts a row. At
// every key the editor reads, the screen's last row must show the prompt
// and the line being edited, with the cursor at its place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/atoms.h"
#include "engine/char_io.h"
#include "engine/errors.h"
#include "engine/signals.h"
#include "engine/terminal.h"
#include "frontend/editor/line_editor.h"
#include "frontend/editor/line_history.h"
#include "support/run_program.h"

namespace {

// Keys as term_getch gives them: extended keys are 224 and a scan code.
const std::string UP = "\xe0H", DOWN = "\xe0P", LEFT = "\xe0K", RIGHT = "\xe0M";
// The second byte is the scan code as a character, for example 'R' for 82. F1 has the prefix 0
// instead of 224, so its length is given: built from the literal alone, the string would end at
// the NUL.
const std::string INSERT = "\xe0R", DEL = "\xe0S", HOME_KEY = "\xe0G", END_KEY = "\xe0O", PAGE_UP = "\xe0I",
                  F1 = std::string("\0;", 2);
// Keeps the low five bits, as a keyboard does for Ctrl: 'a' is 97 and gives 1, 'z' is 122 and
// gives 26.
std::string ctrl(char c) { return std::string(1, char(c & 31)); }
const std::string RET = "\r", BS = "\b";
const char* PROMPT = "|: ";

// A UTF-8 screen keeps a character's bytes in one column.
bool utf8_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// In byte mode a column is one byte of the row. In UTF-8 mode the row is split into characters for
// each byte put and joined again, so that col counts characters.
struct screen_model {
    std::vector<std::string> rows{""};
    size_t col = 0;
    bool utf8 = false;
    void put(unsigned char c) {
        if (c == '\b') {
            if (col > 0) col--;
        } else if (c == '\n') {
            rows.emplace_back();
            col = 0;
        } else if (utf8) {
            std::vector<std::string> cells;
            for (char b : rows.back())
                if (cells.empty() || !utf8_continuation(static_cast<unsigned char>(b))) cells.emplace_back(1, b);
                else cells.back() += b;
            if (utf8_continuation(c)) {
                // The first byte has already moved the cursor on, so a continuation byte belongs
                // to the cell on its left: 0xc3 goes to column 0, and 0xa9 then joins cells[0].
                if (col > 0 && col <= cells.size()) cells[col - 1] += char(c);
            } else {
                // A cursor beyond the end of the row gets blanks up to its column.
                if (cells.size() <= col) cells.resize(col + 1, " ");
                cells[col++] = std::string(1, char(c));
            }
            rows.back().clear();
            for (const std::string& cell : cells) rows.back() += cell;
        } else {
            std::string& r = rows.back();
            if (r.size() <= col) r.resize(col + 1, ' ');
            r[col++] = char(c);
        }
    }
    void put(const std::string& s) {
        for (char c : s) put(static_cast<unsigned char>(c));
    }
    // An erased character leaves a blank in the model, so blanks at the end are cut. Expected text
    // has to go through trimmed() for the same reason.
    std::string last_row() const {
        std::string r = rows.back();
        while (!r.empty() && r.back() == ' ') r.pop_back();
        return r;
    }
};

// The test's terminal: keys from the script (Ctrl-Z when it runs out),
// echo onto the screen model, messages kept.
struct script_terminal {
    std::string keys;
    size_t next = 0;
    screen_model screen;
    // Mismatches are collected here because they are found inside the editor's call for a key; the
    // test looks at them once the keys have run.
    std::vector<std::string> faults;
    std::string messages;
};
// The functions in terminal_interface get no context argument, so they reach the running test's
// terminal through this pointer.
script_terminal* active = nullptr;

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void check_screen() {
    script_terminal& t = *active;
    std::string want = trimmed(PROMPT + std::string(line_editor_text()));
    size_t want_col = strlen(PROMPT);
    // The editor's cursor is a byte index, and the screen counts columns. With "a" and a
    // three-byte character before the cursor, the index is 4 but the column is only 2 past the
    // prompt.
    for (int i = 0; i < line_editor_cursor(); i++)
        want_col += !(t.screen.utf8 && utf8_continuation(static_cast<unsigned char>(line_editor_text()[i])));
    if (t.screen.last_row() != want || t.screen.col != want_col)
        t.faults.push_back("before key " + std::to_string(t.next) + ": screen \"" + t.screen.last_row() +
                           "\" column " + std::to_string(t.screen.col) + ", line \"" + want + "\" column " +
                           std::to_string(want_col));
}

int script_getch() {
    script_terminal& t = *active;
    // Between the two codes of an extended key or after Ctrl-Q the line
    // is as the last key left it, too.
    check_screen();
    // A script that has run out gives Ctrl-Z on every further call, so an editor still waiting for
    // a key gives up its line and the test cannot hang.
    if (t.next >= t.keys.size()) return 26;
    return static_cast<unsigned char>(t.keys[t.next++]);
}
int script_putch(int c) {
    active->screen.put(static_cast<unsigned char>(c));
    return c;
}
void script_write(const char* b, int n) {
    for (int i = 0; i < n; i++) active->screen.put(static_cast<unsigned char>(b[i]));
}
void script_message(int, const char* format, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof text, format, ap);
    active->messages += text;
}
int same_char(int c) { return c; }
void nothing() {}
stream_record* no_stream(int, int) { return nullptr; }
void no_title(const char*) {}
const char* title() { return ""; }

// The entries are matched by position, so their order must follow the members of
// terminal_interface.
const terminal_interface script_interface = {
    script_message, no_stream,    no_title,  title,   script_getch,
    script_putch,   script_write, same_char, nothing, nothing,
};

// The text is written by its size and in binary mode, so a NUL inside it reaches the file.
// ASSERT_NE needs a function returning void, and its failure leaves only this function, not the
// test that called it.
void spit(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// Puts the script in place of the terminal and an empty temporary directory in place of HOME, so
// that no test touches the user's own history or settings. Both, and LC_ALL, are put back
// afterwards.
class LineEditor : public ::testing::Test {
protected:
    void SetUp() override {
        init_atoms();
        reset_prompt_atom();
        saved_terminal = terminal;
        terminal = &script_interface;
        active = &t;
        const char* h = getenv("HOME");
        had_home = h != nullptr;
        if (h) saved_home = h;
        // mkdtemp writes the chosen name into its argument, so this must be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/line_editor_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        saved_counter = interrupt_counter;
        interrupt_counter = 0;
        // A terminal of single-byte characters unless a test says otherwise.
        const char* lc = getenv("LC_ALL");
        had_lc_all = lc != nullptr;
        if (lc) saved_lc_all = lc;
        setenv("LC_ALL", "C", 1);
    }
    void TearDown() override {
        // A request left pending by one test would make the editor ignore Ctrl-C in the next.
        bip_reset_ctrlc_pending(nullptr);
        interrupt_counter = saved_counter;
        terminal = saved_terminal;
        active = nullptr;
        // A variable that was not set is removed again rather than set to an empty text, which is
        // why had_home is kept beside the saved value.
        if (had_home) setenv("HOME", saved_home.c_str(), 1);
        else unsetenv("HOME");
        if (had_lc_all) setenv("LC_ALL", saved_lc_all.c_str(), 1);
        else unsetenv("LC_ALL");
        // The directory is taken from the member, since a test may have pointed HOME elsewhere.
        std::string cleanup = "rm -rf '" + home + "'";
        (void)!system(cleanup.c_str());
    }

    std::string path(const char* name) const { return home + "/" + name; }
    void settings(const std::string& text) { spit(path(LINE_SETTINGS_FILE), text); }

    // Stands for a program start. The settings, the history file and the environment must be in
    // place before it; each call replaces the history in memory by what the file holds.
    void start() {
        cmdline_history_load();
        line_editor_reset();
    }

    // Runs the keys: every line handed out, "<eof>" for -1; the prompt is
    // written before each line as the stream's reader does.
    std::vector<std::string> type(const std::string& keys) {
        t.keys = keys;
        t.next = 0;
        std::vector<std::string> got;
        std::string current;
        bool at_line_start = true;
        // The editor takes all keys of a line before it hands out the first character. For "abc"
        // and Return, the first call uses up the four keys and returns 'a', so this loop ends
        // there and the one below collects "bc" and the newline.
        while (t.next < t.keys.size()) {
            // The prompt goes straight to the model, and it must be there before the editor reads
            // its first key, since every key read compares the whole row.
            if (at_line_start) t.screen.put(PROMPT);
            int c = cmdline_getc(nullptr);
            at_line_start = c < 0 || c == '\n';
            if (c < 0) {
                // As a program that reports the end of the input.
                t.screen.put('\n');
                got.push_back("<eof>");
                current.clear();
            } else if (c == '\n') {
                got.push_back(current);
                current.clear();
            } else {
                current += char(c);
            }
        }
        // What was already handed out of the last line, if anything.
        while (!at_line_start) {
            int c = cmdline_getc(nullptr);
            at_line_start = c == '\n';
            if (at_line_start) got.push_back(current);
            else current += char(c);
        }
        return got;
    }

    script_terminal t;
    const terminal_interface* saved_terminal = nullptr;
    std::string home, saved_home, saved_lc_all;
    bool had_home = false, had_lc_all = false;
    int32_t saved_counter = 0;
};

// The message after << is evaluated only when the check fails, so front() is not called on an
// empty vector.
#define EXPECT_SCREEN_FOLLOWED() EXPECT_TRUE(t.faults.empty()) << t.faults.front()

// Each row is one line typed into a fresh editor. In the Ctrl-K row three Lefts put the cursor
// after "abc", the key cuts "def", and X lands at the end: "abcX". Tab and Insert both put a blank
// at the cursor.
TEST_F(LineEditor, EditingKeys) {
    struct Case {
        const char* what;
        std::string keys, line;
    } cases[] = {
        {"typing", "abc" + RET, "abc"},
        {"newline also ends", "abc\n", "abc"},
        {"empty line", RET, ""},
        {"Ctrl-A", "abc" + ctrl('a') + "X" + RET, "Xabc"},
        {"Ctrl-E", "abc" + ctrl('a') + ctrl('e') + "X" + RET, "abcX"},
        {"Home and End", "abc" + HOME_KEY + "X" + END_KEY + "Y" + RET, "XabcY"},
        {"Left", "abc" + LEFT + LEFT + "X" + RET, "aXbc"},
        {"Ctrl-B", "abc" + ctrl('b') + "X" + RET, "abXc"},
        {"Left at the start", "ab" + ctrl('a') + LEFT + "X" + RET, "Xab"},
        {"Right and Ctrl-F", "abc" + ctrl('a') + RIGHT + ctrl('f') + "X" + RET, "abXc"},
        {"Right at the end", "ab" + RIGHT + "X" + RET, "abX"},
        {"Backspace", "abc" + LEFT + BS + RET, "ac"},
        {"Backspace at the start", "abc" + ctrl('a') + BS + RET, "abc"},
        {"Ctrl-D", "abc" + ctrl('a') + ctrl('d') + RET, "bc"},
        {"Delete", "abc" + LEFT + LEFT + DEL + RET, "ac"},
        {"Ctrl-D at the end", "abc" + ctrl('d') + RET, "abc"},
        {"Ctrl-K", "abcdef" + LEFT + LEFT + LEFT + ctrl('k') + "X" + RET, "abcX"},
        {"Ctrl-U", "abc" + LEFT + ctrl('u') + "x" + RET, "x"},
        {"Tab", "a\tb" + RET, "a b"},
        {"Insert", "ab" + LEFT + INSERT + RET, "a b"},
        {"Ctrl-Q a control key", "a" + ctrl('q') + ctrl('a') + "b" + RET, "a\x01" "b"},
        {"Ctrl-Q Return", "a" + ctrl('q') + RET + RET, "a\r"},
        {"Ctrl-Q a NUL inserts nothing", "a" + ctrl('q') + std::string(2, '\0') + "b" + RET, "ab"},
        {"Ctrl-Q an extended key inserts nothing", "a" + ctrl('q') + UP + "b" + RET, "ab"},
        {"Ctrl-Q a typed byte 224", "a" + ctrl('q') + "\xe0\xe0" + RET, "a\xe0"},
        {"typed byte 224", "\xe0\xe0" "b" + RET, "\xe0" "b"},
        {"characters above 127", "\xe9\xff" + RET, "\xe9\xff"},
        {"other control codes and keys ignored",
         "a" + ctrl('g') + "\x1b" + ctrl('t') + F1 + PAGE_UP + std::string(2, '\0') + "b" + RET, "ab"},
    };
    for (const Case& c : cases) {
        t = script_terminal{};
        active = &t;
        start();
        std::vector<std::string> got = type(c.keys);
        EXPECT_EQ(got, std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(t.faults.empty()) << c.what << ": " << t.faults.front();
        // The newline written for Return opens the second row, so a third one would mean that the
        // editor broke the line while it was edited.
        EXPECT_EQ(t.screen.rows.size(), 2u) << c.what << ": one row, ended by Return";
        EXPECT_EQ(trimmed(t.screen.rows[0]), trimmed(PROMPT + c.line)) << c.what;
    }
}

// At a UTF-8 terminal a character of several bytes is one column: the
// keys move over it, delete it and echo it whole. The screen model keeps
// a character's bytes in one column, and the cursor's column counts
// characters.
TEST_F(LineEditor, Utf8CharactersAreEditedWhole) {
    // These take two, three and four bytes, so every length of a multi-byte character is covered.
    const std::string E_ACUTE = "\xc3\xa9", EURO = "\xe2\x82\xac", CLEF = "\xf0\x9d\x84\x9e";
    // U+0800 starts with the byte 224, which the terminal gives twice.
    const std::string U800 = "\xe0\xa0\x80", U800_TYPED = "\xe0\xe0\xa0\x80";
    // The line's limit counts bytes. With one byte left, the three-byte and the two-byte character
    // are refused whole and "y" still fits. In the row cut short by a key, Left drops the waiting
    // 0xe2, so the two bytes that follow make no character and "c" goes in before "a".
    struct Case {
        const char* what;
        std::string keys, line;
    } cases[] = {
        {"typing", "a" + E_ACUTE + EURO + "b" + RET, "a" + E_ACUTE + EURO + "b"},
        {"Left", "a" + EURO + LEFT + "x" + RET, "ax" + EURO},
        {"Left over four bytes", CLEF + LEFT + "x" + RET, "x" + CLEF},
        {"Left over a typed 224", U800_TYPED + LEFT + "x" + RET, "x" + U800},
        {"Right", E_ACUTE + EURO + ctrl('a') + RIGHT + "x" + RET, E_ACUTE + "x" + EURO},
        {"Ctrl-A and Ctrl-E", E_ACUTE + EURO + ctrl('a') + "x" + ctrl('e') + "y" + RET, "x" + E_ACUTE + EURO + "y"},
        {"Backspace", "a" + EURO + BS + RET, "a"},
        {"Backspace in the middle", "a" + EURO + "b" + LEFT + BS + RET, "ab"},
        {"Delete", EURO + "b" + ctrl('a') + DEL + RET, "b"},
        {"Ctrl-K", "a" + E_ACUTE + EURO + LEFT + LEFT + ctrl('k') + RET, "a"},
        {"Ctrl-U", E_ACUTE + EURO + LEFT + ctrl('u') + "x" + RET, "x"},
        {"bytes that make no character are dropped", "a\xff\xa9" "b" + RET, "ab"},
        {"a character cut short is dropped", "\xe2\x82" "c" + RET, "c"},
        {"a character cut short by a key", "a\xe2" + LEFT + "\x82\xac" "c" + RET, "ca"},
        {"a full line refuses the whole character",
         std::string(LINE_MAX_CHARS - 1, 'x') + EURO + E_ACUTE + "y" + RET, std::string(LINE_MAX_CHARS - 1, 'x') + "y"},
    };
    // Set before start(), so that the editor is reset under the UTF-8 locale.
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const Case& c : cases) {
        t = script_terminal{};
        t.screen.utf8 = true;
        active = &t;
        start();
        std::vector<std::string> got = type(c.keys);
        EXPECT_EQ(got, std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(t.faults.empty()) << c.what << ": " << t.faults.front();
        EXPECT_EQ(trimmed(t.screen.rows[0]), trimmed(PROMPT + c.line)) << c.what;
    }

    // A history line comes back whole, and is erased by its columns.
    t = script_terminal{};
    t.screen.utf8 = true;
    active = &t;
    start();
    // Ctrl-P replaces "ab" with the first line, Left steps over its three-byte character at the
    // end, and x goes in between the two characters.
    EXPECT_EQ(type(E_ACUTE + EURO + RET + "ab" + ctrl('p') + LEFT + "x" + RET),
              (std::vector<std::string>{E_ACUTE + EURO, E_ACUTE + "x" + EURO}));
    EXPECT_SCREEN_FOLLOWED();

    // Where the locale is not UTF-8 every byte is a character.
    setenv("LC_ALL", "C", 1);
    t = script_terminal{};
    active = &t;
    start();
    // Backspace takes one byte here, so two of the character's three stay.
    EXPECT_EQ(type(EURO + BS + RET), std::vector<std::string>{"\xe2\x82"});
    EXPECT_SCREEN_FOLLOWED();
}

TEST_F(LineEditor, CtrlZAndCtrlCGiveUpTheLine) {
    start();
    // Ctrl-Z drops "abc" and gives -1 in its place; "d" then belongs to a new line. It is no
    // interrupt, unlike Ctrl-C below.
    EXPECT_EQ(type("abc" + LEFT + ctrl('z') + "d" + RET), (std::vector<std::string>{"<eof>", "d"}));
    EXPECT_SCREEN_FOLLOWED();
    EXPECT_EQ(trimmed(t.screen.rows[0]), trimmed(PROMPT)) << "the given-up line is erased";
    EXPECT_FALSE(interrupt_pending());

    // Ctrl-D ends the input on an empty line only: emptied by Backspace
    // counts, a line with text (the cursor at its start) deletes instead.
    EXPECT_EQ(type(ctrl('d') + "a" + BS + ctrl('d') + "xy" + ctrl('a') + ctrl('d') + RET),
              (std::vector<std::string>{"<eof>", "<eof>", "y"}));
    EXPECT_SCREEN_FOLLOWED();
    EXPECT_FALSE(interrupt_pending());

    EXPECT_EQ(type("ab" + ctrl('c')), std::vector<std::string>{"<eof>"});
    EXPECT_TRUE(interrupt_pending()) << "Ctrl-C requests an interrupt";
    EXPECT_EQ(interrupt_counter, 1);

    // Typed while the request is still pending, Ctrl-C is ignored.
    EXPECT_EQ(type("ab" + ctrl('c') + "c" + RET), std::vector<std::string>{"abc"});
    EXPECT_EQ(interrupt_counter, 1);
    EXPECT_SCREEN_FOLLOWED();
    std::string keys = "xyz" + ctrl('c');
    EXPECT_EQ(type(keys + "q" + RET), std::vector<std::string>{"xyzq"});
    // Until the request is taken back, Ctrl-C does nothing and typing goes on. Afterwards the same
    // keys give up the line again.
    bip_reset_ctrlc_pending(nullptr);
    EXPECT_EQ(type(keys), std::vector<std::string>{"<eof>"}) << "a new request once it was taken";
    EXPECT_TRUE(interrupt_pending());
}

TEST_F(LineEditor, WhatEntersTheHistory) {
    start();
    // Of the seven lines three are kept: both "ab" are too short, the second "abc" and the second
    // "xyz" repeat the line before, and "abcd" is new because the last line entered is "xyz".
    type("ab" + RET + "abc" + RET + "abc" + RET + "ab" + RET + "xyz" + RET + "xyz" + RET + "abcd" + RET + "" +
         ctrl('z'));
    cmdline_history_save();
    // Two characters are too few; a repeat, or the beginning of the last
    // line entered, is not entered again.
    EXPECT_EQ(read_whole_file(path(LINE_HISTORY_FILE)), "abc\nxyz\nabcd\n");
}

// The history is a ring in which the line being typed lies between the newest and the oldest
// entry. Four Ups therefore give three, two, one and three again, and Down from the typed line
// gives "one". Ctrl-R and Ctrl-S stop only at entries that begin with the character typed: from
// "t", Ctrl-R finds "three" and then "two".
TEST_F(LineEditor, BrowsingTheHistory) {
    struct Case {
        const char* what;
        std::string keys, line;
    } cases[] = {
        {"Up", UP, "three"},
        {"Ctrl-P", ctrl('p') + ctrl('p'), "two"},
        {"Up, Up, Down shows the first Up's line", UP + UP + DOWN, "three"},
        {"Ctrl-N after Ctrl-P", ctrl('p') + ctrl('p') + ctrl('p') + ctrl('n'), "two"},
        {"Down from the line goes to the oldest", DOWN, "one"},
        {"Up past the oldest wraps", UP + UP + UP + UP, "three"},
        {"the line is replaced", "zzz" + UP, "three"},
        {"editing the chosen line", UP + BS + "ee!" + ctrl('a') + "x", "xthreee!"},
        {"Ctrl-R by the first character", "t" + ctrl('r'), "three"},
        {"Ctrl-R again", "t" + ctrl('r') + ctrl('r'), "two"},
        {"Ctrl-S forward", "o" + ctrl('s'), "one"},
        {"Ctrl-R with no match keeps the line", "q" + ctrl('r'), "q"},
    };
    for (const Case& c : cases) {
        t = script_terminal{};
        active = &t;
        // Written again for each row, so that every row browses the same three lines.
        spit(path(LINE_HISTORY_FILE), "one\ntwo\nthree\n");
        start();
        EXPECT_EQ(type(c.keys + RET), std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(t.faults.empty()) << c.what << ": " << t.faults.front();
    }
}

TEST_F(LineEditor, TheRingKeepsTheNewestLines) {
    settings("lines 2\n");
    start();
    // The ring has one slot more than the lines it keeps.
    EXPECT_EQ(history.size, 3);
    // With room for two lines, "ccc" pushes out "aaa" and "ddd" pushes out "bbb".
    type("aaa" + RET + "bbb" + RET + "ccc" + RET + "ddd" + RET + ctrl('z'));
    cmdline_history_save();
    EXPECT_EQ(read_whole_file(path(LINE_HISTORY_FILE)), "ccc\nddd\n");
    // A line handed out is entered itself, so every browse starts afresh.
    struct Case {
        std::string keys, line;
    } cases[] = {{UP, "ddd"}, {UP + UP, "ccc"}, {UP + UP + UP, "ddd"}, {DOWN, "ccc"}, {DOWN + DOWN, "ddd"}};
    for (const Case& c : cases) {
        // Loads the two saved lines again, which drops the line that the case before entered.
        start();
        // An extended key is two bytes in the script, so half the size is the number of keys.
        EXPECT_EQ(type(c.keys + RET), std::vector<std::string>{c.line}) << c.keys.size() / 2 << " keys";
    }
    EXPECT_SCREEN_FOLLOWED();
}

// The single slot leaves no room for a finished line, so Up, Ctrl-P and Ctrl-R find nothing and
// the second line stays empty.
TEST_F(LineEditor, RingOfOneSlotKeepsNothing) {
    settings("lines 0\n");
    start();
    EXPECT_EQ(type("abc" + RET + UP + ctrl('p') + ctrl('r') + RET), (std::vector<std::string>{"abc", ""}));
    EXPECT_SCREEN_FOLLOWED();
    cmdline_history_save();
    EXPECT_EQ(read_whole_file(path(LINE_HISTORY_FILE)), "");
}

TEST_F(LineEditor, CtrlVListsTheHistoryOldestFirst) {
    spit(path(LINE_HISTORY_FILE), "one\ntwo\n");
    start();
    // The list goes below the line being edited, and then the prompt and the line are written
    // again with the cursor where it was, between "t" and "w", so that X goes in there.
    EXPECT_EQ(type("tw" + LEFT + ctrl('v') + "X" + RET), std::vector<std::string>{"tXw"});
    EXPECT_SCREEN_FOLLOWED();
    // Leaves out the last row, which Return has just opened.
    std::vector<std::string> rows(t.screen.rows.begin(), t.screen.rows.end() - 1);
    for (std::string& r : rows) r = trimmed(r);
    EXPECT_EQ(rows, (std::vector<std::string>{"|: tw", ">    one", ">    two", "|: tXw"}));
}

TEST_F(LineEditor, LongLinesStopAt511Characters) {
    start();
    std::string full(LINE_MAX_CHARS, 'x');
    EXPECT_EQ(type(std::string(600, 'x') + RET), std::vector<std::string>{full});
    EXPECT_SCREEN_FOLLOWED();
    // A full line takes nothing in its middle; the cursor goes to its end.
    std::string keys = std::string(LINE_MAX_CHARS, 'y') + ctrl('a') + "z" + INSERT;
    // More Rights than the line has characters, so the cursor surely reaches the end.
    for (int i = 0; i < 600; i++) keys += RIGHT;
    // Backspace frees one place at the end, and "w" takes it; the "z" and the Insert before were
    // refused.
    EXPECT_EQ(type(keys + BS + "w" + RET), std::vector<std::string>{std::string(LINE_MAX_CHARS - 1, 'y') + "w"});
    EXPECT_SCREEN_FOLLOWED();
    // The newest entry is the line of y's, so the second Ctrl-P reaches the line of x's typed
    // first.
    EXPECT_EQ(type(ctrl('p') + ctrl('p') + RET), std::vector<std::string>{full}) << "kept whole in the history";
}

TEST_F(LineEditor, HistoryFileAcrossSessions) {
    start();
    // The line that Ctrl-Z gives up is not entered, so it is missing from the file.
    type("first" + RET + "second" + RET + "unfinished" + ctrl('z'));
    cmdline_history_save();
    EXPECT_EQ(read_whole_file(path(LINE_HISTORY_FILE)), "first\nsecond\n");
    // A fresh screen and another start() stand for the next session, which knows only what the
    // file holds.
    t = script_terminal{};
    active = &t;
    start();
    EXPECT_EQ(type(UP + UP + RET), std::vector<std::string>{"first"});
    EXPECT_SCREEN_FOLLOWED();
}

// Each file is loaded and saved again without any typing, so the saved text shows what the load
// kept. The rest of an overlong line is skipped up to its newline and does not become a line of
// its own. When the file has more lines than fit, the first ones stay, unlike with typed lines,
// where the newest do.
TEST_F(LineEditor, HistoryFileLinesAsRead) {
    struct Case {
        const char* what;
        std::string file, saved;
    } cases[] = {
        {"no final newline", "one\ntwo", "one\ntwo\n"},
        {"empty lines are passed over", "one\n\ntwo\n", "one\ntwo\n"},
        {"an overlong line keeps its first 511 characters", std::string(2000, 'x') + "\nend\n",
         std::string(LINE_MAX_CHARS, 'x') + "\nend\n"},
        {"more lines than the ring keeps the first ones", "a1\na2\na3\na4\na5\n", "a1\na2\na3\n"},
    };
    settings("lines 3\n");
    for (const Case& c : cases) {
        spit(path(LINE_HISTORY_FILE), c.file);
        start();
        EXPECT_EQ(t.messages, "") << c.what;
        cmdline_history_save();
        EXPECT_EQ(read_whole_file(path(LINE_HISTORY_FILE)), c.saved) << c.what;
    }
}

// Whatever stands in the file's place, the start must come to an end and leave a history that is
// empty but works. A NUL rejects the whole file, so even the "one" before it cannot be browsed.
TEST_F(LineEditor, BadHistoryFilesGiveAFreshHistory) {
    struct Case {
        const char* what;
        void (*make)(const std::string& file);
        const char* message;  // a part of the warning, or "" for none
    } cases[] = {
        {"missing", [](const std::string&) {}, ""},
        {"a NUL byte", [](const std::string& f) { spit(f, std::string("one\ntw\0o\n", 9)); }, "is corrupt"},
        {"a directory", [](const std::string& f) { mkdir(f.c_str(), 0700); }, "Is a directory"},
        // Neither may block the start or never end.
        {"a pipe", [](const std::string& f) { mkfifo(f.c_str(), 0600); }, "Invalid argument"},
        {"an endless device", [](const std::string& f) { (void)!symlink("/dev/zero", f.c_str()); },
         "Invalid argument"},
    };
    for (const Case& c : cases) {
        // The case before may have left a directory, a pipe or a link here. rm removes a link
        // itself and not what it points to.
        std::string file = path(LINE_HISTORY_FILE);
        (void)!system(("rm -rf '" + file + "'").c_str());
        c.make(file);
        t = script_terminal{};
        active = &t;
        start();
        // Searching for an empty text always succeeds, so a case without a warning needs the
        // comparison below instead.
        if (*c.message) EXPECT_NE(t.messages.find(c.message), std::string::npos) << c.what << ": " << t.messages;
        else EXPECT_EQ(t.messages, "") << c.what;
        EXPECT_EQ(type(UP + RET), std::vector<std::string>{""}) << c.what << ": nothing to browse";
        EXPECT_EQ(type("new" + RET + UP + RET), (std::vector<std::string>{"new", "new"})) << c.what;
    }
    // Root may read a file whatever its mode, so the refusal can be seen only by other users.
    if (geteuid() != 0) {
        std::string file = path(LINE_HISTORY_FILE);
        (void)!system(("rm -rf '" + file + "'").c_str());
        spit(file, "one\n");
        chmod(file.c_str(), 0);
        t = script_terminal{};
        active = &t;
        start();
        EXPECT_NE(t.messages.find("Permission denied"), std::string::npos) << t.messages;
        EXPECT_EQ(type(UP + RET), std::vector<std::string>{""});
    }
}

TEST_F(LineEditor, SaveZeroNeitherReadsNorWrites) {
    settings("# comment\nsave 0\n");
    spit(path(LINE_HISTORY_FILE), "kept\n");
    start();
    // "kept" was not loaded, so Up leaves the line empty.
    EXPECT_EQ(type(UP + RET + "abc" + RET + ctrl('z')), (std::vector<std::string>{"", "abc", "<eof>"}));
    cmdline_history_save();
    EXPECT_EQ(read_whole_file(path(LINE_HISTORY_FILE)), "kept\n");
}

TEST_F(LineEditor, SettingsAndRingSize) {
    // The ring has lines + 1 slots, held between 1 and 101: -5 gives 1 and 1000 gives 101. A
    // number too large for an int is read as the largest one, so the limit must be applied before
    // one is added. Where a name appears more than once, the first line with a number counts, so
    // "lines x" is passed over and 7 wins over 9.
    struct Case {
        const char* file;
        int lines, ring;
    } cases[] = {
        {nullptr, 25, 26},
        {"lines 0\n", 0, 1},
        {"lines 3\n", 3, 4},
        {"lines -5\n", -5, 1},
        {"lines 100\n", 100, 101},
        {"lines 1000\n", 1000, 101},
        {"lines 99999999999999\n", 2147483647, 101},
        {"save 0\nlines x\nlinesy 4\nlines 7\nlines 9\n", 7, 8},
        {"  lines 4\n", 25, 26},  // the name starts the line
    };
    for (const Case& c : cases) {
        unlink(path(LINE_SETTINGS_FILE).c_str());
        if (c.file) settings(c.file);
        // The second argument is the value for a missing or unusable setting.
        EXPECT_EQ(cmdline_setting("lines", 25), c.lines) << (c.file ? c.file : "no file");
        cmdline_history_load();
        EXPECT_EQ(history.size, c.ring) << (c.file ? c.file : "no file");
    }
    // A settings "file" that is a pipe or an endless device gives the
    // defaults at once.
    unlink(path(LINE_SETTINGS_FILE).c_str());
    // A plain open for reading would block on a pipe that nobody writes to, and /dev/zero below
    // gives neither a newline nor an end.
    ASSERT_EQ(mkfifo(path(LINE_SETTINGS_FILE).c_str(), 0600), 0);
    EXPECT_EQ(cmdline_setting("lines", 25), 25);
    unlink(path(LINE_SETTINGS_FILE).c_str());
    ASSERT_EQ(symlink("/dev/zero", path(LINE_SETTINGS_FILE).c_str()), 0);
    EXPECT_EQ(cmdline_setting("lines", 25), 25);
}

// Backslashes in HOME become slashes. Without HOME, or with an empty one, the bare name is left,
// which is relative to the current directory.
TEST_F(LineEditor, FilesAreInTheHomeDirectory) {
    struct Case {
        const char* home;  // nullptr: HOME not set
        std::string path;
    } cases[] = {
        {"/h/u", "/h/u/f"},
        {"a\\b", "a/b/f"},
        {nullptr, "f"},
        {"", "f"},
    };
    for (const Case& c : cases) {
        if (c.home) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        // The path is allocated for the caller, who frees it.
        char* p = home_file_path("f");
        EXPECT_EQ(std::string(p), c.path) << (c.home ? c.home : "unset");
        free(p);
    }
    // A home directory far longer than any fixed buffer.
    std::string long_home = "/" + std::string(10000, 'd');
    setenv("HOME", long_home.c_str(), 1);
    char* p = home_file_path(LINE_HISTORY_FILE);
    EXPECT_EQ(std::string(p), long_home + "/" + LINE_HISTORY_FILE);
    free(p);
    start();
    // No file can be opened under a path this long, yet editing works as usual and saving simply
    // returns.
    EXPECT_EQ(type("abc" + RET), std::vector<std::string>{"abc"});
    cmdline_history_save();
}

}  // namespace
