// The top level through pipes: the boot file beside the program, queries
// on standard input (no prompts; the replies after an answer are echoed),
// a session compared with its expected transcript, the exit status, and
// the faults a session must survive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

const std::string program = TOLVANEC_PATH;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(FIXTURE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture folder's name where a session's input says FIXTURES.
std::string with_fixture_dir(std::string text) {
    const std::string mark = "FIXTURES";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), FIXTURE_DIR);
    return text;
}

// A directory of its own for a test's files, removed at the end.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char pattern[] = "/tmp/toplevel_test_XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~ScratchDir() {
        if (!path.empty()) (void)!system(("rm -rf '" + path + "'").c_str());
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name) << text;
        return path + "/" + name;
    }
};

// A consulted program, queries with several answers, errors, a long query
// that Ctrl-C (SIGINT, once the query has said it runs) stops and the
// menu's reply aborts, then halt. With -i the pipe counts as a terminal:
// the prompts go to standard error, Ctrl-C is taken, and nothing is echoed
// (a terminal would echo).
TEST(TopLevelPipes, SessionTranscript) {
    program_result r = run_program({program, "-i"}, {}, with_fixture_dir(fixture("session.in")), 60, "started\n");
    EXPECT_EQ(r.out, fixture("session.out"));
    EXPECT_EQ(r.err, fixture("session.err"));
    EXPECT_EQ(r.status, 0);
}

// Standard output and standard error in one pipe: an answer comes before
// the error of the next query, not when the output buffer happens to fill.
TEST(TopLevelPipes, AnswersComeBeforeTheNextError) {
    program_result r = run_program({"/bin/sh", "-c", "exec '" + program + "' 2>&1"}, {},
                                   "member(X, [a,b]).\n;\nno_such_predicate.\n", 60);
    size_t answer = r.out.find("X = b.");
    size_t error = r.out.find("{ERROR: existence error: unknown procedure user:no_such_predicate/0}");
    ASSERT_NE(answer, std::string::npos) << r.out;
    ASSERT_NE(error, std::string::npos) << r.out;
    EXPECT_LT(answer, error) << r.out;
}

// A query's text ends at its full stop: a hexadecimal or octal escape's
// closing backslash before a quote does not escape the quote, so the
// queries after it are read as they were typed.
TEST(TopLevelPipes, EscapesBeforeAQuoteKeepTheQueryWhole) {
    program_result r = run_program({program}, {},
                                   "X = 'a\\x41\\', write(X), nl.\n"
                                   "atom_codes(A, \"\\102\\\"), write(A), nl.\n"
                                   "write(next), nl.\n",
                                   60);
    EXPECT_NE(r.out.find("aA\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("B\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("next\n"), std::string::npos) << r.out << r.err;
}

// Awkward query texts, each followed by a query that must still be read
// on its own: a numeric escape (in range or not) right before the full
// stop, character literals of a quote, a backslash and a full stop,
// strings with escapes, two queries on one line, comments with quotes in
// them, a back quote, which is a symbol character, and a number in a
// radix, whose quote opens nothing (but does after three digits). Each
// answer or error comes, then the query after it runs; a quote open at
// the end of the input is an error, not a hang.
TEST(TopLevelPipes, AwkwardQueryTextsKeepTheQueriesAfterThem) {
    using namespace std::string_literals;  // "..."s keeps a NUL in the text
    const struct {
        std::string query;
        const char* out;  // in the answer, or
        const char* err;  // in the error
    } cases[] = {
        {"X = 0'\\777777777\\.", nullptr, "character code out of range"},
        {"X = 0'\\xffffffffff\\.", nullptr, "character code out of range"},
        {"X = 0'\\101\\.", "X = 65.", nullptr},
        {"X = 0'\\x41\\.", "X = 65.", nullptr},
        {"X = 0'\\z.", nullptr, "undefined escape sequence"},
        {"X = 0''.", "X = 39.", nullptr},
        {"X = 0'''.", "X = 39.", nullptr},
        {"X = 0'\\\\.", "X = 92.", nullptr},
        {"X = 0'. .", "X = 46.", nullptr},
        {"X = \"a\\\"b\\\\\\x41\\\", length(X, L).", "L = 5.", nullptr},
        {"X = 'don''t\\'', atom_length(X, L).", "L = 6.", nullptr},
        {"write(one), nl. write(two), nl.", "one\ntrue.\n\ntwo\n", nullptr},
        {"X = a. % it's \"a\" comment", "X = a.", nullptr},
        {"X = b. /* it's `b' */ write(after_comment), nl.", "X = b.\n\nafter_comment\n", nullptr},
        {"X = ` , atom_length(X, L).", "L = 1.", nullptr},
        {"X = 16'1F.", "X = 31.", nullptr},
        {"X = 123'a'.", nullptr, "operator expected"},
        {"X = 'a\0b'."s, nullptr, "NUL character in quoted atom"},
        {"X = a\0b."s, nullptr, "illegal character"},
        {"X = '\\\0'."s, nullptr, "illegal character"},
        {"X = \"a\0b\"."s, "X = [97,0,98].", nullptr},
        {"X = 0'\0."s, "X = 0.", nullptr},
        {"X = 1 /* \0 */, % \0\n Y = 2."s, "Y = 2.", nullptr},
    };
    std::string input;
    for (size_t i = 0; i < std::size(cases); i++)
        input += cases[i].query + "\nwrite(kept_" + std::to_string(i) + "), nl.\n";
    program_result r = run_program({program}, {}, input + "X = 'open at the end\n", 60);
    size_t out_at = 0, err_at = 0;
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].query);
        if (cases[i].out) {
            out_at = r.out.find(cases[i].out, out_at);
            ASSERT_NE(out_at, std::string::npos) << r.out;
        }
        if (cases[i].err) {
            err_at = r.err.find(cases[i].err, err_at);
            ASSERT_NE(err_at, std::string::npos) << r.err;
            err_at++;
        }
        out_at = r.out.find("kept_" + std::to_string(i) + "\n", out_at);
        ASSERT_NE(out_at, std::string::npos) << r.out << r.err;
    }
    EXPECT_NE(r.err.find("end of file in quoted atom", err_at), std::string::npos) << r.err;
}

