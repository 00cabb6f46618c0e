// The operating-system, clock, statistics and counter natives: the absolute
// form of file names in a directory of known contents, the library
// directory, run time against wall time, integers past the small range,
// and the counter areas.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/choice_builtins.h"
#include "builtins/counter_builtins.h"
#include "builtins/file_names.h"
#include "builtins/integer_result.h"
#include "builtins/os_builtins.h"
#include "builtins/statistics_builtins.h"
#include "builtins/time_builtins.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/block_alloc.h"
#include "engine/bytecode.h"
#include "engine/clause_index.h"
#include "engine/counter_areas.h"
#include "engine/startup.h"
#include "platform/settings.h"
#include "tests/support/engine_fixture.h"

namespace {

// A fresh directory (its real path) holding a file f, a directory sub and
// a link to sub; the engine's current directory is set to it.
class FileNames : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_atoms();
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : P_tmpdir) + "/tolvane-names-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        char* real = realpath(pattern.c_str(), nullptr);
        dir = real;
        free(real);
        touch(dir + "/f");
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/link").c_str()), 0);
        strcpy(saved_cwd, current_directory);
        snprintf(current_directory, sizeof current_directory, "%s", dir.c_str());
        const char* home = getenv("HOME");
        saved_home = home ? home : "";
    }
    void TearDown() override {
        strcpy(current_directory, saved_cwd);
        setenv("HOME", saved_home.c_str(), 1);
        unsetenv("TOLVANE_NAMES_DIR");
        unlink((dir + "/f").c_str());
        unlink((dir + "/link").c_str());
        rmdir((dir + "/sub").c_str());
        rmdir(dir.c_str());
        EngineFixture::TearDown();
    }
    static void touch(const std::string& path) {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    std::string expand(const std::string& name) {
        path_text out = {nullptr, 0, 0};
        expand_file_name(name.c_str(), &out);
        std::string s = out.s;
        path_free(&out);
        return s;
    }
    std::string text_of(term t) {
        t = deref(t);
        return is_atom(t) ? atom_text(t) : "<not an atom>";
    }
    std::string dir, saved_home;
    char saved_cwd[sizeof current_directory];
};

TEST_F(FileNames, AbsoluteForms) {
    setenv("HOME", dir.c_str(), 1);
    setenv("TOLVANE_NAMES_DIR", (dir + "/sub").c_str(), 1);
    struct Case {
        std::string name, expect;
    } cases[] = {
        {"f", dir + "/f"},
        {"", dir},
        {".", dir},
        {"missing", dir + "/missing"},
        {"sub/../f", dir + "/f"},
        {"missing/../f", dir + "/f"},
        {"a//b/./c/", dir + "/a/b/c"},
        {"link/x", dir + "/sub/x"},     // the existing part is made real
        {"link", dir + "/sub"},
        {"/..", "/"},
        {"/../../x", "/x"},
        {"~", dir},
        {"~/f", dir + "/f"},
        {"~bob/x", dir + "/~bob/x"},     // ~name is an ordinary component
        {"$TOLVANE_NAMES_DIR/y", dir + "/sub/y"},
        {"$TOLVANE_NAMES_UNSET/y", dir + "/$TOLVANE_NAMES_UNSET/y"},
        {"$/y", dir + "/$/y"},
        {"with space/it's \"here\"", dir + "/with space/it's \"here\""},
    };
    for (const Case& k : cases) EXPECT_EQ(expand(k.name), k.expect) << k.name;
}

// Names far beyond the system's path limit resolve as far as they exist and
// keep the rest; nothing is cut or overflows.
TEST_F(FileNames, LongNames) {
    std::string part(10000, 'a');
    EXPECT_EQ(expand(part), dir + "/" + part);
    EXPECT_EQ(expand("sub/" + part + "/../f"), dir + "/sub/f");
    std::string deep;
    for (int i = 0; i < 3000; i++) deep += "x/";
    EXPECT_EQ(expand(deep), dir + "/" + deep.substr(0, deep.size() - 1));
}

TEST_F(FileNames, FindFileExtensionAndDirectory) {
    touch(dir + "/g.pl");
    struct Case {
        const char* name;
        const char* ext;
        const char* exists;
        std::string abs, parent;
    } cases[] = {
        {"g", ".pl", "true", dir + "/g.pl", dir},
        {"f", ".pl", "true", dir + "/f", dir},
        {"none", ".pl", "fail", dir + "/none", dir},
        {"sub", "", "fail", dir + "/sub", dir},
        {"/", "", "fail", "/", "/"},
    };
    for (const Case& k : cases) {
        w->x[0] = atom(k.name);
        w->x[1] = atom(k.ext);
        w->x[2] = var();
        w->x[3] = var();
        w->x[4] = var();
        term exists = w->x[2], abs = w->x[3], parent = w->x[4];
        ASSERT_EQ(bip_find_file(w), 1) << k.name;
        EXPECT_EQ(text_of(exists), k.exists) << k.name;
        EXPECT_EQ(text_of(abs), k.abs) << k.name;
        EXPECT_EQ(text_of(parent), k.parent) << k.name;
    }
    unlink((dir + "/g.pl").c_str());
}

