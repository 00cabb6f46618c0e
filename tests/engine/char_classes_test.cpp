// The character class table under ISO-8859-1 and EUC, chosen by QV_CTYPE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/atom_mode.h"
#include "engine/atoms.h"
#include "engine/char_classes.h"

namespace {

// Each test may select another table; the environment and the table in
// force are put back afterwards.
class CharClasses : public ::testing::Test {
protected:
    void SetUp() override {
        const char* v = getenv("QV_CTYPE");
        had_value = v != nullptr;
        // Copied into a string, because a later setenv or unsetenv may invalidate the pointer from
        // getenv.
        if (v) old_value = v;
        memcpy(saved, char_class_table, sizeof saved);
    }
    void TearDown() override {
        // Unset and empty are different cases to the selection, so had_value decides which one to
        // restore.
        if (had_value) setenv("QV_CTYPE", old_value.c_str(), 1);
        else unsetenv("QV_CTYPE");
        memcpy(char_class_table, saved, sizeof saved);
    }
    // Select with QV_CTYPE set to value (null: unset); gives what was written.
    std::string select(const char* value) {
        if (value) setenv("QV_CTYPE", value, 1);
        else unsetenv("QV_CTYPE");
        ::testing::internal::CaptureStderr();
        select_char_classes();
        return ::testing::internal::GetCapturedStderr();
    }
    bool had_value = false;
    std::string old_value;
    // One entry for code -1 and one for each of the codes 0 to 255.
    signed char saved[257];
};

struct class_case {
    int code;
    int iso;
    int euc;
};

// Rows cluster at the edges of ranges: 191 and 192, or 214 to 216, where the symbol 215 interrupts
// the ISO capitals. Under EUC, every listed code from 128 up is a small letter.
const class_case CASES[] = {
    {-1, 0, 0}, {0, 0, 0}, {9, 0, 0}, {31, 0, 0}, {' ', 0, 0}, {127, 0, 0},
    {'a', 1, 1}, {'z', 1, 1}, {'A', 2, 2}, {'Z', 2, 2}, {'0', 3, 3}, {'9', 3, 3},
    {'!', 5, 5}, {'|', 6, 6}, {',', 7, 7}, {'"', 8, 8}, {'(', 9, 9}, {'{', 10, 10},
    {'[', 11, 11}, {'%', 12, 12}, {')', 13, 13}, {'}', 14, 14}, {']', 15, 15},
    {';', 16, 16}, {'\'', 17, 17}, {'_', 18, 18},
    {128, 0, 1}, {150, 0, 1}, {159, 0, 1}, {160, 4, 1}, {191, 4, 1}, {192, 2, 1},
    {214, 2, 1}, {215, 4, 1}, {216, 2, 1}, {222, 2, 1}, {223, 1, 1}, {233, 1, 1},
    {246, 1, 1}, {247, 4, 1}, {248, 1, 1}, {255, 1, 1},
};

void expect_table(bool euc) {
    for (const class_case& c : CASES) EXPECT_EQ(char_class(c.code), euc ? c.euc : c.iso) << c.code;
    for (const char* s = "#$&*+-./:<=>?@^\\`~"; *s; s++) EXPECT_EQ(char_class(*s), CC_SYMBOL) << *s;
    int counts[19] = {};
    for (int code = -1; code < 256; code++) {
        int cls = char_class(code);
        // Must stop the function on failure, since cls indexes counts on the next line.
        ASSERT_TRUE(cls >= 0 && cls <= 18) << code;
        counts[cls]++;
    }
    // ISO adds the 32 codes 160 to 191, and the two signs 215 and 247.
    EXPECT_EQ(counts[CC_SYMBOL], euc ? 18 : 18 + 32 + 2);
    // EUC adds all 128 upper codes. ISO adds the 33 codes 223 to 255 less 247, giving 58.
    EXPECT_EQ(counts[CC_SMALL], euc ? 26 + 128 : 26 + 33 - 1);
    // The 31 codes 192 to 222, less 215.
    EXPECT_EQ(counts[CC_CAPITAL], euc ? 26 : 26 + 31 - 1);
    EXPECT_EQ(counts[CC_DIGIT], 10);
    // Code -1, the 32 controls, space and 127 make 35; ISO adds 128 to 159 for 67.
    EXPECT_EQ(counts[CC_OTHER], euc ? 1 + 32 + 1 + 1 : 1 + 32 + 1 + 1 + 32);
    for (int cls = CC_SOLO; cls <= CC_UNDERSCORE; cls++) EXPECT_EQ(counts[cls], 1) << cls;
}

TEST_F(CharClasses, DefaultBeforeAnySelectionIsIso8859_1) {
    // Nothing in this process selects a table before the tests run.
    if (getenv("QV_CTYPE")) GTEST_SKIP() << "QV_CTYPE is set";
    expect_table(false);
}

TEST_F(CharClasses, Iso8859_1Table) {
    for (const char* v : {(const char*)nullptr, "ISO_8859_1", "iso_8859_1"}) {
        EXPECT_EQ(select(v), "") << (v ? v : "unset");
        expect_table(false);
    }
}

TEST_F(CharClasses, EucTable) {
    for (const char* v : {"EUC", "euc"}) {
        EXPECT_EQ(select(v), "") << v;
        expect_table(true);
    }
}

TEST_F(CharClasses, UnknownValueWarnsOnceAndUsesIso8859_1) {
    // An empty value is unknown, unlike an unset one, and mixed case is not accepted. The value
    // with percent signs must come out as plain text, not act as a format.
    struct { const char* value; const char* message; } cases[] = {
        {"latin1", "Warning: unknown QV_CTYPE value latin1, using iso_8859_1\n"},
        {"Euc", "Warning: unknown QV_CTYPE value Euc, using iso_8859_1\n"},
        {"", "Warning: unknown QV_CTYPE value , using iso_8859_1\n"},
        {"%s%n", "Warning: unknown QV_CTYPE value %s%n, using iso_8859_1\n"},
    };
    for (auto& c : cases) {
        // Starting from EUC shows that the ISO table is really written, not just left over from
        // before.
        select("EUC");
        EXPECT_EQ(select(c.value), c.message);
        expect_table(false);
    }
}

// Each name is new, since an atom that already exists would keep its earlier flags.
TEST_F(CharClasses, QuotingFlagsFollowTheTableInForceAtCreation) {
    select("EUC");
    term euc_215 = intern_atom("cc_euc_\xd7");
    // The literal is split because a hex escape takes every hex digit after it, and the two
    // letters c would join 96.
    term euc_150 = intern_atom("\x96" "cc_euc");
    term euc_caps = intern_atom("\xc9" "cc_euc");
    select(nullptr);
    term iso_215 = intern_atom("cc_iso_\xd7");
    term iso_150 = intern_atom("\x96" "cc_iso");
    term iso_caps = intern_atom("\xc9" "cc_iso");
    EXPECT_EQ(atom_mode_of(euc_215), 0);   // all letters under EUC
    EXPECT_EQ(atom_mode_of(euc_150), 0);
    EXPECT_EQ(atom_mode_of(euc_caps), 0);  // 201 is a small letter there
    EXPECT_EQ(atom_mode_of(iso_215), 1);   // letters and a symbol mixed
    EXPECT_EQ(atom_mode_of(iso_150), 1);
    EXPECT_TRUE(atom_rec(iso_150)->info & ATOM_ESCAPES);
    EXPECT_EQ(atom_mode_of(iso_caps), 1);  // begins with a capital
    // Asked again with the ISO table in force, where the same character 215 is a symbol.
    EXPECT_EQ(atom_mode_of(euc_215), 0);   // never recomputed
}

}  // namespace
