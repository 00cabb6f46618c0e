// Hash tables: the fixed probe sequence, rebuild sizes, deletion, defaults
// and the deferred freeing of tables that enumerations may be walking.
#include <gtest/gtest.h>

#include <vector>

#include "engine/hash_table.h"
#include "engine/block_alloc.h"
#include "engine/predicates.h"

namespace {

uint32_t slot_index(hash_table* t, hash_slot* s) { return uint32_t(s - t->slots); }

TEST(HashTable, ProbeSequenceGoldenOffsets) {
    // Keys that all start at offset 0; the slots they land in follow the
    // probe with the step starting at 0x55555555 and growing by 8.
    struct golden {
        uint32_t slots;
        std::vector<uint32_t> keys;
        std::vector<uint32_t> expected;
    };
    const golden cases[] = {
        {8, {0xa0000000, 0xa0000020, 0xa0000040, 0xa0000060}, {0, 3, 7, 4}},
        {16, {0xa0000000, 0xa0000040, 0xa0000080}, {0, 11, 7}},
        {8, {0xa0000004, 0xa0000024}, {1, 4}},  // start at offset 8
    };
    for (const golden& c : cases) {
        hash_table* t = hash_new(c.slots, 0);
        for (size_t i = 0; i < c.keys.size(); i++) {
            hash_slot* s = hash_insert(&t, c.keys[i]);
            s->value = 1;
            EXPECT_EQ(slot_index(t, s), c.expected[i]) << "key " << std::hex << c.keys[i];
        }
        for (size_t i = 0; i < c.keys.size(); i++)
            EXPECT_EQ(slot_index(t, hash_lookup(t, c.keys[i])), c.expected[i]);
        hash_free(t);
    }
}

TEST(HashTable, NewTableHoldsDefaultAndAbsentKeysReadIt) {
    hash_table* t = hash_new(4, 77);
    EXPECT_EQ(t->mask, 24u);
    EXPECT_EQ(t->count, 0u);
    hash_slot* s = hash_lookup(t, 0xa0001230);
    EXPECT_EQ(s->key, 0u);
    EXPECT_EQ(s->value, 77u);
    hash_free(t);
}

TEST(HashTable, OneSlotTableGrowsToEightOnFirstInsertAndKeepsTheKey) {
    hash_table* t = hash_new(1, 0);
    hash_slot* s = hash_insert(&t, 0xa0000100);
    EXPECT_EQ(hash_slot_count(t), 8u);
    // The new key survived the rebuild that its own insertion caused.
    EXPECT_EQ(s->key, 0xa0000100u);
    EXPECT_EQ(s->value, 0u);
    EXPECT_EQ(t->count, 1u);
    s->value = 9;
    EXPECT_EQ(hash_lookup(t, 0xa0000100)->value, 9u);
    hash_free(t);
}

TEST(HashTable, RebuildSizeFollowsLiveEntriesAndDropsDeleted) {
    // live entries -> slots after rebuild: the least power of two >= 8 that
    // is not below 8 * live / 3.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 8}, {3, 8}, {4, 16}, {6, 16}, {7, 32}, {12, 32}, {13, 64}};
    for (auto [live, expected] : cases) {
        hash_table* t = hash_new(64, 0);
        for (uint32_t i = 0; i < live + 3; i++) {
            hash_slot* s = hash_lookup(t, 0xa0000000 + 4 * (i + 1));
            s->key = 0xa0000000 + 4 * (i + 1);
            s->value = i < live ? 100 + i : 0;  // the last three are deleted
            t->count++;
        }
        hash_rebuild(&t, 5, true);
        EXPECT_EQ(hash_slot_count(t), expected) << "live " << live;
        EXPECT_EQ(t->count, live);
        for (uint32_t i = 0; i < live + 3; i++) {
            hash_slot* s = hash_lookup(t, 0xa0000000 + 4 * (i + 1));
            if (i < live)
                EXPECT_EQ(s->value, 100 + i);
            else
                EXPECT_EQ(s->key, 0u) << "deleted entries are dropped";
        }
        EXPECT_EQ(hash_lookup(t, 0xa0fff000)->value, 5u) << "the rebuild's default";
        hash_free(t);
    }
}

TEST(HashTable, InsertKeepsTablesAtMostHalfFull) {
    block_free(block_alloc(8), 8);  // the small-cell pool exists before counting
    int32_t before = program_space;
    hash_table* t = hash_new(2, 0);
    for (uint32_t i = 1; i <= 200; i++) {
        hash_slot* s = hash_insert(&t, 0xa0000000 + 4 * i);
        s->value = i;
        EXPECT_LE(2 * t->count, hash_slot_count(t));
    }
    for (uint32_t i = 1; i <= 200; i++) ASSERT_EQ(hash_lookup(t, 0xa0000000 + 4 * i)->value, i);
    hash_free(t);
    EXPECT_EQ(program_space, before) << "rebuilds by insertion free the old tables at once";
}

TEST(HashTable, DeletionIsFoundUntilRebuild) {
    hash_table* t = hash_new(8, 0);
    hash_insert(&t, 0xa0000010)->value = 1;
    hash_insert(&t, 0xa0000030)->value = 2;
    EXPECT_TRUE(hash_delete(t, 0xa0000010));
    EXPECT_FALSE(hash_delete(t, 0xa0000050));
    hash_slot* s = hash_lookup(t, 0xa0000010);
    EXPECT_EQ(s->key, 0xa0000010u);
    EXPECT_EQ(s->value, 0u);
    EXPECT_EQ(t->count, 2u);
    hash_rebuild(&t, 0, true);
    EXPECT_EQ(t->count, 1u);
    EXPECT_EQ(hash_lookup(t, 0xa0000010)->key, 0u);
    EXPECT_EQ(hash_lookup(t, 0xa0000030)->value, 2u);
    hash_free(t);
}

TEST(HashTable, StoreGrowDefersTheOldTableToTheGcdefBin) {
    gcdef_bin_empty();
    hash_table* t = hash_new(2, 0);
    hash_table* first = t;
    hash_slot* s = hash_lookup(t, 0xa0000040);
    hash_store_grow(&t, s, 0xa0000040, 11);
    EXPECT_EQ(t, first);
    s = hash_lookup(t, 0xa0000080);
    int32_t before = program_space;
    hash_store_grow(&t, s, 0xa0000080, 12);
    ASSERT_NE(t, first);
    EXPECT_EQ(hash_slot_count(t), 8u);
    EXPECT_EQ(gcdef_bin_count(), 1u);
    // An enumeration holding the old table can still read it.
    EXPECT_EQ(hash_lookup(first, 0xa0000040)->value, 11u);
    EXPECT_EQ(hash_lookup(t, 0xa0000080)->value, 12u);
    gcdef_bin_empty();
    EXPECT_EQ(gcdef_bin_count(), 0u);
    EXPECT_LE(program_space, before + int32_t(hash_table_bytes(8) + 4));
    hash_free(t);
}

}  // namespace
