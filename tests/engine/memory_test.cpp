// Integer settings, the start-up clocks, the scratch text buffer and the
// engine code cells the growth operations rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "engine/code_cells.h"
#include "engine/instructions.h"
#include "engine/run_clocks.h"
#include "engine/settings.h"
#include "engine/block_alloc.h"
#include "engine/scratch_area.h"
#include "engine/stacks.h"
#include "engine/records.h"
#include "platform/settings.h"

namespace {

// The fixture's file gives this name the value 123. Tests that also put it in the environment can
// tell from the number returned which source answered.
constexpr const char* NAME = "TOLVANE_TEST_SETTING";

// Each test reads settings from its own temporary file. SetUp clears the environment variable
// first, because a value inherited from the shell would win over the file's. TearDown removes the
// file and withdraws its path, so later tests do not look for settings in a file that is gone.
class Settings : public ::testing::Test {
protected:
    // mkstemp() overwrites the six X's in place, so this must be a writable array. It then holds
    // the real name that unlink() needs.
    char path[64] = "/tmp/tolvane-memory-settings-XXXXXX";
    void SetUp() override {
        unsetenv(NAME);
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        std::string text = std::string(NAME) + "=123\nBADSTACK=abc\nSMALLSTACK=10\nFILESTACK=9000\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
        settings_use_file(path);
    }
    void TearDown() override {
        unsetenv(NAME);
        unlink(path);
        settings_use_file(nullptr);
    }
};

// Reading skips leading spaces, takes one sign and stops at the first character that is no digit,
// so "12 34" gives 12. Text without a number gives 0, not the default 77, and values out of range
// clamp to the int32_t limits.
TEST_F(Settings, EnvironmentReadAsTheClassicReaderDoes) {
    struct {
        const char* value;
        int32_t expect;
    } cases[] = {
        {"42", 42},   {"  42", 42},     {"-5", -5},  {"+7x", 7}, {"abc", 0},
        {"", 0},      {"- 3", 0},       {"12 34", 12}, {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (auto& k : cases) {
        setenv(NAME, k.value, 1);
        EXPECT_EQ(int_setting(NAME, 77), k.expect) << '"' << k.value << '"';
    }
}

TEST_F(Settings, EnvironmentThenFileThenDefault) {
    EXPECT_EQ(int_setting(NAME, 77), 123);
    setenv(NAME, "5", 1);
    EXPECT_EQ(int_setting(NAME, 77), 5);
    EXPECT_EQ(int_setting("TOLVANE_TEST_ABSENT", 77), 77);
    // The same text "abc" set in the environment reads as 0. From the file it counts as absent, so
    // the default is returned.
    EXPECT_EQ(int_setting("BADSTACK", 77), 77) << "a value that is no number is no setting";
}

// A value of zero or less, or one that is no number, becomes the default. A positive value that is
// too small or too large moves to the nearer limit. Each such replacement warns, but a name set
// nowhere takes the default silently.
TEST_F(Settings, StackSizesAreNeverZeroOrAbsurd) {
    struct {
        const char* env;  // null: from the file
        const char* name;
        int32_t expect;
        bool warns;
    } cases[] = {
        {"10000", NAME, 10000, false},
        {"abc", NAME, STACK_DEFAULT_WORDS, true},
        {"0", NAME, STACK_DEFAULT_WORDS, true},
        {"-5", NAME, STACK_DEFAULT_WORDS, true},
        {"100", NAME, STACK_MIN_WORDS, true},
        {"2048", NAME, 2048, false},
        {"999999999", NAME, STACK_MAX_WORDS, true},
        {nullptr, "FILESTACK", 9000, false},
        {nullptr, "BADSTACK", STACK_DEFAULT_WORDS, true},
        {nullptr, "SMALLSTACK", STACK_MIN_WORDS, true},
        {nullptr, "TOLVANE_TEST_ABSENT", STACK_DEFAULT_WORDS, false},
    };
    for (auto& k : cases) {
        if (k.env) setenv(k.name, k.env, 1);
        testing::internal::CaptureStderr();
        int32_t v = stack_size_setting(k.name);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v, k.expect) << k.name << " " << (k.env ? k.env : "(file)");
        // rfind() with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(said.rfind("Warning: ", 0) == 0, k.warns) << said;
        if (k.warns) {
            EXPECT_NE(said.find(k.name), std::string::npos) << said;
        }
        if (k.env) unsetenv(k.name);
    }
}

// The first values are taken after a call made here, so the test holds even if an earlier test has
// already started the clocks.
TEST(MemoryClocks, SecondCallDoesNothing) {
    init_memory_clocks();
    eaddr start = dynamic_memory_start;
    int64_t run = runtime_start;
    EXPECT_NE(start, 0u);
    init_memory_clocks();
    EXPECT_EQ(dynamic_memory_start, start);
    EXPECT_EQ(runtime_start, run);
}

TEST(MemoryClocks, MinfoWritesTheStartOfDynamicMemory) {
    init_memory_clocks();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bip_minfo(engine_worker), 1);
    char expect[64];
    snprintf(expect, sizeof expect, "Mem_start: %X\nBreak: 0\n", unsigned(dynamic_memory_start));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expect);
}

