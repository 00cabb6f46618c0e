// A test fixture that gives the worker stacks of its own, emptied as an
// engine reset leaves them (bottom environment and bottom choicepoint, empty
// trail and undo stack), with helpers that build terms by hand at the heap
// top. The worker is put back as it was afterwards.
#ifndef TOLVANE_TESTS_SUPPORT_ENGINE_FIXTURE_H
#define TOLVANE_TESTS_SUPPORT_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/stack_areas.h"
#include "engine/records.h"
#include "engine/terms.h"

class EngineFixture : public ::testing::Test {
protected:
    // Area sizes in bytes; a fixture may override them.
    virtual uint32_t heap_bytes() const { return 1u << 20; }
    virtual uint32_t local_bytes() const { return 1u << 16; }
    virtual uint32_t block_bytes() const { return 1u << 16; }

    void SetUp() override;
    void TearDown() override;

    worker* w = nullptr;

    // Terms at the heap top.
    term var();                   // a new unbound global variable
    term attr_var();              // a new attributed variable, no attributes
    term local_var();             // a new unbound variable in the current environment
    term atom(const char* text);
    term num(int32_t n) { return make_small(n); }
    term flt(double d);
    term big(std::initializer_list<uint32_t> digits);  // least significant first
    term s(const char* name, std::initializer_list<term> args);
    term s(const char* name, const std::vector<term>& args);
    term list(std::initializer_list<term> items, term tail = 0xa0000000u);
    term mut(term value, term stamp);  // '$mutable'(Value, Stamp)

    // A choicepoint of no saved registers, making hb and hb_local the
    // current tops.
    void push_choicepoint();
    // Undo the trail down to the current choicepoint's saved top and drop it.
    void pop_choicepoint();

    // Code laid out in the engine space, freed at tear-down with the other
    // blocks a test hands to `blocks`.
    eaddr place(const std::vector<uint16_t>& code);
    std::vector<std::pair<eaddr, size_t>> blocks;

    // No compound first cell on the heap carries a mark bit.
    bool heap_marks_clean() const;
    uint32_t trail_words() const;  // above the bottom choicepoint's saved top

private:
    worker saved_;
    stack_reserve_state saved_reserves_ = {0, 0};
    eaddr heap_ = 0, local_ = 0;
    eaddr bottom_node_ = 0, choice_node_ = 0;
    eaddr local_frame_top_ = 0;
};

#endif
