// The atom table: interning, the tree and its order keys, the index table,
// the limits, the quoting flags and $atom_mode/2.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "builtins/atom_mode.h"
#include "engine/atoms.h"
#include "engine/errors.h"
#include "engine/block_alloc.h"
#include "engine/memory_error.h"
#include "engine/records.h"

namespace {

// Gives the tests their own notion of text order, so that the table's keys are judged against
// something the table did not compute.
bool text_less(const std::string& a, const std::string& b) {
    // Unsigned bytes, a prefix first: what memcmp and std::string agree on.
    size_t n = std::min(a.size(), b.size());
    int c = memcmp(a.data(), b.data(), n);
    // When the common part is equal the shorter text comes first: "ok" sorts before "ok_a". Equal
    // texts give false both ways, which std::sort needs from a strict ordering.
    return c ? c < 0 : a.size() < b.size();
}

std::string text_of(const atom_record* r) { return std::string(r->text, r->length); }

// Result of one walk over the tree: the records in the order the tree holds them, and a text that
// stays empty as long as no check failed.
struct tree_check {
    std::vector<const atom_record*> in_order;
    std::string fault;
};

// Height of the subtree, checking balance bits, even keys and the index on
// the way; records in order go to `out`.
int walk(eaddr a, tree_check& out) {
    // A zero address is an empty subtree of height 0. Once a fault is noted the rest of the tree
    // is skipped, so the heights returned after that mean nothing.
    if (!a || !out.fault.empty()) return 0;
    const atom_record* r = space_ptr<atom_record>(a);
    int hl = walk(r->left, out);
    // The record is pushed between the two recursive calls, which makes in_order the in-order
    // sequence that table_is_sound compares pair by pair.
    out.in_order.push_back(r);
    int hr = walk(r->right, out);
    unsigned b = atom_balance(r);
    // The balance field is 1 when the left side is higher, 2 when both are equal and 3 when the
    // right side is higher. Heights 3 and 2 want 1; heights 2 and 2 want 2.
    unsigned want = hl > hr ? 1 : hl == hr ? 2 : 3;
    if (std::abs(hl - hr) > 1 || b != want) out.fault = "unbalanced at " + text_of(r);
    if (r->order_key & 1) out.fault = "odd key at " + text_of(r);
    uint32_t n = atom_number_of(r);
    // Number to word to record must lead back to this very record. The range test comes first, so
    // a number outside the index table is reported without being looked up.
    if (n >= atom_count() || atom_rec(atom_word(n)) != r) out.fault = "index broken at " + text_of(r);
    const char* text = r->text;
    if (text[r->length] != 0) out.fault = "text not NUL-ended at " + text_of(r);
    return 1 + std::max(hl, hr);
}

// Every adjacent pair of the whole tree: texts and keys both strictly rise.
::testing::AssertionResult table_is_sound() {
    tree_check c;
    eaddr root = atom_tree_root() ? space_addr(atom_tree_root()) : 0;
    walk(root, c);
    if (!c.fault.empty()) return ::testing::AssertionFailure() << c.fault;
    // Catches an atom that was counted but cannot be reached from the root, which the checks made
    // on the way through the tree cannot notice.
    if (c.in_order.size() != atom_count())
        return ::testing::AssertionFailure() << c.in_order.size() << " records, " << atom_count() << " atoms";
    // Comparing neighbours is enough, because both orders are transitive. Starting at 1 also makes
    // an empty tree or a single record pass.
    for (size_t i = 1; i < c.in_order.size(); i++) {
        const atom_record* a = c.in_order[i - 1];
        const atom_record* b = c.in_order[i];
        if (!text_less(text_of(a), text_of(b)))
            return ::testing::AssertionFailure() << "texts out of order: " << text_of(a) << " / " << text_of(b);
        if (a->order_key >= b->order_key)
            return ::testing::AssertionFailure() << "keys out of order: " << text_of(a) << " " << a->order_key
                                                 << " / " << text_of(b) << " " << b->order_key;
    }
    return ::testing::AssertionSuccess();
}

// Seven digits with leading zeros make byte order agree with number order up to 9999999:
// padded("ok_inc_", 42) is "ok_inc_0000042", which sorts below "ok_inc_0000100".
std::string padded(const char* prefix, unsigned n) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s%07u", prefix, n);
    return buf;
}

