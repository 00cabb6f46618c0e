// Start-up of the console program, run as a real process: options, the
// executable-name rule, the boot file, and every start-up message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

const std::string program = TOLVANEC_PATH;
const std::string empty_boot = std::string(FIXTURE_DIR) + "/empty.ql";

std::string usage(const std::string& argv0) {
    return "Usage: " + argv0 +
           " [-i] [-f] [-b bootfile] [-r restorefile] [-l prologfile] [-P[T] [num_workers]]"
           " [-F fixed-num-workers] [-a arg...]\n";
}

const std::string booted_without_boot =
    "booting, please wait...\nprolog:boot/0: boot predicate not found\n";

TEST(ConsoleStartup, OptionsMessagesAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-zz"}, usage(program)},
        {{"-B", empty_boot}, usage(program)},  // options are case-sensitive
        {{"-b", empty_boot, "-zz"}, usage(program)},
        {{"-b", empty_boot, "-P"}, usage(program)},
        {{"-r"}, ""},
        {{"-r", "saved.state"}, ""},
        {{"-b", empty_boot, "-r", "saved.state"}, ""},
        {{"-b", "/nonexistent/boot.ql"}, "/nonexistent/boot.ql: boot file not found\n"},
        {{"-b"}, usage(program)},
        {{"-l", "x.pl", "-b"}, usage(program)},
        {{"-b", FIXTURE_DIR}, std::string(FIXTURE_DIR) + ": boot file cannot be read\n"},
        {{"-b", empty_boot}, booted_without_boot},
        {{"", "-b", empty_boot, ""}, booted_without_boot},
        {{"-f", "-i", "-nocmd", "-b", empty_boot}, booted_without_boot},
        {{"-l", "-zz", "-b", empty_boot}, booted_without_boot},  // -l takes the next argument
        {{"-b", "-x"}, "-x: boot file not found\n"},
        {{"-b", empty_boot, "-a", "-zz", "more"}, booted_without_boot},  // -a ends the options
        {{"-b", empty_boot, "-a"}, booted_without_boot},
        {{"-b", "/nonexistent/boot.ql", "-b", empty_boot}, booted_without_boot},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : c.args) shown += " '" + a + "'";
        program_result r = run_program(argv);
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
}

// Nonsense stack sizes are refused with a warning; the engine still starts.
TEST(ConsoleStartup, UnusableStackSettingsAreReplaced) {
    program_result r = run_program({program, "-b", empty_boot},
                                   {"GLOBALSTKSIZE=abc", "LOCALSTKSIZE=0", "CHOICESTKSIZE=-7",
                                    "TRAILSTKSIZE=99999999999"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "booting, please wait...\n"
              "Warning: GLOBALSTKSIZE=abc is not a usable stack size; using 4095 words\n"
              "Warning: LOCALSTKSIZE=0 is not a usable stack size; using 4095 words\n"
              "Warning: CHOICESTKSIZE=-7 is not a usable stack size; using 4095 words\n"
              "Warning: TRAILSTKSIZE=99999999999 is too large a stack size; using 16777216 words\n"
              "prolog:boot/0: boot predicate not found\n");
}

#if !defined(__SANITIZE_ADDRESS__)
// The engine reserves 256 MiB of address space but touches only what its
// stacks and tables use.
TEST(ConsoleStartup, StartedEngineStaysSmall) {
    program_result r = run_program({program, "-b", empty_boot});
    EXPECT_EQ(r.status, 1);
    EXPECT_GT(r.max_rss_kb, 0);
    EXPECT_LT(r.max_rss_kb, 16 * 1024);
}
#endif

// Copies of the program under other names, in a directory of their own.
class ProgramNames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tolvane-names-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    std::string copy_as(const std::string& name) {
        std::string path = dir + "/" + name;
        EXPECT_EQ(symlink(program.c_str(), path.c_str()), 0) << path;
        return path;
    }
    std::string dir;
};

TEST_F(ProgramNames, AcceptedNamesIgnoreCase) {
    for (const char* name : {"tolvanec", "TOLVANEC", "tolvanec.EXE", "tolvane", "Tolvane.exe"}) {
        std::string path = copy_as(name);
        program_result r = run_program({path});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, dir + "/qv.ql: boot file not found\n") << name;
    }
    // "-b" without its file is a mistake, not the default boot file.
    program_result last_b = run_program({dir + "/tolvanec", "-l", "x.pl", "-b"});
    EXPECT_EQ(last_b.err, usage(dir + "/tolvanec"));
    std::ofstream(dir + "/qv.ql").close();
    program_result r = run_program({dir + "/TOLVANEC"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, booted_without_boot);
}

