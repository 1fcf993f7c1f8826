#include "mail/DigestSet.h"

#include <gtest/gtest.h>

#include <random>

namespace {
Sha256::Digest randomDigest(std::mt19937& random) {
    Sha256::Digest digest;
    for (auto& byte : digest) byte = static_cast<std::uint8_t>(random());
    return digest;
}
}  // namespace

// A table that lost digests when it grew, or kept them in more than 32 bytes each.
TEST(DigestSet, KeepsEveryDigestThroughItsGrowthInUnder32BytesEach) {
    std::mt19937 random(32);
    std::vector<Sha256::Digest> added;
    DigestSet set;
    for (int index = 0; index < 50000; ++index) {
        added.push_back(randomDigest(random));
        ASSERT_TRUE(set.insert(added.back()));
    }
    for (const Sha256::Digest& digest : added) {
        ASSERT_TRUE(set.contains(digest));
        ASSERT_FALSE(set.insert(digest));
    }
    for (int index = 0; index < 50000; ++index) ASSERT_FALSE(set.contains(randomDigest(random)));
    EXPECT_EQ(set.size(), added.size());
    EXPECT_LT(set.bytes(), 32 * set.size());
}

// The digest whose first bytes are all zero is no empty slot, and a digest that differs only
// after the bytes kept is taken for the same: the chance the table's comment gives.
TEST(DigestSet, TellsDigestsByTheirFirstSixteenBytes) {
    DigestSet set;
    Sha256::Digest zero{};
    EXPECT_FALSE(set.contains(zero));
    EXPECT_TRUE(set.insert(zero));
    EXPECT_TRUE(set.contains(zero));
    EXPECT_FALSE(set.insert(zero));
    Sha256::Digest one{};
    one[15] = 1;
    EXPECT_FALSE(set.contains(one));
    EXPECT_TRUE(set.insert(one));
    Sha256::Digest sameStart = one;
    sameStart[31] = 7;
    EXPECT_TRUE(set.contains(sameStart));
    EXPECT_EQ(set.size(), 2u);
}

// The digests of nettle are those every tool gives.
TEST(Sha256, GivesTheKnownDigests) {
    const struct {
        const char* text;
        const char* digest;
    } rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Sha256 hash;
        const std::string text = row.text;
        // In two pieces, as a file's bytes come.
        hash.add(text.data(), text.size() / 2);
        hash.add(text.data() + text.size() / 2, text.size() - text.size() / 2);
        EXPECT_EQ(Sha256::hex(hash.finish()), row.digest);
    }
}
