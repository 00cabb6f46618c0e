// Locating the executable, the simple term printer, $version/1 and the
// engine reset.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/streams.h"
#include "engine/atoms.h"
#include "engine/boxes.h"
#include "engine/stack_areas.h"
#include "engine/block_alloc.h"
#include "engine/records.h"
#include "engine/startup.h"
#include "engine/print_term.h"
#include "engine/engine_data.h"
#include "engine/locate_executable.h"

namespace {

// Checks start-up behaviour: finding the executable, the plain term printer, the boot version test
// and the engine reset. Two fixtures borrow process or worker state, put a temporary directory or
// a small private heap in its place, and restore it in TearDown. Code that ends the process on
// failure, or replaces the stacks, runs in a child under EXPECT_EXIT, so the exit status and error
// text carry the result. An empty return from make_temp_dir means the directory could not be
// created.
std::string make_temp_dir() {
    std::string pattern = ::testing::TempDir() + "tolvane-startup-XXXXXX";
    const char* d = mkdtemp(pattern.data());
    return d ? d : "";
}

void make_executable(const std::string& path) {
    // The temporary stream closes at the end of this statement, so the content is written before
    // the mode changes.
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), 0755);
}

// PATH and the current-directory buffer are process state: put them back.
class LocateExecutable : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        const char* p = getenv("PATH");
        had_path = p != nullptr;
        if (p) old_path = p;
        memcpy(old_cwd, current_directory, sizeof old_cwd);
        // The tests set this buffer and leave the process's real directory alone, so '.' and
        // relative names must be resolved through it.
        snprintf(current_directory, sizeof current_directory, "%s", dir.c_str());
        make_executable(dir + "/prog");
        mkdir((dir + "/sub").c_str(), 0755);
        make_executable(dir + "/sub/prog");
        mkdir((dir + "/bin").c_str(), 0755);
        // Its mode carries the execute bits, so permission alone would not rule it out.
        mkdir((dir + "/bin/prog").c_str(), 0755);  // a directory of the name
        std::ofstream(dir + "/plain") << "text\n";
    }
    void TearDown() override {
        if (had_path) setenv("PATH", old_path.c_str(), 1);
        else unsetenv("PATH");
        memcpy(current_directory, old_cwd, sizeof old_cwd);
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    std::string locate(const char* name) {
        char buffer[4096] = {};
        // On failure locate_executable exits the process, so a name that should not be found has
        // to be tried in a child.
        locate_executable(name, buffer, "emulator not found.\n");
        return buffer;
    }
    std::string dir, old_path;
    bool had_path = false;
    char old_cwd[4096];
};

TEST_F(LocateExecutable, FindsByFullPathPathListAndDot) {
    struct Case {
        std::string path;  // PATH value
        std::string name;
        std::string expected;
    } cases[] = {
        {"", dir + "/prog", dir + "/prog"},
        {"/nonexistent:" + dir + "/bin:" + dir, "prog", dir + "/prog"},
        {"/nonexistent;" + dir, "prog", dir + "/prog"},
        {"/nonexistent::.", "prog", dir + "/prog"},
        {"/nonexistent", "sub/prog", dir + "/sub/prog"},
    };
    // A full path is taken without PATH. The second row passes over bin/prog, a directory, and
    // finds the next element's file; the third splits at ';'; the fourth ends in '.', which yields
    // current_directory; in the fifth, a name containing a slash is resolved against that
    // directory.
    for (const Case& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(locate(c.name.c_str()), c.expected) << "PATH=" << c.path << " name=" << c.name;
    }
}

TEST_F(LocateExecutable, BackslashesInPathElementsBecomeSlashes) {
    std::string with_backslashes = dir;
    for (char& ch : with_backslashes)
        if (ch == '/') ch = '\\';
    setenv("PATH", with_backslashes.c_str(), 1);
    EXPECT_EQ(locate("prog"), dir + "/prog");
}

TEST_F(LocateExecutable, MissingProgramReportsAndExitsWithOne) {
    setenv("PATH", ("/nonexistent:" + dir + "/bin").c_str(), 1);
    // The anchors pin the complete message: the requested name, a colon and the text passed in.
    // The checks after it cover a file without execute permission, a directory, and an unset PATH,
    // where getenv gives null.
    EXPECT_EXIT(locate("prog"), ::testing::ExitedWithCode(1), "^prog: emulator not found\\.\n$");
    EXPECT_EXIT(locate((dir + "/plain").c_str()), ::testing::ExitedWithCode(1), "emulator not found");
    EXPECT_EXIT(locate((dir + "/bin/prog").c_str()), ::testing::ExitedWithCode(1), "emulator not found");
    unsetenv("PATH");
    EXPECT_EXIT(locate("prog"), ::testing::ExitedWithCode(1), "emulator not found");
}

