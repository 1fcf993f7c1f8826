#include "mail/SubjectDecoder.h"

#include <gtest/gtest.h>

#include "mail/Sanitizer.h"
#include "support/Tables.h"

// The table is checked against Python's email package as well (email_reference_test.py).
TEST(SubjectDecoder, DecodesAndNamesEveryCaseOfTheTable) {
    for (const auto& row : readTable("subjects.tsv")) {
        ASSERT_EQ(row.size(), 5u) << row.front();
        SCOPED_TRACE(row[0]);
        const std::string text = SubjectDecoder::decode(unescape(row[1]));
        EXPECT_EQ(text, unescape(row[2]));
        EXPECT_EQ(Sanitizer::ofText(text, 27), row[3]);
    }
}

// Without encoded words or 8-bit bytes the names are those of the byte rule. (A line feed
// only joins the lines of a folded field.)
TEST(SubjectDecoder, AnAsciiSubjectGivesTheNameOfTheByteRule) {
    for (int byte = 0; byte < 0x80; ++byte) {
        if (byte == '\n') continue;
        for (const std::string& subject : {"a" + std::string(1, static_cast<char>(byte)) + "a",
                                           std::string(1, static_cast<char>(byte)) + "x"}) {
            SCOPED_TRACE(byte);
            Sanitizer bytes(27, true);
            bytes.add(subject);
            EXPECT_EQ(Sanitizer::ofText(SubjectDecoder::decode(subject), 27), bytes.result());
        }
    }
}

TEST(Sanitizer, CutsNamesByCharacters) {
    struct Case {
        std::string name;
        std::size_t characters;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"ab", 3, "ab"},
        {"", 3, ""},
        {"Äpfel", 2, "Äp"},
        {"会議のお知らせ", 4, "会議のお"},
        {"😀ab", 1, "😀"},
        {"e\xcc\x81x", 1, "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sanitizer::cut(c.name, c.characters), c.expected);
    }
}
