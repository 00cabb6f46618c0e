// The key hash's golden values: keys of existing databases depend on them.
#include "hx_support.h"

namespace {

int32_t hash_of(std::initializer_list<const char*> texts) {
    uint32_t h = 0;
    for (const char* t : texts) h = hx_hash_bytes(h, t, strlen(t));
    return hx_hash_result(h);
}

TEST(KeyHash, GoldenValues) {
    EXPECT_EQ(hash_of({"abc"}), 12220004);          // [abc]
    EXPECT_EQ(hash_of({"a", "b", "c"}), 12220004);  // [a,b,c]: one run of bytes
    EXPECT_EQ(hash_of({}), -33554432);              // [] and every non-compound term
    EXPECT_EQ(hash_of({"", ""}), -33554432);        // elements with no text add nothing
    EXPECT_EQ(hash_of({"\xff"}), hx_hash_result(20180)) << "bytes index the table unsigned";
    EXPECT_EQ(hash_of({"a"}), hx_hash_result(43845));
}

}  // namespace
