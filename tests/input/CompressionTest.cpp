/*
 * Checks that compressionOf names a format only when the whole of its fixed header fits. A
 * beginning that could still grow into a header gives no value while more may come, and none once
 * the input has ended, as the two BZh9 cases show.
 */
#include "input/Compression.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string start;
    bool ended;
    std::optional<Compression> expected;
};

}  // namespace

TEST(Compression, TheWholeFixedHeaderDecidesNotTheFirstByte) {
    using std::string_literals::operator""s;
    // The s suffix keeps null bytes, at which a plain literal would end when made into a string.
    // The xz literals are split because the escape would otherwise take the 7 as a further hex
    // digit. P*M! shares its first three bytes with a skippable zstd frame and fails only at the
    // fourth.
    const std::vector<Case> cases = {
        {"From a\n", false, Compression::none},
        {"", true, Compression::none},
        {"", false, std::nullopt},
        {"\x1f\x8b\x08\x00"s, false, Compression::gzip},
        {"\x1f\x8b\x08\x08"s, false, Compression::gzip},
        {"\x1f\x8b\x08\x20"s, false, Compression::none},  // a reserved flag
        {"\x1f\x8b\x07\x00"s, false, Compression::none},  // not deflate
        {"\x1f\x8b"s, false, std::nullopt},
        {"\x1f\x8b"s, true, Compression::none},
        {"BZh91AY&SY", false, Compression::bzip2},
        {"BZh1\x17\x72\x45\x38\x50\x90", false, Compression::bzip2},  // an empty stream
        {"BZh01AY&SY", false, Compression::none},
        {"BZh9 notes", false, Compression::none},
        {"BZh9", false, std::nullopt},
        {"BZh9", true, Compression::none},
        {"\xfd" "7zXZ\0\0"s, false, Compression::xz},
        {"\xfd" "7zXZ\0\x01"s, false, Compression::none},
        {"\xfd" "7zXZ"s, true, Compression::none},
        {"\x28\xb5\x2f\xfd"s, false, Compression::zstd},
        {"\x28\xb5\x2f\xfe"s, false, Compression::none},
        {"\x28\xb5\x2f"s, false, std::nullopt},
        {"\x50\x2a\x4d\x18"s, false, Compression::zstd},  // a skippable frame first
        {"\x5f\x2a\x4d\x18"s, false, Compression::zstd},
        {"P*M!", false, Compression::none},
        {"P*M", true, Compression::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.start) + (c.ended ? " ended" : ""));
        EXPECT_EQ(compressionOf(c.start, c.ended), c.expected);
    }
}