// Growing from 512 to 600 bytes adds exactly 88 to program_space. Freeing then takes off 604, the
// 600 bytes and 4 more, which leaves it 516 below the value noted at capacity 512.
TEST(ScratchBuffer, ReservesExactlyAndNeverShrinks) {
    bool had = scratch_buffer != nullptr;
    char* p = scratch_init();
    EXPECT_EQ(scratch_capacity, 512u);
    for (int i = 0; i < 512; i++) p[i] = char(i);
    int32_t space = program_space;
    p = scratch_reserve(600);
    EXPECT_EQ(scratch_capacity, 600u);
    EXPECT_EQ(program_space, space + 88);
    for (int i = 0; i < 512; i++) ASSERT_EQ(p[i], char(i));
    EXPECT_EQ(scratch_reserve(512), p);
    EXPECT_EQ(scratch_capacity, 600u);
    scratch_free();
    EXPECT_EQ(scratch_buffer, nullptr);
    EXPECT_EQ(program_space, space - 516);
    EXPECT_NE(scratch_reserve(100), nullptr) << "a reserve before any init makes the buffer";
    EXPECT_EQ(scratch_capacity, 512u);
    // The buffer is global to the process, so it is left present or absent as the test found it.
    if (had) scratch_init();
    else scratch_free();
}

// The node ends a clause chain: its next link is 0, and both entries lead to one backtrack
// instruction, so entering it either way fails.
TEST(CodeCells, SharedEndNode) {
    eaddr node = find_fail_node();
    EXPECT_EQ(find_fail_node(), node);
    EXPECT_EQ(shared_end_node, node);
    auto* t = space_ptr<try_node>(node);
    EXPECT_EQ(t->next, 0u);
    EXPECT_EQ(t->full_entry, t->read_entry);
    EXPECT_EQ(t->full_entry, shared_backtrack_code);
    EXPECT_EQ(*space_ptr<uint16_t>(t->full_entry), instruction_word(OP_BACKTRACK));
    EXPECT_EQ(t->frame_size, 24);
    EXPECT_EQ(t->ordinal, 0);
}

// The halfword before a return point holds its frame size, 8 bytes plus 4 for each slot, so index
// 2 gives 16. That halfword and the instruction make up the 4-byte spacing.
TEST(CodeCells, ReturnPointsCarryTheirFrameSizes) {
    init_proceed_table();
    for (unsigned i : {0u, 1u, 2u, 100u, 255u}) {
        eaddr rp = return_point(i);
        EXPECT_EQ(rp % 2, 0u);
        EXPECT_EQ(*space_ptr<uint16_t>(rp), RESUME_CALL_WORD) << i;
        EXPECT_EQ(*space_ptr<uint16_t>(rp - 2), 8 + 4 * i) << i;
    }
    EXPECT_EQ(return_point(1) - return_point(0), 4u);
}

// The execute operand is accessed as a whole cell, so it must lie on a 4-byte boundary, which puts
// the instruction halfword 2 bytes before one. The old target is put back because the cell is
// shared.
TEST(CodeCells, UndoContinuationExecutesFail) {
    init_proceed_table();
    EXPECT_EQ(*space_ptr<uint16_t>(undo_continuation - 2), 8);
    EXPECT_EQ(*space_ptr<uint16_t>(undo_continuation), instruction_word(OP_EXECUTE));
    EXPECT_EQ((undo_continuation + 2) % 4, 0u);
    uint32_t before = cell_at(undo_continuation + 2);
    set_undo_continuation_target(0x4321);
    EXPECT_EQ(cell_at(undo_continuation + 2), 0x4321u);
    set_undo_continuation_target(before);
}

}  // namespace
