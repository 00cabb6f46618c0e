// Faults a session must survive or report, run through the console program:
// a full atom table, bad clauses in a consulted file, output that cannot be
// written, and sources that are not plain files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

const std::string program = TOLVANEC_PATH;

// A directory of its own for a test's files, removed at the end.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = ::testing::TempDir() + "tolvane-faults-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        if (!path.empty()) (void)!system(("rm -rf '" + path + "'").c_str());
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
        return path + "/" + name;
    }
};

// A program that fills the atom table gets resource_error(atoms), which it
// catches; the top level goes on, reporting the error for the queries that
// need a new atom, and the session ends normally. The top level makes no
// atom of a query's text, so a query of atoms that exist reads and runs,
// and so does one after a syntax error.
TEST(Faults, AFullAtomTableIsACaughtResourceError) {
    program_result r = run_program(
        {program},
        {},
        "catch(forall(between(1, 300000, I), (number_codes(I, Cs), atom_codes(_, [0'a|Cs]))), E, true),\n"
        "  write(caught(E)), nl.\n"
        "X = brand_new_atom.\n"
        "atom_length(a12, N), write(length(N)), nl.\n"
        "write(a (b)).\n"
        "atom_codes(A, \"a99\"), write(f(A)), nl.\n",
        120);
    EXPECT_NE(r.out.find("caught(error(resource_error(atoms),"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("resource error: not enough atoms"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("length(3)"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find("syntax error"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("f(a99)"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

// The system's texts that a program's data varies (an error that names a
// file) take the reserve only up to the part kept for the engine's fixed
// names, and every one-character atom exists from the start: once they
// have run out, a query of atoms that exist still reads, runs and reports.
TEST(Faults, ErrorTextsCannotExhaustTheAtomReserve) {
    program_result r = run_program(
        {program},
        {},
        "catch(forall(between(1, 300000, I), (number_codes(I, Cs), atom_codes(_, [0'a|Cs]))), _, true).\n"
        "forall(between(1, 5000, I), (number_codes(I, Cs), atom_codes(F, [0'a|Cs]),\n"
        "  catch(load_foreign_resource(F), _, true))).\n"
        "write(f(6, '\\xe9\\')), nl.\n"
        "catch(load_foreign_resource(a7), error(E, _), (write(f(E)), nl)).\n",
        120);
    EXPECT_NE(r.out.find("f(6,"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("f(system_error("), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace

namespace {

// A consulted file whose clauses the reader refuses: each is reported with
// the file and its line, and every clause around it is loaded. A clause
// too wide for a compound term, a NUL in a quoted atom (raw and escaped),
// escapes that stand for no character, a NUL outside quotes, and a clause
// of more characters than the stream counts as small integers.
TEST(Faults, BadClausesAreReportedAndTheLoadGoesOn) {
    Scratch dir;
    std::string wide = "x(";
    for (int i = 0; i < 300; i++) wide += (i ? ",V" : "V") + std::to_string(i);
    wide += ").\n";
    std::string big = "y([";
    for (int i = 0; i < 18000000; i++) big += i ? ",1" : "1";
    big += "]).\n";
    std::string text = "a(1).\n" + wide + "b(2).\n" + "c('a\\0\\b').\n" + "d('\\z').\n" +
                       "e(0'\\777777777\\).\n" + std::string("f('a\0b').\n", 10) + "g(0'\\xffffffffff\\).\n" +
                       std::string("h(1)\0.\n", 7) + big + "z(3).\n";
    std::string file = dir.write("bad.pl", text);
    program_result r = run_program({program}, {},
                                   "consult('" + file + "').\n"
                                   "a(A), b(B), z(Z), write(loaded(A, B, Z)), nl.\n",
                                   120);
    EXPECT_NE(r.out.find("loaded(1,2,3)"), std::string::npos) << r.out << r.err;
    struct expected {
        int line;
        const char* message;
    } reports[] = {
        {2, "representation error: max_arity"},
        {4, "syntax error: NUL character in quoted atom"},
        {5, "syntax error: undefined escape sequence"},
        {6, "syntax error: character code out of range"},
        {7, "syntax error: NUL character in quoted atom"},
        {8, "syntax error: character code out of range"},
        {9, "syntax error: illegal character"},
        {10, "is too large to compile"},
    };
    for (const expected& e : reports) {
        // file:line: or file:line:column:
        std::string where = file + ":" + std::to_string(e.line) + ":";
        size_t at = r.err.find(where);
        ASSERT_NE(at, std::string::npos) << where << "\n" << r.err;
        EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find(e.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("segmentation"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}

// The reader and the text built-ins agree: no atom holds a NUL.
TEST(Faults, NoAtomHoldsANul) {
    program_result r = run_program({program}, {},
                                   "catch(atom_codes(_, [0'a, 0]), error(E, _), (write(E), nl)).\n"
                                   "catch(read(_), error(E, _), (write(E), nl)).\n"
                                   "x('a\\0\\b').\n"
                                   "X = \"a\\0\\b\", write(X), nl.\n");
    EXPECT_NE(r.out.find("representation_error(character_code)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("syntax_error(NUL character in quoted atom)"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("[97,0,98]"), std::string::npos) << r.out;
}

// A write that failed in a stream's buffer is raised by close/1, which
// closes the stream all the same; output that the standard output lost
// makes the exit status non-zero, however the session ends.
TEST(Faults, LostOutputIsAnError) {
    program_result r = run_program(
        {program}, {},
        "catch((open('/dev/full', write, S), write(S, hello), nl(S), close(S)), error(E, C), true),\n"
        "  write(E-C), nl.\n");
    EXPECT_NE(r.out.find("system_error(No space left on device)-context(close/1,1)"), std::string::npos)
        << r.out << r.err;
    for (const char* input : {"write(hello), nl.\n", "write(hello), nl, halt.\n", "write(hello), nl, halt(0).\n"}) {
        std::string cmd = "printf '%s' '" + std::string(input) + "' | '" + program + "' > /dev/full 2>/dev/null";
        int status = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << input;
        EXPECT_NE(WEXITSTATUS(status), 0) << input;
    }
}

// delete_file/1 of a directory is refused, not reported as missing.
TEST(Faults, DeleteFileOfADirectory) {
    Scratch dir;
    program_result r = run_program({program}, {},
                                   "catch(delete_file('" + dir.path + "'), error(E, _), (write(E), nl)).\n"
                                   "catch(delete_file('" + dir.path + "/none'), error(E, _), (write(E), nl)).\n");
    EXPECT_NE(r.out.find("permission_error(delete,file,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("existence_error(file,"), std::string::npos) << r.out;
}

// A FIFO is opened once to be consulted: its single writer's text loads,
// and a syntax error in it is reported with its line and column from the
// one read (a second open would wait for a writer that never comes).
TEST(Faults, ConsultingAFifoReadsItsWriter) {
    Scratch dir;
    std::string fifo = dir.path + "/source.pl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string writer = "(printf 'f(1).\\ng(a b).\\nf(2).\\n' > '" + fifo + "') &";
    ASSERT_EQ(system(writer.c_str()), 0);
    program_result r = run_program({program}, {}, "consult('" + fifo + "'), findall(X, f(X), L), write(L), nl.\n", 20);
    EXPECT_NE(r.out.find("[1,2]"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.err.find(fifo + ":2:5: syntax error"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
    // A writer left waiting would keep the test's shell: open it for it.
    if (r.out.find("[1,2]") == std::string::npos) (void)!system(("cat '" + fifo + "' > /dev/null &").c_str());
}

// Settings the engine cannot use are named in a warning, from the
// environment and from the settings file alike.
TEST(Faults, UnusableSettingsAreWarnedAbout) {
    Scratch dir;
    std::string settings = dir.write("settings", "QV_CTYPE=klingon\nATMTABSIZE=99999999999\n");
    struct Case {
        std::vector<std::string> env;
        std::vector<std::string> warnings;
    } cases[] = {
        {{"TOLVANE_SETTINGS_FILE=" + settings, "QV_CTYPE", "ATMTABSIZE"},
         {"Warning: unknown QV_CTYPE value klingon, using iso_8859_1\n",
          "Warning: ATMTABSIZE=99999999999 is not a usable atom table size; using 4096 entries\n"}},
        {{"ATMTABSIZE=-5"}, {"Warning: ATMTABSIZE=-5 is not a usable atom table size; using 256 entries\n"}},
        {{"ATMTABSIZE=lots"}, {"Warning: ATMTABSIZE=lots is not a usable atom table size; using 4096 entries\n"}},
        {{"ATMTABSIZE=8192", "QV_CTYPE=euc"}, {}},
    };
    for (const Case& c : cases) {
        program_result r = run_program({program}, c.env, "true.\n");
        for (const std::string& w : c.warnings) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
        if (c.warnings.empty()) EXPECT_EQ(r.err.find("Warning"), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
