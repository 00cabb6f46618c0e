// Memory stays bounded: the console program starts small, and a long
// deterministic loop that builds and drops a term at each step ends with a
// small heap and a resident size of a few megabytes (only the release build
// measures: the sanitizer and debug builds are larger and slower). Live
// data that outgrows the space, and stacks that fill it, are errors the
// program can catch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/run_program.h"
#include "support/test_programs.h"

namespace {

constexpr long SMALL_RSS_KB = 16 * 1024;

// The programs that fill the space run for a minute or more under the
// sanitizer, and several times that on a machine busy with other tests:
// the watchdog only has to catch a program that hangs.
constexpr int FILL_RUN_SECONDS = 540;

bool measuring_build() {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST(MemoryBounds, StartUpStaysSmall) {
    if (!measuring_build()) GTEST_SKIP() << "release build only";
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("output_short")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.max_rss_kb, SMALL_RSS_KB);
}

// The program itself checks the heap's size and says "skipped: ..." while
// it sees no collections (before there is a collector).
TEST(MemoryBounds, HundredMillionIterationLoopStaysSmall) {
    if (!measuring_build()) GTEST_SKIP() << "release build only";
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("bounded_loop")}, {}, "", 500);
    if (r.out.find("skipped:") != std::string::npos) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_LT(r.max_rss_kb, SMALL_RSS_KB);
}

// Live data that outgrows the space is resource_error(memory), which the
// program catches twice and then goes on; so are endless atomic solutions
// collected by findall/3. The local stack and the
// trail/choicepoint block take most of the space, so that the heap meets
// its end after a few tens of megabytes.
TEST(MemoryBounds, OutgrowingTheSpaceIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("memory_exhausted")},
                                   {"LOCALSTKSIZE=16777216", "TRAILSTKSIZE=16777216", "CHOICESTKSIZE=16777216"},
                                   "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "first: resource_error(memory)\nsecond: resource_error(memory)\n"
              "findall_first: resource_error(memory)\nfindall_second: resource_error(memory)\nafter(100000)\n");
    EXPECT_EQ(r.err.find("Memory allocation failed"), std::string::npos) << r.err;
}

// A deep recursion over a small live heap: the heap grows with the local
// stack that every collection scans, so the collections stay few.
TEST(MemoryBounds, DeepRecursionOverASmallHeapCollectsRarely) {
    if (!measuring_build()) GTEST_SKIP() << "release build only";
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("deep_garbage")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
}