TEST_F(ProgramNames, OtherNamesNeedABootFile) {
    for (const char* name : {"prolog", "tolvanec2", "tolvanec.exe.bak", "xtolvane"}) {
        std::string path = copy_as(name);
        program_result r = run_program({path});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, usage(path)) << name;
        r = run_program({path, "-b", empty_boot});
        EXPECT_EQ(r.err, booted_without_boot) << name;
    }
}

// A bare program name is looked up in PATH, as the shell found it.
TEST_F(ProgramNames, BareNameIsSearchedInPath) {
    copy_as("tolvanec");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);  // execv of a bare name runs it from here
    program_result missing = run_program({"tolvanec"}, {"PATH=/nonexistent"});
    program_result unset = run_program({"tolvanec"}, {"PATH"});
    program_result found = run_program({"tolvanec"}, {"PATH=/nonexistent:" + dir});
    program_result dot = run_program({"tolvanec"}, {"PATH=/nonexistent:."});
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tolvanec: emulator not found.\n");
    EXPECT_EQ(unset.err, "tolvanec: emulator not found.\n");
    EXPECT_EQ(found.err, dir + "/qv.ql: boot file not found\n");
    EXPECT_EQ(dot.err, dir + "/qv.ql: boot file not found\n");
}

// Boot files written by the test: quick-load records, each a code byte
// with NUL-ended decimal and text operands.
class BootFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "tolvane-boot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
    static std::string rec(char code, std::initializer_list<std::string> operands) {
        std::string r(1, code);
        for (const std::string& o : operands) r += o + std::string(1, '\0');
        return r;
    }
    // The directive '$version'(N).
    static std::string version(int n) {
        return rec('A', {"0", "$version"}) + rec('B', {"1", "0", "1"}) + rec('I', {"2"}) + rec('J', {"1"}) +
               rec('C', {"3", std::to_string(n)}) + rec('J', {"3"}) + rec('L', {"2"});
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string dir;
};

TEST_F(BootFiles, VersionDirective) {
    program_result r = run_program({program, "-b", write("v3006.ql", version(3006))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, booted_without_boot);
    r = run_program({program, "-b", write("v3005.ql", version(3005))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "booting, please wait...\nWrong version number in boot file.  Found 3005, expected 3006.\n");
}

// A fatal error while the boot file loads comes before $enable_abort/0, so
// the process ends with status -1.
TEST_F(BootFiles, UnknownRecordCodeIsFatal) {
    program_result r = run_program({program, "-b", write("bad.ql", version(3006) + "Z")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "booting, please wait...\n{ERROR: Unknown quick load code}\n");
}


// A boot file whose load a damaged file cut short is not run: the warning,
// a message naming the file, status 1. A FIFO is refused, not waited on.
TEST_F(BootFiles, AnAbortedLoadEndsStartUp) {
    std::string whole = version(3006);
    std::string cut = write("cut.ql", whole.substr(0, whole.size() - 2));
    program_result r = run_program({program, "-b", cut});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "booting, please wait...\nWarning: quick load aborted.  Unexpected end of file.\n" + cut +
                         ": boot file not loaded\n");
    std::string other = write("other.ql", whole + rec('K', {"0", "8", "0", "2"}));
    r = run_program({program, "-b", other});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "booting, please wait...\nWarning: quick load aborted.  Wrong version number.\n" + other +
                         ": boot file not loaded\n");
    std::string fifo = dir + "/fifo.ql";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = run_program({program, "-b", fifo}, {}, "", 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fifo + ": boot file cannot be read\n");
}

// The quick-load inputs kept from fuzzing (each once crashed the engine)
// are refused with a message, as a boot file and when consulted.
TEST(QuickloadCorpus, KeptInputsAreRefusedWithoutACrash) {
    DIR* d = opendir(QLOAD_CORPUS_DIR);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> files;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(std::string(QLOAD_CORPUS_DIR) + "/" + e->d_name);
    closedir(d);
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        program_result r = run_program({program, "-b", f});
        EXPECT_GE(r.status, 0) << f;
        EXPECT_EQ(r.err.find("segmentation"), std::string::npos) << f << ": " << r.err;
        r = run_program({program}, {}, "consult('" + f + "').\nwrite(still_here), nl.\n");
        EXPECT_EQ(r.status, 0) << f << ": " << r.err;
        EXPECT_NE(r.out.find("still_here"), std::string::npos) << f << ": " << r.err;
        EXPECT_EQ(r.err.find("segmentation"), std::string::npos) << f << ": " << r.err;
    }
}

// An unknown character set is named in the warning by its first characters.
TEST(ConsoleStartup, ALongUnknownCtypeIsCutInTheWarning) {
    std::string value(70000, 'x');
    program_result r = run_program({program, "-b", empty_boot}, {"QV_CTYPE=" + value});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: unknown QV_CTYPE value " + value.substr(0, 40) + "..., using iso_8859_1\n" +
                         booted_without_boot);
}

}  // namespace