// Terms are built in a block that stands in for the global stack, and
// user_output is a stream over a temporary file.
class PrintTerm : public ::testing::Test {
protected:
    void SetUp() override {
        init_atoms();
        if (!stream_list_head) init_streams();
        w = engine_worker;
        saved_heap_start = w->heap_start;
        saved_heap_end = w->heap_end;
        saved_h = w->h;
        saved_heap_limit = w->heap_limit;
        // 4096 bytes hold 1024 cells, and push checks no limit, so a test's terms must stay small.
        heap = space_addr(block_alloc(HEAP_BYTES));
        w->heap_start = w->h = heap;
        w->heap_end = heap + HEAP_BYTES;
        w->heap_limit = w->heap_end - HEAP_MARGIN_BYTES;
        file = tmpfile();
        ASSERT_NE(file, nullptr);
        saved_output = user_output;
        user_output = make_file_stream("", STREAM_OUTPUT, file);
    }
    void TearDown() override {
        user_output = saved_output;
        fclose(file);
        block_free(space_ptr(heap), HEAP_BYTES);
        w->heap_start = saved_heap_start;
        w->heap_end = saved_heap_end;
        w->heap_limit = saved_heap_limit;
        w->h = saved_h;
    }
    std::string printed(term t, bool line = false) {
        // Emptied first, or the tail of a longer earlier text would be read again. The flush and
        // rewind below are needed too, because C requires a flush or a repositioning between
        // writing and reading the same FILE.
        rewind(file);
        if (ftruncate(fileno(file), 0) != 0) return "<truncate failed>";
        if (line) print_term_line(t);
        else print_term_simple(t);
        fflush(file);
        rewind(file);
        std::string out;
        for (int c; (c = getc(file)) != EOF;) out += char(c);
        return out;
    }
    term push(term word) {
        cell_at(w->h) = word;
        w->h += 4;
        return word;
    }
    term var() {
        eaddr a = w->h;
        push(global_ref(a));
        return global_ref(a);
    }
    term list(term head, term tail) {
        eaddr a = w->h;
        push(head);
        push(tail);
        return make_list(a);
    }
    term structure(const char* name, std::initializer_list<term> args) {
        eaddr a = w->h;
        push(functor_word(intern_atom(name), unsigned(args.size())));
        for (term t : args) push(t);
        return make_struct(a);
    }
    term box(std::initializer_list<uint32_t> digits) {
        eaddr a = w->h;
        // The header's low part is the distance to the closing header: one digit gives 0xb0000008,
        // two give 0xb000000c. Digits are stored lowest first.
        term header = 0xb0000000u | (4 + 4 * uint32_t(digits.size()));
        push(header);
        for (uint32_t d : digits) push(d);
        push(header);
        return make_struct(a);
    }
    term float_box(double v) {
        eaddr a = w->h;
        uint32_t words[2];
        memcpy(words, &v, sizeof v);
        push(FLOAT_HEADER);
        push(words[0]);
        push(words[1]);
        push(FLOAT_HEADER);
        return make_struct(a);
    }
    term atom(const char* text) { return intern_atom(text); }

    static constexpr uint32_t HEAP_BYTES = 4096;
    worker* w = nullptr;
    eaddr heap = 0, saved_heap_start = 0, saved_heap_end = 0, saved_heap_limit = 0, saved_h = 0;
    FILE* file = nullptr;
    stream_record* saved_output = nullptr;
};

TEST_F(PrintTerm, ListsAndStructuresWithoutBlanks) {
    term tail = var();
    // An unbound variable prints as its cell's number in the heap. The tail is the first cell
    // pushed, so the text here is [a,b|_0].
    unsigned tail_index = (ref_addr(tail) - heap) / 4;
    term partial = list(atom("a"), list(atom("b"), tail));
    EXPECT_EQ(printed(partial), "[a,b|_" + std::to_string(tail_index) + "]");

    term f = structure("f", {atom("x"), list(make_small(1), ATOM_NIL)});
    EXPECT_EQ(printed(f), "f(x,[1])");
    EXPECT_EQ(printed(f, true), "f(x,[1])\n");

    term improper = list(atom("a"), atom("b"));
    EXPECT_EQ(printed(improper), "[a|b]");
    // list([], []) prints as [[]], and putting it in another list adds one more pair of brackets.
    term nested = structure("g", {structure("h", {make_small(1)}), list(list(ATOM_NIL, ATOM_NIL), ATOM_NIL)});
    EXPECT_EQ(printed(nested), "g(h(1),[[[]]])");
}

TEST_F(PrintTerm, BoundVariablesAreFollowed) {
    term v = var();
    cell_at(ref_addr(v)) = atom("bound");
    EXPECT_EQ(printed(structure("f", {v})), "f(bound)");
}

TEST_F(PrintTerm, AtomsQuotedWhenTheyNeedIt) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abc", "abc"},
        {"[]", "[]"},
        {"Abc", "'Abc'"},
        {"hello world", "'hello world'"},
        {"it's", "'it\\'s'"},
        {"a\\b", "'a\\\\b'"},
        {"two\nlines", "'two\\nlines'"},
        {"", "''"},
    };
    // A leading capital, a blank or an empty text forces quotes, while [] goes without; inside
    // quotes, a quote, backslash or newline is written with a backslash.
    for (const Case& c : cases) EXPECT_EQ(printed(atom(c.text)), c.expected) << c.text;
    EXPECT_EQ(printed(structure("Foo bar", {make_small(1)})), "'Foo bar'(1)");
}