// The stacks grow until the engine space is used up: the run is reported
// as a resource error and the top level answers the next query. Filling
// the space takes a while in a sanitizer build on a loaded machine.
TEST(TopLevelPipes, EndlessRecursionLeavesTheTopLevelRunning) {
    program_result r = run_program({program}, {}, "append(X, [a], X).\nX = still_here.\n", 500);
    EXPECT_NE(r.err.find("{ERROR: resource error: not enough memory}\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "X = still_here.\n\n");
    EXPECT_EQ(r.status, 0);
}

// Recursion that fills the local stack, and choicepoints that fill their
// stack, are resource errors: each query gets a one-line message and the
// top level answers the next one. The second recursion fails the same way,
// so the room that let the first one's error unwind was held back again.
TEST(TopLevelPipes, StackExhaustionLeavesTheTopLevelRunning) {
    program_result r = run_program(
        {program}, {}, with_fixture_dir("consult('FIXTURES/endless.pl').\nr(0).\nr(0).\nc(0).\nX = still_here.\n"),
        500);
    const std::string local = "{ERROR: resource error: out of local stack}\n";
    const std::string choice = "{ERROR: resource error: out of choicepoint stack}\n";
    EXPECT_EQ(r.err, "booting, please wait...\n" + local + local + choice);
    EXPECT_EQ(r.out, "true.\n\nX = still_here.\n\n");
    EXPECT_EQ(r.status, 0);
}

// Consulting a file again frees the code of its last load once the query
// is over: program space stays at what one load takes, where keeping the
// old code would add about half as much again with every load.
TEST(TopLevelPipes, ReconsultKeepsProgramSpaceAtItsBaseline) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::string source = ":- discontiguous(f/5).\n";
    for (int i = 0; i < 2000; i++) {
        std::string n = std::to_string(i);
        source += "g" + n + "(X, Y) :- X > " + n + ", Y is X * 2, g" + n + "(Y, _).\n";
        source += "f(" + n + ", [a, b|T], T, \"text\", 1.5).\n";
    }
    std::string file = dir.write("many.pl", source);
    std::string input = "statistics(program, [P, _]).\n";
    for (int load = 0; load < 8; load++)
        input += "consult('" + file + "').\nstatistics(program, [P, _]).\n";
    // Eight loads take minutes in a sanitizer build on a busy machine.
    program_result r = run_program({program}, {}, input, 800);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<long> sizes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("P = ", 0) == 0) sizes.push_back(std::stol(line.substr(4)));
    ASSERT_EQ(sizes.size(), 9u) << r.out;
    long one_load = sizes[1] - sizes[0];
    EXPECT_GT(one_load, 500000) << "the file's code is large enough to see";
    // A table that grows once (about 100 KB at one of the loads) is not a
    // leak; a load that kept its old code would add half a load every time,
    // and a smaller leak would grow program space at every load.
    for (size_t load = 2; load < sizes.size(); load++)
        EXPECT_LT(std::labs(sizes[load] - sizes[1]), one_load / 2) << "load " << load << ": " << r.out;
    int growing_steps = 0;
    for (size_t load = 3; load < sizes.size(); load++)
        if (sizes[load] - sizes[load - 1] > one_load / 32) growing_steps++;
    EXPECT_LE(growing_steps, 1) << "program space grows from load to load: " << r.out;
}

