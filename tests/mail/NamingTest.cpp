#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/Sanitizer.h"
#include "support/NamingFixture.h"

TEST_F(FileNaming, SanitizeKeepsExactlyTheAsciiLettersAndDigits) {
    for (int byte = 0; byte < 256; ++byte) {
        const char character = static_cast<char>(byte);
        const bool kept = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z');
        SCOPED_TRACE("byte " + std::to_string(byte));
        EXPECT_EQ(sanitized(std::string("a") + character + "a"),
                  kept ? std::string("a") + character + "a" : "a_a");
    }
}

TEST_F(FileNaming, SanitizeReplacesEachRunByOneUnderscore) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Re: Hello, World!", "Re_Hello_World_"},
        {"a__b", "a_b"},
        {"a - b", "a_b"},
        {"[x]", "_x_"},
        {"???", "_"},
        {"Caf\xc3\xa9", "Caf_"},
        {"=?ISO-8859-1?Q?Caf=E9?=", "_ISO_8859_1_Q_Caf_E9_"},
        {"", ""},
    };
    for (const auto& [subject, expected] : cases) {
        SCOPED_TRACE(subject);
        EXPECT_EQ(sanitized(subject), expected);
    }
}

TEST_F(FileNaming, RepeatedSubjectsAreNumberedFromOne) {
    EXPECT_EQ(take("Re: Hello, World!"), "Re_Hello_World_");
    EXPECT_EQ(take("Re: Hello, World!"), "Re_Hello_World_0001");
    EXPECT_EQ(take("Re: Hello, World!"), "Re_Hello_World_0002");
    EXPECT_EQ(take("???"), "_");
}

TEST_F(FileNaming, LongSubjectsAreCutTo27AndNumberedOnesTo23) {
    EXPECT_EQ(take("Re: [list] Very long subject line here"), "Re_list_Very_long_subject_l");
    EXPECT_EQ(take("Re: [list] Very long subject line here"), "Re_list_Very_long_subje0001");
    EXPECT_EQ(take("Re: [list] Very long subject line here"), "Re_list_Very_long_subje0002");

    const std::string exactly27 = "abcdefghijklmnopqrstuvwxyz0";
    EXPECT_EQ(take(exactly27), exactly27);
    EXPECT_EQ(take(exactly27), "abcdefghijklmnopqrstuvw0001");

    // Unlike the names above in more than case, for file systems that ignore it.
    const std::string exactly23 = "ABCDEFGHIJKLMNOPQRSTUV1";
    EXPECT_EQ(take(exactly23), exactly23);
    EXPECT_EQ(take(exactly23), exactly23 + "0001");
}

TEST_F(FileNaming, NoSubjectNamesCountAcrossMessagesAndSkipTakenNumbers) {
    writeFile(dir / "no_subject000001.eml", "");
    writeFile(dir / "no_subject000002.eml", "");
    EXPECT_EQ(take(""), "no_subject000003");
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(take("a subject"), "a_subject");
    EXPECT_EQ(take(""), "no_subject000004");
}

TEST_F(FileNaming, TheNumberGrowsPastFourDigits) {
    for (int number = 1; number <= 9999; ++number) {
        writeFile(dir / ("Busy" + Mail::toString(number, 4) + ".eml"), "");
    }
    writeFile(dir / "Busy.eml", "");
    EXPECT_EQ(take("Busy"), "Busy10000");
    EXPECT_EQ(take("Busy"), "Busy10001");
}

TEST_F(FileNaming, NamesFoundTakenInTheRunAreNotRetestedButStillAvoided) {
    for (int index = 0; index < 5; ++index) take("Same");
    // A name that appeared behind the run's back is still found by its test.
    writeFile(dir / "Same0005.eml", "");
    EXPECT_EQ(take("Same"), "Same0006");
    // A subject that sanitizes to another's numbered name collides with it too.
    EXPECT_EQ(take("Same0001"), "Same00010001");
}

TEST_F(FileNaming, ToStringFillsToTheWidthAndNeverCuts) {
    EXPECT_EQ(Mail::toString(7, 4), "0007");
    EXPECT_EQ(Mail::toString(12345, 4), "12345");
    EXPECT_EQ(Mail::toString(7L, 6), "000007");
    EXPECT_EQ(Mail::toString(1234567L, 6), "1234567");
}

TEST(Sanitizer, TheSubjectIsTrimmedSanitizedAndCutWhateverItsPieces) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Hello  ", "Hello"},
        {" \t!x", "_x"},
        {"x! \r", "x_"},
        {"a \t b", "a_b"},
        {"   ", ""},
        {"!", "_"},
        {std::string(40, 'x'), std::string(27, 'x')},
        {std::string(26, 'x') + " y", std::string(26, 'x') + "_"},
    };
    for (const auto& [value, expected] : cases) {
        for (std::size_t cut = 0; cut <= value.size(); ++cut) {
            SCOPED_TRACE("'" + value + "' cut at " + std::to_string(cut));
            Sanitizer sanitizer(Mail::longestSubject, true);
            sanitizer.add(value.substr(0, cut));
            sanitizer.add(value.substr(cut));
            EXPECT_EQ(sanitizer.result(), expected);
        }
    }
}
