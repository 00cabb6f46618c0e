// Runs a program as a child process with an argument vector and an
// environment, feeding it standard input and collecting what it writes.
#ifndef TOLVANE_TESTS_RUN_PROGRAM_H
#define TOLVANE_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct program_result {
    int status = -1000;  // exit status as the C library's exit saw it (0..255), or -signal
    std::string out;
    std::string err;
    long max_rss_kb = 0;  // the child's peak resident set
};

// argv[0] is the program to run. `env` entries NAME=value are added to the
// parent's environment; an entry "NAME" alone removes NAME. When
// `interrupt_after` is given, the child gets one SIGINT as soon as its
// standard output holds that text.
program_result run_program(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env = {},
                           const std::string& input = "",
                           int timeout_seconds = 30,
                           const std::string& interrupt_after = "");

// The bytes of a file a program left behind; empty when it can't be read.
std::string read_whole_file(const std::string& path);

#endif