// Each text is greater than all those before it in the batch, so insertions keep arriving on the
// right of the batch and keep the rebalancing and the key assignment busy at one end.
std::vector<std::string> increasing(unsigned n) {
    std::vector<std::string> v;
    for (unsigned i = 0; i < n; i++) v.push_back(padded("ok_inc_", i));
    return v;
}

std::vector<std::string> decreasing(unsigned n) {
    std::vector<std::string> v;
    // The test is made before the decrement, so the body sees n - 1 down to 0 and an unsigned
    // counter can still end the loop.
    for (unsigned i = n; i-- > 0;) v.push_back(padded("ok_dec_", i));
    return v;
}

std::vector<std::string> random_texts(unsigned n) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(20240601);
    std::vector<std::string> v;
    for (unsigned i = 0; i < n; i++) {
        std::string s = "ok_rnd_";
        unsigned len = 1 + rng() % 12;
        // Bytes run from 1 to 255. Zero is left out because interning refuses a text with a NUL
        // byte in it. Short draws can repeat a text, which the test allows for.
        for (unsigned k = 0; k < len; k++) s.push_back(char(1 + rng() % 255));  // high bytes too
        v.push_back(s);
    }
    return v;
}

// Takes texts from both ends towards the middle, so new ones keep landing between the last two: n
// = 5 gives 0, 4, 1, 3, 2. Needs n of at least 1, since n - 1 is unsigned.
std::vector<std::string> zig_zag(unsigned n) {
    std::vector<std::string> v;
    for (unsigned lo = 0, hi = n - 1; lo <= hi; lo++, hi--) {
        v.push_back(padded("ok_zig_", lo));
        // With an odd n both counters meet on the middle number, which is then pushed once.
        if (hi != lo) v.push_back(padded("ok_zig_", hi));
        // For n = 1 the counter hi is already 0 here; decrementing it would wrap to a huge value
        // and the loop would go on.
        if (hi == 0) break;
    }
    return v;
}

// Long shared prefixes, texts that are prefixes of each other, and bytes
// above 127 that must sort after every ASCII byte.
std::vector<std::string> common_prefixes(unsigned n) {
    std::vector<std::string> v;
    // The stem is 607 bytes long, so two of these texts differ only after a long equal run and a
    // comparison that looks at a short prefix cannot order them.
    std::string stem = "ok_pre_" + std::string(600, 'q');
    for (unsigned i = 0; i < n / 4; i++) {
        // Zero to 49 letters: the first text is the bare stem, a prefix of all the others. From
        // round 50 on these texts repeat, so the batch also interns existing atoms.
        v.push_back(stem + std::string(i % 50, 'r'));
        v.push_back(stem + padded("", i));
        v.push_back(stem + padded("\xe9", i));
        // The number falls as i rises, so this group arrives in descending order while the two
        // groups above arrive in ascending order.
        v.push_back(stem + padded("\x7f", n - i));
    }
    return v;
}

// One insertion order to try: the name becomes the suffix of the test's name, and n is handed to
// the generator.
struct order_case {
    const char* name;
    std::vector<std::string> (*make)(unsigned);
    unsigned n;
};

class AtomOrder : public ::testing::TestWithParam<order_case> {};

