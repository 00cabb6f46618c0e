// Where the end-to-end tests find the programs the build compiles for them.
#ifndef TOLVANE_TESTS_TEST_PROGRAMS_H
#define TOLVANE_TESTS_TEST_PROGRAMS_H

// The quick-load file compiled from the test program NAME
// (tests/prolog/NAME.pl or tests/prolog/long/NAME.pl), as a string literal.
#define PROLOG_QL(name) PROLOG_QL_DIR "/" name ".ql"

#endif