// A modification time past 32 bits comes back as its value, not wrapped.
TEST_F(FileNames, ModificationTimeIsNotWrapped) {
    const int64_t when = int64_t(1) << 33;
    timespec times[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/f").c_str(), times, 0), 0);
    w->x[0] = atom((dir + "/f").c_str());
    w->x[1] = var();
    ASSERT_EQ(bip_unix_modified(w), 1);
    int64_t got = 0;
    term t = deref(w->x[1]);
    ASSERT_TRUE(is_struct(t));
    ASSERT_TRUE(bignum_to_int64(compound_addr(t), &got));
    EXPECT_EQ(got, when);
    w->x[0] = atom((dir + "/sub").c_str());
    w->x[1] = var();
    EXPECT_EQ(bip_unix_modified(w), 0);  // a directory
}

TEST_F(FileNames, ChangeDirectoryRefreshesTheRecord) {
    char process_cwd[4096];
    ASSERT_NE(getcwd(process_cwd, sizeof process_cwd), nullptr);
    w->x[0] = var();
    w->x[1] = atom((dir + "/link").c_str());
    term old = w->x[0];
    ASSERT_EQ(bip_unix_cd(w), 1);
    EXPECT_EQ(std::string(current_directory), dir + "/sub");
    EXPECT_EQ(text_of(old), dir);
    w->x[0] = var();
    w->x[1] = atom((dir + "/missing").c_str());
    EXPECT_EQ(bip_unix_cd(w), 0);
    EXPECT_EQ(std::string(current_directory), dir + "/sub");
    ASSERT_EQ(chdir(process_cwd), 0);
}

TEST_F(FileNames, LibraryPath) {
    char saved_exe[sizeof executable_path];
    strcpy(saved_exe, executable_path);
    const char* qv = getenv("QV_PATH");
    std::string saved_qv = qv ? qv : "";
    unsetenv("QV_PATH");
    std::string settings = dir + "/settings";
    settings_use_file(settings.c_str());  // no such file: no settings
    auto library = [&] {
        w->x[0] = var();
        term p = w->x[0];
        return bip_library_path(w) ? text_of(p) : std::string("<fail>");
    };
    strcpy(executable_path, "/inst/bin/x");
    EXPECT_EQ(library(), "/inst/library");
    FILE* f = fopen(settings.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("QV_PATH=\\opt\\from-settings\n", f);
    fclose(f);
    settings_use_file(settings.c_str());
    EXPECT_EQ(library(), "/opt/from-settings/library");
    setenv("QV_PATH", "/opt/from-env/", 1);
    EXPECT_EQ(library(), "/opt/from-env/library");
    unlink(settings.c_str());
    settings_use_file(nullptr);
    if (qv) setenv("QV_PATH", saved_qv.c_str(), 1);
    else unsetenv("QV_PATH");
    strcpy(executable_path, saved_exe);
}

class Natives : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        init_atoms();
    }
    // [A, B] of a two-element result list.
    std::pair<int64_t, int64_t> pair_of(term list) {
        list = deref(list);
        term a = deref(list_head(list)), b = deref(list_head(deref(list_tail(list))));
        return {value_of(a), value_of(b)};
    }
    static int64_t value_of(term t) {
        t = deref(t);
        if (is_small(t)) return small_value(t);
        int64_t v = 0;
        EXPECT_TRUE(bignum_to_int64(compound_addr(t), &v));
        return v;
    }
    std::pair<int64_t, int64_t> clock(int (*bip)(worker*)) {
        w->x[0] = var();
        EXPECT_EQ(bip(w), 1);
        return pair_of(w->x[0]);
    }
};

// The run-time clock is the process's CPU time: a sleep moves wall time
// and leaves run time; a second report right after the first is near 0.
TEST_F(Natives, RunTimeLeavesOutWaiting) {
    clock(bip_runtime);
    clock(bip_walltime);
    usleep(300 * 1000);
    auto run = clock(bip_runtime);
    auto wall = clock(bip_walltime);
    EXPECT_LT(run.second, 100);
    EXPECT_GE(wall.second, 290);
    EXPECT_GE(wall.first, wall.second);
    EXPECT_LE(clock(bip_runtime).second, 5);
}