// Endless recursion and endless choicepoints are resource_error(local_stack)
// and resource_error(choice_stack), each caught twice before the program
// goes on: the space refuses the growth, not the machine.
TEST(MemoryBounds, FillingTheStacksIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("stack_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "recursion-first: resource_error(local_stack)\nrecursion-second: resource_error(local_stack)\n"
              "choices-first: resource_error(choice_stack)\nchoices-second: resource_error(choice_stack)\n"
              "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// A term walked, compared, unified or copied while the space is full: each
// built-in gives up with a resource error that the program catches, twice,
// and each works once the records that filled the space are erased. A
// unification fills the trail and its undo stack together, so which of
// the two is the larger when the space refuses (the trail's error or the
// walk's) depends on what the trail held before it.
TEST(MemoryBounds, WalksInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("walks_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out = r.out;
    for (const char* walk : {"unify: ", "variant: "})
        for (size_t at = out.find(walk); at != std::string::npos; at = out.find(walk, at + 1)) {
            const std::string trail = "resource_error(trail_stack)", memory = "resource_error(memory)";
            size_t value = at + strlen(walk);
            if (out.compare(value, trail.size(), trail) == 0) out.replace(value, trail.size(), memory);
        }
    const std::string full =
        "ground: resource_error(memory)\nterm_variables: resource_error(memory)\n"
        "copy_term: resource_error(memory)\nfindall: resource_error(memory)\n"
        "assertz: resource_error(memory)\ncompare: resource_error(memory)\n"
        "unify: resource_error(memory)\nvariant: resource_error(memory)\n"
        "findall_caught: resource_error(memory)\n";
    EXPECT_EQ(out, full + full +
                         "ground: false\nterm_variables: true\ncopy_term: true\nfindall: true\n"
                         "assertz: true\ncompare: true\nunify: true\nvariant: true\nfindall_caught: true\n"
                         "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Stored terms in a full space: a copy back onto a heap that cannot grow
// to hold it (a dynamic clause called, read or retracted, a recorded term,
// a global variable) is resource_error(memory), twice, with the record
// left in place, so that every copy works once the space has room again.
// A ball with no room to be kept, or none on the heap when it is caught,
// reaches the catcher next to the throw as that error.
TEST(MemoryBounds, LoadsInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("loads_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string full =
        "call: resource_error(memory)\nclause: resource_error(memory)\nrecorded: resource_error(memory)\n"
        "nb_getval: resource_error(memory)\nretract: resource_error(memory)\n"
        "throw: caught(resource_error(memory))\nthrow_copy: caught(resource_error(memory))\n";
    EXPECT_EQ(r.out, full + full +
                         "call: true\nclause: true\nrecorded: true\nnb_getval: true\nretract: true\n"
                         "throw: true\nthrow_copy: caught(resource_error(memory))\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Writing in a full space: a term nested a million deep fills the local
// stack of the Prolog writer, a caught error, twice; a list of a million
// elements is written, since the native writer's check needs a work stack
// only as deep as the term. With room again every write works.
TEST(MemoryBounds, WritesInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("writes_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string full =
        "deep: resource_error(local_stack)\nlong: true\ndeep_q: resource_error(local_stack)\nlong_q: true\n"
        "format: resource_error(local_stack)\n";
    EXPECT_EQ(r.out, full + full + "deep: true\nlong: true\ndeep_q: true\nlong_q: true\nformat: true\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// A local stack filled and caught so deep down that its reserve cannot be
// held again, then filled again from the top with the space full: each
// fill is still resource_error(local_stack), thrown with no room to spare.
TEST(MemoryBounds, RefillingTheLocalStackIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("stack_refill")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "first: resource_error(local_stack)\nsecond: resource_error(local_stack)\n"
              "third: resource_error(local_stack)\nfourth: resource_error(local_stack)\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Choicepoints and trail entries that fill their block with the space
// full, caught so deep down that the block's reserve cannot be held again,
// then filled again from there: every fill is the block's resource error,
// thrown with no room to spare (or, after a run of thousands of bindings
// with no call between them, in the room that the block keeps last, and
// after a longer run, one of a walk or of one clause head, from where the
// binding that found no room at all failed), and the block grows again
// once the space has room. The local stack is large, so that the
// choicepoints that hold their frames fill the block first.
TEST(MemoryBounds, RefillingTheTrailAndChoicepointsIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("block_refill")}, {"LOCALSTKSIZE=1048576"},
                                   "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string trail_fills;
    for (const char* kind : {"run", "walk", "head"})
        trail_fills += std::string(kind) +
                       ": [resource_error(trail_stack),resource_error(trail_stack),"
                       "resource_error(trail_stack),resource_error(trail_stack)]\n";
    EXPECT_EQ(r.out,
              "choices: [resource_error(choice_stack),resource_error(choice_stack),"
              "resource_error(choice_stack),resource_error(choice_stack)]\n" +
                  trail_fills +
                  "trail: [resource_error(trail_stack),resource_error(trail_stack),"
                  "resource_error(trail_stack),resource_error(trail_stack)]\n"
                  "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Live data that grows in a space so full that the heap cannot grow even
// by the room it asks for: each fill is resource_error(memory), thrown at
// once rather than after ever more frequent collections, whether small
// steps or a chunk's own heap check meet the end; the heap grows again
// once the space has room.
TEST(MemoryBounds, FillingAHeapThatCannotGrowIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("heap_refill")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "small:[resource_error(memory),resource_error(memory),resource_error(memory)]\n"
              "chunks:[resource_error(memory),resource_error(memory),resource_error(memory)]\n"
              "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// The codes of a large term's text, asked for while the space is full:
// resource_error(memory), twice, and the list once the space has room.
TEST(MemoryBounds, TextsInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("texts_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "resource_error(memory)\nresource_error(memory)\n1988896\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Numbers that a full space (and a heap that cannot grow) has no room for:
// bignum results in the scratch area and on the heap, the text of a large
// integer as codes, written and formatted, the number of a long digit
// list, and a number of many digits read. Each is resource_error(memory),
// twice, and works once the space has room.
TEST(MemoryBounds, NumbersInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("numbers_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const char* const names[] = {"product", "shift", "power", "codes", "write", "format", "digits", "not_digits", "read"};
    std::string full;
    for (const char* name : names) full += std::string(name) + ": resource_error(memory)\n";
    EXPECT_EQ(r.out, full + full +
                         "product: 5614709\nshift: 67108864\npower: 7924812\ncodes: 845099\nwrite: true\n"
                         "format: true\ndigits: 2325349\nnot_digits: syntax_error(illegal_number)\nread: 2325349\n"
                         "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// The sorts, the reader and op/3 asked for room in proportion to their
// data while the space is full, then with a heap of live data that cannot
// grow: resource_error(memory), twice each, nothing lost; predsort/3, in
// Prolog, finds the heap's room. Once the records are erased each works,
// and the reads go on with the clause after the ones that failed.
TEST(MemoryBounds, BuiltinsInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("builtins_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string full =
        "sort: resource_error(memory)\nmsort: resource_error(memory)\nkeysort: resource_error(memory)\n"
        "sort4: resource_error(memory)\npredsort: 1-300000\nread_list: resource_error(memory)\n"
        "read_quoted: resource_error(memory)\nread_string: resource_error(memory)\nop: resource_error(memory)\n";
    const std::string heap_full =
        "read_short_string: resource_error(memory)\nread_cut_string: resource_error(memory)\n"
        "sort: resource_error(memory)\nkeysort: resource_error(memory)\n";
    EXPECT_EQ(r.out, full + full + heap_full + heap_full +
                         "sort: 1-300000\nmsort: 1-300000\nkeysort: 1-300000-(300000-1)\nsort4: 300000-1\n"
                         "predsort: 1-300000\nread_list: 300001\nread_quoted: 65535\nread_string: 1000000\n"
                         "op: true\nread_short_string: 100000\n"
                         "read_cut_string: syntax_error('end of file in clause')\n"
                         "sort: 1-300000\nkeysort: 1-300000-(300000-1)\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// The dynamic database filled until the space has no room: clauses (the
// set of live records cannot grow), blackboard entries under keys of
// their own (the blackboard's table cannot grow), findall/3 nested in a
// full space (no room for one more root), new modules (an assert in one,
// the first global variable), new predicates (asserted, declared dynamic)
// and the keys of the recorded database listed onto a heap that cannot
// grow. Each is resource_error(memory), twice, with nothing of the failed
// step left, and works once the fill is undone. The local stack is large,
// so that the nest meets the space's end before its own.
TEST(MemoryBounds, FillingTheDatabaseIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("database_exhausted")}, {"LOCALSTKSIZE=1048576"},
                                   "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "clauses: [resource_error(memory),resource_error(memory),none,true]\n"
              "blackboard: [resource_error(memory),resource_error(memory),none,true]\n"
              "findall: [resource_error(memory),resource_error(memory),none,true]\n"
              "module_assert: [resource_error(memory),resource_error(memory),none,true]\n"
              "globals: [resource_error(memory),resource_error(memory),none,true]\n"
              "predicate_assert: [resource_error(memory),resource_error(memory),none,true]\n"
              "predicate_dynamic: [resource_error(memory),resource_error(memory),none,true]\n"
              "keys: [resource_error(memory),resource_error(memory),none,true]\n"
              "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Texts and streams asked for in a space filled to its last crumbs: ~d of
// a large integer in a column, a long atom joined or upcased, open/3, a
// null stream, streams in memory for term_to_atom/2 and with_output_to/2,
// and a read of a clause of 100000 variables. Each is
// resource_error(memory), twice, with the current output restored,
// nothing written by the format and the file that open/3 would have
// emptied whole; each works once the space has room. writeq of an atom
// whose quoted text is large (alone, in a term, through ~q) works in the
// full space: the null stream's count is theirs alone.
TEST(MemoryBounds, TextsAndStreamsInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("text_io_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string writes = "writeq: 65005\nwriteq_atom: 65002\nformat_q: 65002\n";
    const char* const names[] = {"concat", "upcase", "open", "null_stream", "term_to_atom", "with_output_to", "read"};
    std::string full = "format: resource_error(memory)\n" + writes;
    for (const char* name : names) full += std::string(name) + ": resource_error(memory)\n";
    EXPECT_EQ(r.out, full + full + "written:390018\nfile:kept\nformat: 84510\n" + writes +
                         "concat: 50000\nupcase: 65000\nopen: true\nnull_stream: true\nterm_to_atom: f(x)\n"
                         "with_output_to: 'f(x)'\nread: 100001\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// The engine's tables in a full space: new atoms (from codes, a
// concatenation, a sub-atom, a split, the reader), the operator table's
// first fill, a predicate's definition, a clause's code, the nodes of its
// index and its clause-local predicate, a redefinition whose old clauses
// the deferred-free bin cannot take, and a module's data slots. Each is
// resource_error(memory), twice, with the predicates, the module and the
// operator table as they were, and works once the space has room. The
// atom of a character code exists from start-up and is found in the full
// space. The cases meet a space without blocks or cells, one with cells
// but no block, and one with room for a few blocks but no cell.
TEST(MemoryBounds, TablesInAFullSpaceAreCatchableErrors) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("tables_exhausted")}, {}, "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (const char* name : {"op", "atom_codes", "atom_concat", "sub_atom", "split", "char_code", "read", "define",
                             "code", "slots", "local", "redefine", "index"})
        expected += std::string(name) +
                    (std::string(name) == "char_code" ? ": [true,true,none,true]\n"
                                                      : ": [resource_error(memory),resource_error(memory),none,true]\n");
    EXPECT_EQ(r.out, expected + "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// Choicepoints of 255 registers that refill their block, caught so deep
// down that the block's reserve cannot be held again, from every offset
// of one choicepoint's size: each fill meets the end with what is left of
// the gap, some with less than one such choicepoint past the check, and
// each is the block's resource error; the block grows again once the
// space has room.
TEST(MemoryBounds, RefillingWithTheLargestChoicepointsIsACatchableError) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("wide_refill")}, {"LOCALSTKSIZE=1048576"},
                                   "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "top:resource_error(choice_stack)\ndeep:[resource_error(choice_stack)]\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// A heap at its first size, below the collection margin, in a space full
// to the last bytes: garbage is collected where the heap cannot grow, and
// live data that outgrows it is resource_error(memory), each from 16 heap
// tops a word or so apart, one of which meets the heap's limit with the
// margin free and not a word more. A fault here spins rather than fails,
// hence the short timeout.
TEST(MemoryBounds, ASmallHeapThatCannotGrowIsCollected) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("small_heap_full")}, {}, "", 120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "garbage:true\nlive:resource_error(memory)\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// The database and texts in memory in a space filled to its last crumbs,
// below 600 open recorded/3 calls and 600 open calls of a dynamic
// predicate: erasing a record and purging the predicate's clauses need no
// room and are done in the full space; the call that must renumber the
// generations (100000 dynamic predicates to list) is
// resource_error(memory), twice, and works once there is room, a call
// running all along still seeing the 70000 records it saw at its start;
// format/3 and with_output_to/2 to codes of a long text, one that
// catches the error inside and writes on, and a stream reading a long
// text are resource_error(memory) with the current output as it was,
// and give the whole texts with room.
TEST(MemoryBounds, ErasuresAndTextsInAFullSpace) {
    program_result r = run_program({TOLVANEC_PATH, "-b", PROLOG_QL("erasures_texts_exhausted")}, {},
                                   "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string full = "erase: gone-same\npurge: gone-same\n";
    for (const char* name : {"renumber", "format_codes", "output_codes", "output_caught", "read_text"})
        full += std::string(name) + ": resource_error(memory)-same\n";
    EXPECT_EQ(r.out, full + full +
                         "erase: gone-same\npurge: gone-same\nrenumber: true-same\nformat_codes: 1200021-same\n"
                         "output_codes: 1200021-same\noutput_caught: 1200022-same\nread_text: 20-same\n"
                         "seen(70000)\nafter\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

// A quick-load file consulted in a full space, down to blocks of 100
// list cells and down to the last crumbs: the load is
// resource_error(memory), twice, and the file loads once there is room.
TEST(MemoryBounds, QuickLoadFilesInAFullSpaceAreCatchableErrors) {
    program_result r = run_program(
        {TOLVANEC_PATH, "-b", PROLOG_QL("quickload_exhausted"), "-a", PROLOG_QL("quickload_fixture")}, {},
        "", FILL_RUN_SECONDS);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string load = "directive_ran\ninitialization_ran\n"
                             "[resource_error(memory),resource_error(memory),true]\n";
    EXPECT_EQ(r.out, load + load + "after\n");
    EXPECT_EQ(r.err, "booting, please wait...\n");
}

}  // namespace
