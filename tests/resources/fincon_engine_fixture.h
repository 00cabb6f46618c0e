// The engine fixture of the resource's tests: the engine's own functions
// in the resource's function variables, as the loader puts them, modules
// fincon and lk registered as attribute modules, and what a test needs to
// build terms, call the resource's predicates and backtrack.
//
// Raising an error is recorded, not thrown: fd_test_thrown says that a
// predicate raised, fd_test_reason holds the second text it named.
#ifndef TOLVANE_TESTS_RESOURCES_FINCON_ENGINE_FIXTURE_H
#define TOLVANE_TESTS_RESOURCES_FINCON_ENGINE_FIXTURE_H

#include <string>
#include <utility>
#include <vector>

#include "resources/fincon/fd_builtins.h"
#include "tests/support/engine_fixture.h"

extern bool fd_test_thrown;
extern std::string fd_test_reason;

using fd_intervals = std::vector<std::pair<int64_t, int64_t>>;

class FdEngine : public EngineFixture {
protected:
    uint32_t heap_bytes() const override { return 8u << 20; }
    void SetUp() override;
    void TearDown() override;

    term list_of(const std::vector<term>& items, term tail = 0xa0000000u);
    // A bound word of a wide value (inf and sup beyond the range).
    static term bound(int64_t v);
    // [[Lo|Hi], ...] as a term.
    term interval_set(const fd_intervals& iv);
    // The intervals of a set.
    static fd_intervals read_set(fd_word set);
    // A new variable narrowed to the domain (bound when it has one value).
    term ranged_var(const fd_intervals& iv);
    fd_intervals domain(term v);

    static int (*by_name(const char* name))(worker*);
    int call(const char* name, const std::vector<term>& args);
    int call(int (*f)(worker*), const std::vector<term>& args);

    // Backtrack to the current choicepoint as the emulator does (value
    // entries too) and drop it.
    void backtrack();
};

#endif