TEST_F(Natives, IntegersPastTheSmallRangeAreBoxed) {
    const int64_t values[] = {0, SMALL_MAX, SMALL_MAX + 1, SMALL_MIN - 1, INT32_MAX, int64_t(INT32_MAX) + 1,
                              int64_t(1) << 40, -(int64_t(1) << 40)};
    for (int64_t v : values) {
        term t = integer_result(v, 0);
        EXPECT_EQ(is_small(t), small_fits(v)) << v;
        EXPECT_EQ(value_of(t), v) << v;
    }
}

TEST_F(Natives, StatisticsTerm) {
    w->x[0] = var();
    ASSERT_EQ(bip_statistics(w), 1);
    term v = deref(w->x[0]);
    ASSERT_TRUE(is_struct(v));
    EXPECT_EQ(struct_functor(v), functor_word(atom_const(A_DOT), STATISTICS_ELEMENTS));
    EXPECT_EQ(struct_arg(v, 8), struct_arg(v, 10));
    EXPECT_EQ(value_of(struct_arg(v, 3)) + value_of(struct_arg(v, 4)), int64_t(w->heap_end - w->heap_start));
    EXPECT_EQ(value_of(struct_arg(v, 2)), int64_t(program_space));
}

// $undo/1 pushes an atom or a compound term; a number would be read back
// as a value entry by untrailing, so it is refused and nothing is pushed.
TEST_F(Natives, UndoTakesOnlyAtomsAndCompounds) {
    struct Case {
        term goal;
        int result;
    } cases[] = {
        {atom("done"), 1}, {s("f", {num(1)}), 1}, {list({num(1)}), 1},
        {num(7), 0},       {flt(1.5), 0},          {big({1, 2}), 0},  {var(), 0},
    };
    for (const Case& k : cases) {
        push_choicepoint();
        uint32_t before = trail_words();
        w->x[0] = k.goal;
        EXPECT_EQ(bip_undo(w), k.result);
        EXPECT_EQ(trail_words(), before + uint32_t(k.result));
        if (k.result) w->tr -= 4;  // drop the entry instead of running it
        pop_choicepoint();
    }
}

class Counters : public Natives {
protected:
    void SetUp() override {
        Natives::SetUp();
        object = make_code_object(8, 3);
        area = clause_ptr(object)->counters;
    }
    void TearDown() override {
        if (object) free_clause(object);
        Natives::TearDown();
    }
    // "counter(...)" or "<fail>".
    std::string values(term addr, int32_t n) {
        w->x[0] = addr;
        w->x[1] = num(n);
        w->x[2] = var();
        if (!bip_counter_values(w)) return "<fail>";
        term t = deref(w->x[2]);  // the heap may have moved: X2 is kept
        if (is_atom(t)) return atom_text(t);
        std::string s = std::string(atom_text(functor_name(struct_functor(t)))) + "(";
        for (unsigned i = 1; i <= functor_arity(struct_functor(t)); i++)
            s += (i > 1 ? "," : "") + std::to_string(value_of(struct_arg(t, i)));
        return s + ")";
    }
    eaddr object = 0, area = 0;
};

TEST_F(Counters, OnlyRegisteredAreasAndCounts) {
    term a = address_word(area);
    EXPECT_EQ(values(a, 3), "counter(0,0,0)");
    cell_at(area) += 2;
    cell_at(area + 8) = uint32_t(-1);
    struct Case {
        term addr;
        int32_t n;
        const char* expect;
    } cases[] = {
        {a, 3, "counter(2,0,-1)"},
        {a, 2, "counter(2,0)"},
        {a, 0, "counter"},
        {a, 4, "<fail>"},                       // beyond the area
        {a, 256, "<fail>"},
        {a, -1, "<fail>"},
        {address_word(area + 4), 2, "<fail>"},  // inside, not the area
        {address_word(object), 1, "<fail>"},
        {atom("x"), 1, "<fail>"},
    };
    for (const Case& k : cases) EXPECT_EQ(values(k.addr, k.n), k.expect) << k.n;
    w->x[0] = a;
    w->x[1] = num(2);
    EXPECT_EQ(bip_reset_counters(w), 1);
    EXPECT_EQ(values(a, 3), "counter(0,0,-1)");
    w->x[0] = address_word(area + 4);
    w->x[1] = num(1);
    EXPECT_EQ(bip_reset_counters(w), 0);
    // Once the object is freed its area is no longer known.
    free_clause(object);
    object = 0;
    EXPECT_EQ(values(a, 1), "<fail>");
    uint32_t words;
    EXPECT_FALSE(counter_area_words(area, &words));
}

}  // namespace