// The init file in the home directory and the -l file are consulted
// before the first query (the -l file first); -f leaves the init file out;
// a -l file that is missing is reported and the top level runs anyway. A
// -l file that defines main/0 is a program: main/0 runs instead of the top
// level, and its end is the run's (255 when it fails); its meta-calls run
// in user.
TEST(TopLevelPipes, InitFileAndLoadOption) {
    ScratchDir home;
    ASSERT_FALSE(home.path.empty());
    home.write(".tolvanerc", "from_init(yes).\n:- write(init_loaded), nl.\n");
    std::string l_file = home.write("l_file.pl", "from_l(yes).\n:- write(l_loaded), nl.\n");
    std::string main_file = home.write("main_file.pl", "main :- read(T), arg(1, T, a), writeq(T), nl.\n");
    std::string failing_main = home.write("failing_main.pl", "main :- write(main_ran), nl, fail.\n");
    // The goals that main/0 meta-calls find the file's predicates in user.
    std::string meta_main = home.write("meta_main.pl",
                                       "own(found).\nmain :- catch(own(X), _, X = lost), findall(Y, own(Y), L),\n"
                                       "    writeq(X-L), nl.\n");
    const std::string queries = "from_init(A).\nfrom_l(B).\n";
    const std::string env = "HOME=" + home.path;
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err_part;
        int status;
    } cases[] = {
        {{}, "init_loaded\nA = yes.\n\n", "unknown procedure user:from_l/1", 0},
        {{"-l", l_file}, "l_loaded\ninit_loaded\nA = yes.\n\nB = yes.\n\n", "", 0},
        {{"-f", "-l", l_file}, "l_loaded\nB = yes.\n\n", "unknown procedure user:from_init/1", 0},
        {{"-l", home.path + "/missing.pl"}, "init_loaded\nA = yes.\n\n",
         "existence error: source_sink '" + home.path + "/missing.pl' does not exist", 0},
        {{"-l", main_file}, "from_init(a)\n", "", 0},
        {{"-l", failing_main}, "main_ran\n", "", 255},
        {{"-l", meta_main}, "found-[found]\n", "", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        program_result r = run_program(argv, {env}, queries);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
}

// Files that cannot be loaded as they stand are reported, each with its
// reason, and the top level answers the next query: a name that does not
// exist, a directory, a binary file (syntax errors, the load goes on), a
// clause that would redefine a built-in (refused, the built-in works on)
// and a clause of ten million characters (refused, the clauses after it
// load).
TEST(TopLevelPipes, BadFilesAreReportedAndTheTopLevelGoesOn) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const char binary[] = "\x7f" "ELF\x02\x01\x01\0\0\0'\xff\xfe\n\0(\x80\x81.\n";
    dir.write("binary.dat", std::string(binary, sizeof binary - 1));
    dir.write("redefine.pl", "atom_length(_, 7).\nafter_redefine.\n");
    std::string huge = "ten_mb([";
    huge.reserve(10000016);
    while (huge.size() < 10000000) huge += "a,";
    huge += "a]).\nafter_ten_mb.\n";
    dir.write("huge.pl", huge);
    std::string input;
    for (const char* name : {"missing", "binary.dat", "redefine", "huge"})
        input += "consult('" + dir.path + "/" + name + "').\n";
    // A directory and a missing file, through each of the loading
    // predicates: each names itself and its argument.
    const char* loaders[][3] = {{"consult(", ")", "consult/1"},
                                {"[", "]", "consult/1"},
                                {"ensure_loaded(", ")", "ensure_loaded/1"},
                                {"use_module(", ")", "use_module/1"}};
    for (const auto& l : loaders)
        for (const std::string& name : {dir.path, dir.path + "/missing"})
            input += std::string(l[0]) + "'" + name + "'" + l[1] + ".\n";
    input += "atom_length(abc, N).\nafter_redefine.\nafter_ten_mb.\nX = still_here.\n";
    program_result r = run_program({program}, {}, input, 300);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true.\n\ntrue.\n\ntrue.\n\nN = 3.\n\ntrue.\n\ntrue.\n\nX = still_here.\n\n") << r.err;
    for (const std::string& part : {
             "existence error: source_sink '" + dir.path + "/missing' does not exist}\n",
             dir.path + "/binary.dat:1: syntax error: ",
             dir.path + "/redefine.pl:1: permission error: cannot modify static_procedure atom_length/2}\n",
             dir.path + "/huge.pl:1: resource error: a clause of "})
        EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    for (const auto& l : loaders) {
        std::string context = std::string("{ERROR: ") + l[2] + ", argument 1: ";
        for (const std::string& part : {
                 context + "permission error: cannot open source_sink '" + dir.path + "'}\n",
                 context + "existence error: source_sink '" + dir.path + "/missing' does not exist}\n"})
            EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    }
}

TEST(TopLevelPipes, EndOfInputAndHaltGiveTheStatus) {
    struct Case {
        std::string input;
        int status;
    } cases[] = {
        {"", 0},
        {"X = 1.\n", 0},
        {"halt.\n", 0},
        {"halt(7).\nX = not_reached.\n", 7},
        {"member(X, [a, b]).\n", 0},  // the input ends where a reply was due
    };
    for (const Case& c : cases) {
        program_result r = run_program({program}, {}, c.input);
        EXPECT_EQ(r.status, c.status) << c.input << r.err;
        EXPECT_EQ(r.out.find("not_reached"), std::string::npos) << r.out;
    }
}

}  // namespace