TEST_P(AtomOrder, KeysFollowUnsignedByteOrderAndTreeStaysBalanced) {
    init_atoms();
    std::vector<std::string> texts = GetParam().make(GetParam().n);
    std::vector<term> words;
    // Walking the whole tree after each insertion would be too slow, so it is done at intervals.
    // For 30000 texts the step is 5001 and the checks fall after 5001, 10002, 15003, 20004 and
    // 25005 insertions.
    size_t step = texts.size() / 6 + 1;
    for (size_t i = 0; i < texts.size(); i++) {
        term w = intern_atom_n(texts[i].data(), texts[i].size());
        ASSERT_NE(w, 0u);
        words.push_back(w);
        if (i % step == step - 1) {
            ASSERT_TRUE(table_is_sound()) << "after " << i + 1;
        }
    }
    ASSERT_TRUE(table_is_sound());
    // The words survive every renumbering, and the keys of this batch sort as
    // their texts do.
    std::vector<size_t> order(texts.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Sorts positions instead of the texts themselves, so that each text keeps its link to the
    // word it was given in the first loop.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return text_less(texts[a], texts[b]); });
    for (size_t k = 0; k < order.size(); k++) {
        size_t i = order[k];
        ASSERT_EQ(intern_atom_n(texts[i].data(), texts[i].size()), words[i]);
        ASSERT_EQ(text_of(atom_rec(words[i])), texts[i]);
        // Equal texts are neighbours after sorting and share one atom, hence one key; the strict
        // comparison would fail for them, so such pairs are passed over.
        if (k > 0 && texts[order[k - 1]] != texts[i]) {
            ASSERT_LT(atom_order_key(words[order[k - 1]]), atom_order_key(words[i])) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, AtomOrder,
                         ::testing::Values(order_case{"increasing", increasing, 30000},
                                           order_case{"decreasing", decreasing, 30000},
                                           order_case{"random", random_texts, 15000},
                                           order_case{"zigzag", zig_zag, 15000},
                                           order_case{"prefixes", common_prefixes, 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Interning a predefined name must yield the constant compiled in for its position. The literal
// words further down pin the encoding as well: 0xa0000000 plus four times the atom's number.
TEST(Atoms, PredefinedAtomsHaveTheirFixedNumbersAndInitRunsOnce) {
    init_atoms();
    uint32_t before = atom_count();
    init_atoms();
    EXPECT_EQ(atom_count(), before);
    std::vector<std::string> seen;
    for (unsigned i = 0; i < PREDEFINED_ATOM_COUNT; i++) {
        ASSERT_NE(predefined_atom_names[i], nullptr) << i;
        EXPECT_EQ(intern_atom(predefined_atom_names[i]), atom_const(predefined_atom(i))) << predefined_atom_names[i];
        seen.push_back(predefined_atom_names[i]);
    }
    std::sort(seen.begin(), seen.end());
    // After sorting, equal names would stand side by side, so finding no equal neighbours proves
    // that the names are all distinct. A duplicate would leave two numbers claiming one text.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_STREQ(atom_text(ATOM_NIL), "[]");
    EXPECT_STREQ(atom_text(atom_const(A_SPACE_LPAREN)), " (");
    EXPECT_STREQ(atom_text(atom_const(A_APPLY)), "$apply");
    EXPECT_EQ(ATOM_NIL, 0xa0000000u);
    EXPECT_EQ(atom_const(A_MUTABLE), 0xa0000000u + 4 * 69);
    // The lookups above found existing atoms throughout; a higher count would mean that some
    // predefined name had not been entered by init_atoms.
    EXPECT_EQ(atom_count(), before);
}

TEST(Atoms, ReinterningGivesTheSameWordAndNoRecord) {
    term a = intern_atom("ok_again");
    uint32_t n = atom_count();
    EXPECT_EQ(last_atom_found, atom_rec(a));
    EXPECT_EQ(intern_atom("ok_again"), a);
    // The length decides where the text ends, not a NUL: the first 8 bytes are "ok_again", so this
    // is the existing atom.
    EXPECT_EQ(intern_atom_n("ok_again_and_more", 8), a);
    EXPECT_EQ(atom_count(), n);
    EXPECT_EQ(find_atom("ok_again", 8), a);
    // find_atom answers 0 for an unknown text and makes nothing, as the unchanged count on the
    // next line confirms.
    EXPECT_EQ(find_atom("ok_agai", 7), 0u);
    EXPECT_EQ(atom_count(), n);
    term empty = intern_atom("");
    EXPECT_EQ(atom_rec(empty)->length, 0u);
    // A null pointer is accepted when the length is 0 and gives the same atom as the empty string.
    EXPECT_EQ(intern_atom_n(nullptr, 0), empty);
    EXPECT_EQ(atom_word(atom_number_of(atom_rec(a))), a);
}

TEST(Atoms, TextLengthLimitAndNulBytes) {
    init_atoms();
    // 65535 bytes is the greatest length accepted. The text one byte longer, made below, is
    // refused with 0 and leaves the count as it was.
    std::string longest(65535, 'k');
    longest[0] = 'o';
    uint32_t n = atom_count();
    term w = intern_atom(longest.c_str());
    ASSERT_NE(w, 0u);
    EXPECT_EQ(atom_count(), n + 1);
    EXPECT_EQ(atom_rec(w)->length, 65535u);
    EXPECT_EQ(text_of(atom_rec(w)), longest);
    EXPECT_EQ(intern_atom(longest.c_str()), w);

    std::string too_long = longest + "k";
    EXPECT_EQ(intern_atom(too_long.c_str()), 0u);
    // The explicit length of 11 takes in the zero byte after "ok_with" and the three letters
    // behind it; passed as a C string the text would simply end at the zero.
    EXPECT_EQ(intern_atom_n("ok_with\0nul", 11), 0u);
    EXPECT_EQ(atom_count(), n + 1);
    // Small records after a big one still land in fresh chunks.
    term after = intern_atom("ok_after_longest");
    EXPECT_STREQ(atom_text(after), "ok_after_longest");
    EXPECT_TRUE(table_is_sound());
}

TEST(Atoms, IndexTableDoublesWhenTheNumberReachesItsCapacity) {
    init_atoms();
    // The starting capacity can be checked only if the environment does not set it and earlier
    // tests in this process have not already filled the first table.
    if (!getenv("ATMTABSIZE") && atom_count() < 4096) {
        EXPECT_EQ(atom_index_capacity(), 4096u);
    }
    for (int round = 0; round < 2; round++) {
        // Fills the table to exactly its capacity, which must not grow it, and then adds one more.
        // With 4096 slots the numbers 0 to 4095 fit, and the atom numbered 4096 doubles the table
        // to 8192.
        uint32_t capacity = atom_index_capacity();
        unsigned i = 0;
        while (atom_count() < capacity) intern_atom(padded(round ? "ok_grow_b_" : "ok_grow_a_", i++).c_str());
        EXPECT_EQ(atom_index_capacity(), capacity);
        intern_atom(padded("ok_grow_last_", round).c_str());
        EXPECT_EQ(atom_index_capacity(), 2 * capacity);
    }
    // After both growths each number must still lead to the record that carries it, so no slot was
    // lost or shifted in the copying.
    for (uint32_t n = 0; n < atom_count(); n++) ASSERT_EQ(atom_number_of(atom_rec(atom_word(n))), n);
}

TEST(Atoms, TableSizeSettingIsKeptWithinBounds) {
    struct { int32_t setting; uint32_t size; } cases[] = {
        {INT32_MIN, 256}, {-1, 256}, {0, 256}, {1, 256}, {255, 256}, {256, 256},
        {1000, 1000}, {4096, 4096}, {262144, 262144}, {262145, 262144}, {INT32_MAX, 262144},
    };
    // Settings are clamped to 256 at the bottom and 262144 at the top. The cases lie on both sides
    // of each bound, with negative settings counting as too small.
    for (auto& c : cases) EXPECT_EQ(atom_table_size(c.setting), c.size) << c.setting;
}

// A program's atom past the limit is refused with the resource error noted
// and nothing made; the system's own names still get numbers from the
// reserve above the limit, and only past the reserve is a new one fatal.
TEST(Atoms, FullTableRefusesProgramAtomsAndKeepsAReserve) {
    init_atoms();
    // The limit is set relative to the current count, so exactly two more atoms fit however many
    // the earlier tests made. The old limit is kept to be put back at the end.
    uint32_t old_limit = set_atom_limit(atom_count() + 2);
    EXPECT_TRUE(atom_table_has_room());
    ASSERT_NE(try_intern_atom("ok_full_1"), 0u);
    ASSERT_NE(try_intern_atom("ok_full_2"), 0u);
    EXPECT_FALSE(atom_table_has_room());
    EXPECT_NE(try_intern_atom("ok_full_1"), 0u);  // existing atoms are still found
    uint32_t n = atom_count();
    EXPECT_EQ(try_intern_atom("ok_full_3"), 0u);
    EXPECT_EQ(given_up_error, ERR_ATOM_TABLE_FULL);
    // The refusal leaves its error noted in given_up_error; it is dropped here so that it does not
    // stay pending for whatever runs next.
    drop_given_up_error();
    // This variant is asked for its reason separately, through atom_refusal_error. Like the one
    // above it makes no atom, which the count and the failed search confirm.
    EXPECT_EQ(intern_atom_if_room("ok_full_3", 9), 0u);
    EXPECT_EQ(atom_refusal_error(), ERR_ATOM_TABLE_FULL);
    EXPECT_EQ(atom_count(), n);
    EXPECT_EQ(find_atom("ok_full_3", 9), 0u);

    // The count stands at the limit now, so these two already come out of the reserve.
    ASSERT_NE(intern_atom("ok_reserved_1"), 0u);
    ASSERT_NE(intern_reserved_atom_if_room("ok_reserved_2", 13), 0u);
    // Messages' texts stop short of the reserve's end; the fixed names go on
    // to it.
    unsigned k = 0;
    // Interns fresh texts until one is refused; the loop's body is empty because the condition
    // does the work.
    for (std::string t = padded("ok_message_", k); intern_reserved_atom_if_room(t.c_str(), t.size());
         t = padded("ok_message_", ++k)) {
    }
    // n is the count at the limit. The two reserved atoms made before the loop are part of the
    // total, so the figure does not depend on them.
    EXPECT_EQ(atom_count(), n + ATOM_RESERVE - ATOM_NAMES_KEPT);
    EXPECT_NE(intern_atom("ok_name_after_messages"), 0u);
    for (k = 0; atom_count() < n + ATOM_RESERVE; k++) intern_atom(padded("ok_reserve_", k).c_str());
    n = atom_count();
    // At the very end of the reserve this call still refuses politely with 0, whereas intern_atom
    // with the same text takes the fatal path tried next.
    EXPECT_EQ(intern_reserved_atom_if_room("ok_reserved_3", 13), 0u);

    error_state_record saved_error = error_state;
    bool saved_aborts = aborts_enabled;
    sigjmp_buf jump;
    sigjmp_buf* saved_point = recovery_point;
    // Points the fatal error's way out at this function, so that the test goes on instead of the
    // process ending. The three saved globals are put back on both paths, after the message has
    // been copied out.
    recovery_point = &jump;
    aborts_enabled = true;
    volatile bool jumped = false;
    ::testing::internal::CaptureStderr();
    // sigsetjmp returns 0 when called directly and nonzero when the fatal error jumps back, so the
    // else branch is reached only through that jump.
    if (sigsetjmp(jump, 0) == 0) {
        intern_atom("ok_reserved_3");
    } else {
        jumped = true;
    }
    ::testing::internal::GetCapturedStderr();
    std::string message = error_state.text;
    recovery_point = saved_point;
    aborts_enabled = saved_aborts;
    error_state = saved_error;

    EXPECT_TRUE(jumped);
    EXPECT_EQ(message, "the atom table is full");
    EXPECT_EQ(atom_count(), n);
    EXPECT_EQ(find_atom("ok_reserved_3", 13), 0u);
    EXPECT_TRUE(table_is_sound());

    // The call returns the previous limit, which is n less the reserve because n now marks the
    // reserve's end. The next line sees what the excessive request became: the greatest count less
    // the reserve.
    EXPECT_EQ(set_atom_limit(ATOM_MAX_COUNT + 100), n - ATOM_RESERVE);
    EXPECT_EQ(set_atom_limit(old_limit), ATOM_MAX_COUNT - ATOM_RESERVE);  // clamped
    // With the old limit back, the text refused earlier is accepted, so a refusal leaves nothing
    // behind that blocks it later.
    EXPECT_NE(try_intern_atom("ok_full_3"), 0u);
    EXPECT_EQ(atom_count(), n + 1);
}

// Lookup by text goes through the hash index: every atom is found as the
// tree has it, across the index's growths, and a text of no atom is not.
TEST(Atoms, HashIndexFindsWhatTheTreeHolds) {
    init_atoms();
    std::vector<term> made;
    // Multiples of 7 leave gaps: i * 7 + 1 is the number of no atom made here, so each round below
    // can test one text that exists and a close neighbour that does not.
    for (unsigned i = 0; i < 40000; i++) made.push_back(intern_atom(padded("ok_hash_", i * 7).c_str()));
    for (unsigned i = 0; i < made.size(); i++) {
        std::string text = padded("ok_hash_", i * 7);
        ASSERT_EQ(find_atom(text.data(), text.size()), made[i]) << text;
        ASSERT_EQ(intern_atom(text.c_str()), made[i]) << text;
        std::string none = padded("ok_hash_", i * 7 + 1);
        ASSERT_EQ(find_atom(none.data(), none.size()), 0u) << none;
    }
    EXPECT_EQ(find_atom("", 0), intern_atom(""));
    EXPECT_EQ(find_atom("ok_hash", 7), 0u);  // a prefix
    EXPECT_TRUE(table_is_sound());
}

// In a fresh process: a tree of the greatest height its size allows (a
// Fibonacci tree of height 25, built breadth first so that no rotation
// happens), a burst of increasing texts below its deepest leaf, then a
// program's atoms up to their limit, the system's through the reserve up to
// the real limit, where one more is fatal.
void deep_tree_then_full_table() {
    init_atoms();
    const int height = 25;
    std::vector<long> size(height + 1, 0);
    size[1] = 1;
    // The fewest nodes a balanced tree of height h can have: one root, a subtree of height h - 1
    // and one of h - 2. The sizes run 1, 2, 4, 7, 12 and reach 196417 at height 25.
    for (int h = 2; h <= height; h++) size[h] = size[h - 1] + size[h - 2] + 1;
    // A subtree still to be built: its height, and the rank its smallest text has in the whole
    // tree.
    struct pending { int h; long first_rank; };
    std::vector<pending> queue{{height, 0}};
    for (size_t i = 0; i < queue.size(); i++) {
        // Copied, not referenced, because the push_back calls below can move the vector's storage
        // while this entry is in use.
        pending p = queue[i];
        // A subtree of height 1 queues children of heights 0 and -1; both are empty and stop here,
        // which also keeps the index into size from going negative.
        if (p.h <= 0) continue;
        // The left subtree takes the first size[h - 1] ranks and the root comes right after it. At
        // the top that is rank 121392, with the right subtree starting at 121393.
        long rank = p.first_rank + size[p.h - 1];
        intern_atom(padded("ok_fib_", unsigned(rank) * 4).c_str());
        queue.push_back({p.h - 1, p.first_rank});
        queue.push_back({p.h - 2, rank + 1});
    }
    // These texts extend "ok_fib_0000000" and so sort between it and "ok_fib_0000004". Rank 0 ends
    // the leftmost path, the longest one as the left side is the higher at each node.
    for (unsigned k = 0; k < 30000; k++) intern_atom(padded("ok_fib_0000000_", k).c_str());
    // Each step has its own exit code, so a failing death test shows which check stopped the
    // child.
    if (!table_is_sound()) exit(3);
    for (unsigned k = 0; atom_table_has_room(); k++) try_intern_atom(padded("ok_fill_", k).c_str());
    if (atom_count() != ATOM_MAX_COUNT - ATOM_RESERVE || try_intern_atom("ok_refused")) exit(4);
    for (unsigned k = 0; atom_count() < ATOM_MAX_COUNT; k++) intern_atom(padded("ok_reserve_", k).c_str());
    if (!table_is_sound()) exit(6);
    // Looking up an existing atom must work even with no number left; only a new text may be
    // fatal.
    intern_atom(padded("ok_fill_", 0).c_str());  // found, not made
    intern_atom("ok_one_too_many");
    // Reached only if the call above returned, and then the exit code differs from the 255 the
    // test expects.
    exit(5);
}

TEST(AtomsDeathTest, DeepestTreeAndTheRealLimit) {
    // The threadsafe style runs the test program afresh for the child, so the table starts without
    // the atoms of the tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(deep_tree_then_full_table(), ::testing::ExitedWithCode(255), "the atom table is full");
}

// A text with the mode and the escape flag expected of its atom: in the cases 0 goes with plain
// names, 1 with texts that need quotes, 2 with symbol atoms and 4 with solo atoms.
struct mode_case {
    const char* text;
    int mode;
    bool escapes;
};

TEST(AtomQuoting, ModesAndEscapesFromTheText) {
    const mode_case cases[] = {
        {"abc", 0, false}, {"a_B9", 0, false}, {"\xe9t\xe9", 0, false},
        {"", 1, false}, {"Abc", 1, false}, {"_x", 1, false}, {"_", 1, false}, {"9a", 1, false},
        {"a b", 1, false}, {"don't", 1, true}, {"ab-c", 1, false}, {".", 1, false},
        {"/*", 1, false}, {"/**", 1, false}, {"/*\\", 1, true}, {"[", 1, false}, {"a,b", 1, false}, {"'", 1, true},
        {"a\tb", 1, true}, {"a\\b", 1, true}, {"\x96", 1, true}, {"\xc9t\xe9", 1, false},
        {"+", 2, false}, {"=..", 2, false}, {"/", 2, false}, {"*/", 2, false}, {"..", 2, false},
        {"\\", 2, false}, {"\xd7", 2, false}, {"\xa1\xbf", 2, false},
        {"!", 4, false}, {";", 4, false}, {"[]", 4, false}, {"{}", 4, false},
    };
    for (const mode_case& c : cases) {
        term a = intern_atom(c.text);
        uint32_t info = atom_rec(a)->info;
        EXPECT_EQ(atom_mode_of(a), c.mode) << "'" << c.text << "'";
        EXPECT_EQ((info & ATOM_ESCAPES) != 0, c.escapes) << "'" << c.text << "'";
    }
    // The empty atom is symbolic and needs quotes; the solo atoms only solo.
    EXPECT_TRUE(atom_rec(intern_atom(""))->info & ATOM_SYMBOLIC);
    // The mask keeps four flag bits of the info word, so the comparison fails if another of them
    // is set beside the solo flag.
    EXPECT_EQ(atom_rec(intern_atom("[]"))->info & 0x3cu, ATOM_SOLO);
}

TEST(AtomQuoting, ModeOfNonAtomsIsNone) {
    // Sixteen bytes are four cells, laid out by hand: a bound cell, an unbound one that refers to
    // itself, and a structure f(1) in the last two.
    auto* cells = static_cast<term*>(block_alloc(16));
    eaddr a = space_addr(cells);
    cells[0] = intern_atom("+");               // a bound variable leads to its atom
    cells[1] = global_ref(a + 4);              // unbound
    cells[2] = functor_word(intern_atom("f"), 1);
    cells[3] = make_small(1);
    EXPECT_EQ(atom_mode_of(global_ref(a)), 2);
    EXPECT_EQ(atom_mode_of(global_ref(a + 4)), -1);
    EXPECT_EQ(atom_mode_of(make_small(7)), -1);
    EXPECT_EQ(atom_mode_of(make_struct(a + 8)), -1);
    // The same two cells serve as a list here; a term that is no atom has mode -1 whatever its
    // cells hold.
    EXPECT_EQ(atom_mode_of(make_list(a + 8)), -1);
    block_free(cells, 16);
}

TEST(AtomQuoting, BuiltinComparesABoundMode) {
    worker* w = engine_worker;
    // The argument registers belong to the shared worker, so their contents are put back at the
    // end for the tests that follow.
    term saved0 = w->x[0], saved1 = w->x[1];
    struct { const char* text; int32_t mode; int result; } cases[] = {
        {"abc", 0, 1}, {"abc", 1, 0}, {"Abc", 1, 1}, {"=..", 2, 1}, {"{}", 4, 1}, {"{}", 0, 0},
    };
    for (auto& c : cases) {
        w->x[0] = intern_atom(c.text);
        w->x[1] = make_small(c.mode);
        EXPECT_EQ(bip_atom_mode(w), c.result) << c.text << " " << c.mode;
    }
    // An integer has no mode, so the built-in fails even for mode 0, the mode of a plain atom.
    w->x[0] = make_small(3);
    w->x[1] = make_small(0);
    EXPECT_EQ(bip_atom_mode(w), 0);
    w->x[0] = saved0;
    w->x[1] = saved1;
}

}  // namespace