TEST_F(PrintTerm, Numbers) {
    EXPECT_EQ(printed(make_small(0)), "0");
    EXPECT_EQ(printed(make_small(-42)), "-42");
    EXPECT_EQ(printed(make_small(SMALL_MAX)), "33554431");
    // 100000000 exceeds SMALL_MAX, 2^25 - 1, so it needs a box. Digits count in powers of 2^32,
    // and the top bit of the last one gives the sign: {0, 256} is 256 * 2^32 = 2^40, and {0,
    // 0xffffff00} is -2^40.
    EXPECT_EQ(printed(box({100000000})), "100000000");
    EXPECT_EQ(printed(box({uint32_t(-100000000)})), "-100000000");
    EXPECT_EQ(printed(box({0, 256})), "1099511627776");
    EXPECT_EQ(printed(box({0, 0xffffff00u})), "-1099511627776");
    EXPECT_EQ(printed(box({0, 0, 1})), "18446744073709551616");
    EXPECT_EQ(printed(box({0x80000000u})), "-2147483648");

    struct Case {
        double value;
        const char* expected;
    } floats[] = {
        {1.0, "1.0"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {1e20, "1.0e+20"}, {1e15, "1.0e+15"},
        {123456789012345.0, "123456789012345.0"}, {1.5e-7, "1.5e-07"},
    };
    // The texts match %.15g with '.0' put after a mantissa without a point: 1e15 has exponent 15
    // and turns to e-notation, while 123456789012345.0 has exponent 14 and stays plain.
    for (const Case& c : floats) EXPECT_EQ(printed(float_box(c.value)), c.expected) << c.value;
}

TEST(Version, AcceptsOnlyTheBootVersion) {
    worker* w = engine_worker;
    term saved = w->x[0];
    w->x[0] = make_small(BOOT_VERSION);
    EXPECT_EQ(bip_version(w), 1);
    w->x[0] = make_small(3005);
    // A mismatch exits the process, hence the child; the parent goes on to restore the register.
    EXPECT_EXIT(bip_version(w), ::testing::ExitedWithCode(1),
                "^Wrong version number in boot file\\.  Found 3005, expected 3006\\.\n$");
    w->x[0] = saved;
}

int hook_calls = 0;
// Returns 41, then 42, so the results of reset_engine show both that the hook ran and how often.
int counting_hook() { return 40 + ++hook_calls; }

// reset_engine installs signal handlers and replaces the stacks' contents:
// it runs in a child, which reports through its exit status.
TEST(ResetEngine, BuildsTheBottomChoicepointAndCallsTheHookLast) {
    auto child = [] {
        init_engine_data();
        init_stacks();
        worker* w = engine_worker;
        EXPECT_EQ(QV_hook_after_reset(counting_hook), nullptr);
        int r = reset_engine();
        choicepoint* b = choice_ptr(w->b);
        int bad = 0;
        // The first condition that fails gives its number as exit status, which tells which part
        // of the state was wrong.
        if (w->b != w->choice_end - BOTTOM_CHOICE_BYTES) bad = 1;
        // The heap top saved in the bottom frame lies above the two term
        // references' cells, so backtracking keeps them.
        else if (b->h != w->heap_start + 8 || b->e != w->local_start || w->e != w->local_start) bad = 2;
        else if (b->local_top != w->local_start + 8) bad = 3;
        else if (b->tr != ((w->trail_start + 4) | 3) || cell_at(w->trail_start) != 0) bad = 4;
        else if (choice_regs(b)[0] != ATOM_NIL || choice_regs(b)[2] != ATOM_NIL) bad = 5;
        else if (w->undo_index != -6 || w->hb != b->h || w->hb_local != w->local_top) bad = 6;
        else if (w->ref_count != 2 || w->ref_capacity != 256) bad = 7;
        else if (!is_unbound_ref(space_ptr<term>(w->ref_array)[1])) bad = 8;
        else if (current_output != user_output || current_input != user_input) bad = 9;
        else if (w->debug_mode != atom_const(A_OFF) || w->fli_data->excp_flag != 1) bad = 10;
        else if (space_ptr<try_node>(b->alternative)->frame_size != int(BOTTOM_CHOICE_BYTES)) bad = 11;
        // _exit leaves without running exit handlers or static destructors inherited from the test
        // program.
        if (bad) _exit(bad);
        // A second reset (as after a fatal error) calls the hook again.
        int r2 = reset_engine();
        // Installing a hook returns the previous one, so clearing it here must give counting_hook
        // back.
        _exit(r == 41 && r2 == 42 && QV_hook_after_reset(nullptr) == counting_hook ? 0 : 20);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
