/*
 * Checks how a subject turns into the name of a message file: which characters survive, where the
 * name is cut, and which number it gets when it is taken. The FileNaming tests mostly go through
 * sanitized and take and compare the bare name without .eml; take's answer depends on the calls
 * before it in the same test, so their order is part of each expectation. The other tests drive
 * Sanitizer, comparableName or a Naming over an opened Directory themselves. A name counts as
 * taken when a file has it or when the run has already handed it out, and both sources are tested
 * apart and together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "mail/NameForm.h"
#include "mail/Naming.h"
#include "mail/Sanitizer.h"
#include "platform/Directory.h"
#include "support/NamingFixture.h"

TEST_F(FileNaming, SanitizeKeepsExactlyTheAsciiLettersAndDigits) {
    // The counter is an int because a char cannot reach 256, so the loop would never end.
    for (int byte = 0; byte < 256; ++byte) {
        const char character = static_cast<char>(byte);
        const bool kept = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= 'a' && byte <= 'z');
        SCOPED_TRACE("byte " + std::to_string(byte));
        // A letter on each side keeps the byte in the middle, so a blank is tested as a character
        // to replace and not as one at an end. The underscore gives a_a whether it is kept or
        // replaced.
        EXPECT_EQ(sanitized(std::string("a") + character + "a"),
                  kept ? std::string("a") + character + "a" : "a_a");
    }
}

TEST_F(FileNaming, SanitizeReplacesEachRunByOneUnderscore) {
    // A run may mix different characters and include underscores already there: the three of " - "
    // become one, and so do the two UTF-8 bytes of an accented letter. An encoded word is not
    // decoded at this level; its punctuation is replaced like any other.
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
    // The first use of a name carries no number, so 0001 marks the second message and 0002 the
    // third.
    EXPECT_EQ(take("Re: Hello, World!"), "Re_Hello_World_");
    EXPECT_EQ(take("Re: Hello, World!"), "Re_Hello_World_0001");
    EXPECT_EQ(take("Re: Hello, World!"), "Re_Hello_World_0002");
    EXPECT_EQ(take("???"), "_");
}

TEST_F(FileNaming, LongSubjectsAreCutTo27AndNumberedOnesTo23) {
    // 27 characters is the whole length with the number: the repeated name gives up four, from
    // "subject_l" back to "subje", to make room for 0001.
    EXPECT_EQ(take("Re: [list] Very long subject line here"), "Re_list_Very_long_subject_l");
    EXPECT_EQ(take("Re: [list] Very long subject line here"), "Re_list_Very_long_subje0001");
    EXPECT_EQ(take("Re: [list] Very long subject line here"), "Re_list_Very_long_subje0002");

    // At exactly 27 nothing is cut until a number is needed; then x, y, z and 0 make way for it.
    const std::string exactly27 = "abcdefghijklmnopqrstuvwxyz0";
    EXPECT_EQ(take(exactly27), exactly27);
    EXPECT_EQ(take(exactly27), "abcdefghijklmnopqrstuvw0001");

    // Unlike the names above in more than case, for file systems that ignore it.
    const std::string exactly23 = "ABCDEFGHIJKLMNOPQRSTUV1";
    // 23 characters and four digits make 27, so this is the longest name that keeps all its
    // characters when numbered.
    EXPECT_EQ(take(exactly23), exactly23);
    EXPECT_EQ(take(exactly23), exactly23 + "0001");
}

TEST_F(FileNaming, NoSubjectNamesCountAcrossMessagesAndSkipTakenNumbers) {
    writeFile(dir / "no_subject000001.eml", "");
    writeFile(dir / "no_subject000002.eml", "");
    // Numbers 1 and 2 are taken by files, so the count starts at 3. The named message in between
    // does not use up a number, and the next one without a subject gets 4.
    EXPECT_EQ(take(""), "no_subject000003");
    EXPECT_EQ(take("a subject"), "a_subject");
    EXPECT_EQ(take(""), "no_subject000004");
}

TEST_F(FileNaming, TheNumberGrowsPastFourDigits) {
    // Takes every four-digit number from Busy0001 to Busy9999, and the plain name below, so that
    // the first free name needs a fifth digit.
    for (int number = 1; number <= 9999; ++number) {
        writeFile(dir / ("Busy" + Naming::numbered(number, 4) + ".eml"), "");
    }
    writeFile(dir / "Busy.eml", "");
    EXPECT_EQ(take("Busy"), "Busy10000");
    EXPECT_EQ(take("Busy"), "Busy10001");
}

TEST_F(FileNaming, NamesFoundTakenInTheRunAreNotRetestedButStillAvoided) {
    // Hands out Same and then Same0001 to Same0004, so the next number to try is 5.
    for (int index = 0; index < 5; ++index) take("Same");
    // A name that appeared behind the run's back is still found by its test.
    writeFile(dir / "Same0005.eml", "");
    EXPECT_EQ(take("Same"), "Same0006");
    // A subject that sanitizes to another's numbered name collides with it too.
    EXPECT_EQ(take("Same0001"), "Same00010001");
}

TEST_F(FileNaming, ToStringFillsToTheWidthAndNeverCuts) {
    // The width is a minimum: 7 is filled with zeros to 0007, while 12345 keeps its five digits.
    // Cutting it would give a number already used. Both int and long are accepted.
    EXPECT_EQ(Naming::numbered(7, 4), "0007");
    EXPECT_EQ(Naming::numbered(12345, 4), "12345");
    EXPECT_EQ(Naming::numbered(7L, 6), "000007");
    EXPECT_EQ(Naming::numbered(1234567L, 6), "1234567");
}

TEST(Sanitizer, TheSubjectIsTrimmedSanitizedAndCutWhateverItsPieces) {
    // Blanks at the ends go before anything is replaced, or "  Hello  " would give _Hello_ and a
    // subject of blanks an underscore instead of nothing. In the last case the blank is followed
    // by y, so it is no trailing one: it becomes the 27th character and y is cut off.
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
        // Cuts at 0 and at the full size are included, so either piece may be empty. A cut inside
        // a run or among the blanks must not yield a second underscore or lose one.
        for (std::size_t cut = 0; cut <= value.size(); ++cut) {
            SCOPED_TRACE("'" + value + "' cut at " + std::to_string(cut));
            Sanitizer sanitizer(Naming::longestSubject, true);
            sanitizer.add(value.substr(0, cut));
            sanitizer.add(value.substr(cut));
            EXPECT_EQ(sanitizer.result(), expected);
        }
    }
}

TEST_F(FileNaming, ARetriedNumberSkipsEveryNumberTakenBefore) {
    EXPECT_EQ(take("A0001"), "A0001");
    EXPECT_EQ(take("A0002"), "A0002");
    EXPECT_EQ(take("A"), "A");
    // A is taken, and the subjects above took A0001 and A0002, so the search passes over both and
    // ends at 3.
    EXPECT_EQ(take("A"), "A0003");
}

// Names the run handed out are known without a file: whatever made one, a subject, a stem and
// its number or the counter of messages without a subject, no other way of making it may
// give it again. And only those: a free name is never thought taken.
TEST_F(FileNaming, NoNameIsHandedOutTwiceAndNoFreeNameIsPassedOver) {
    // 23 is the part of a long name that stays before a number. Both subjects with b are cut to
    // the same 27 characters, so the second needs a number; 0001 was already handed out as a
    // subject, which leaves 0002.
    const std::string a23 = std::string(23, 'a');
    const bool folds = Directory::ignoresCase();
    // Different routes can lead to the same text: X1 with number 1 is X10001, which a later
    // subject may spell out. The long row is the opposite check: X00001, X0000 and X10001 only
    // look like numbered forms of X, were never handed out, and must come back unchanged.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"X0001", "X", "X", "X"}, {"X0001", "X", "X0002", "X0003"}},
        {{"X", "X", "X0001", "X0001"}, {"X", "X0001", "X00010001", "X00010002"}},
        {{"X", "X", "X1", "X1", "X10001"}, {"X", "X0001", "X1", "X10001", "X100010001"}},
        {{"no_subject000002", "", "", ""},
         {"no_subject000002", "no_subject000001", "no_subject000003", "no_subject000004"}},
        {{"", "no_subject000001"}, {"no_subject000001", "no_subject0000010001"}},
        {{a23 + "0001", a23 + "bbbbbbb", a23 + "bbbbzz"},
         {a23 + "0001", a23 + "bbbb", a23 + "0002"}},
        {{"X", "X", "X00001", "X0000", "X10001", "X1", "no_subject0000001", "no_subject000000"},
         {"X", "X0001", "X00001", "X0000", "X10001", "X1", "no_subject0000001",
          "no_subject000000"}},
        {{"Re: hello", "RE: Hello", "re hello"},
         folds ? std::vector<std::string>{"Re_hello", "RE_Hello0001", "re_hello0002"}
               : std::vector<std::string>{"Re_hello", "RE_Hello", "re_hello"}},
    };
    for (const auto& [subjects, expected] : cases) {
        SCOPED_TRACE(subjects.front() + " ...");
        // Each case gets an empty directory and a Naming of its own, as names recorded for one
        // case would shift the numbers of the next.
        TempDir empty;
        Directory outputDir;
        ASSERT_TRUE(outputDir.open(empty.path()));
        Naming naming(outputDir);
        std::vector<std::string> names;
        // No file is made: the names must come from the record alone.
        for (const std::string& subject : subjects)
            names.push_back(naming.next(sanitized(subject)).stem().string());
        EXPECT_EQ(names, expected);
    }
}

// The same with a date in front: a no-subject name with a prefix is handed out once too.
TEST(Naming, NamesWithAPrefixAreHandedOutOnceWhateverMadeThem) {
    const std::string d = "2025-12-02_0800_";
    struct Case {
        std::vector<std::pair<std::string, std::string>> prefixedSubjects;
        std::vector<std::string> expected;
    };
    // A prefix is part of the name that is compared, but the counter for messages without a
    // subject is shared: after 1 without a date, the dated one gets 2. The plain no_subject000002
    // is then still free, since only its dated form was handed out.
    const std::vector<Case> cases = {
        {{{d, ""}, {d, "no_subject000001"}}, {d + "no_subject000001", d + "no_subject0000010001"}},
        {{{d, "no_subject000002"}, {d, ""}, {d, ""}},
         {d + "no_subject000002", d + "no_subject000001", d + "no_subject000003"}},
        {{{"", ""}, {d, ""}, {"", "no_subject000002"}},
         {"no_subject000001", d + "no_subject000002", "no_subject000002"}},
        {{{d, "X"}, {d, "X"}, {d, "X0001"}}, {d + "X", d + "X0001", d + "X00010001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front() + " ...");
        TempDir empty;
        Directory outputDir;
        ASSERT_TRUE(outputDir.open(empty.path()));
        Naming naming(outputDir);
        std::vector<std::string> names;
        // The subjects go in as they are, so the table holds them already sanitized. The pair has
        // the prefix first, while choose takes it second.
        for (const auto& [prefix, subject] : c.prefixedSubjects)
            names.push_back(naming.choose(subject, prefix));
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(FileNaming, TheListingKeepsOnlyNamesOfMessageFiles) {
    // Only the full extension .eml makes a name taken: Hello.txt and Hello.emlx leave Hello free,
    // while Taken.eml forces a number. The files are written before the Naming is made.
    for (const char* name : {"Hello.txt", "Hello.emlx", "Taken.eml"}) writeFile(dir / name, "");
    Naming naming(directory);
    EXPECT_EQ(naming.next("Hello").filename(), "Hello.eml");
    EXPECT_EQ(naming.next("Taken").filename(), "Taken0001.eml");
}

TEST_F(FileNaming, AFileMovesOnPastEveryNameTakenBehindTheRunsBack) {
    Naming naming(directory);
    // next only hands out the name and makes no file, which leaves room for the two files below to
    // take A and A0001 first.
    const boost::filesystem::path first = naming.next("A");
    writeFile(dir / "A.eml", "other");
    writeFile(dir / "A0001.eml", "other");
    const boost::filesystem::path got =
        naming.settle(first, "A", "", [](const boost::filesystem::path& path) {
            if (boost::filesystem::exists(path)) return false;
            writeFile(path, "mine");
            return true;
        });
    EXPECT_EQ(got.filename(), "A0002.eml");
    EXPECT_EQ(readFile(dir / "A0002.eml"), "mine");
}

// Where the file system ignores case, it does so for every script, as NTFS does: by each
// character's simple upper case, within the Basic Multilingual Plane.
TEST(NameComparison, NamesDifferingOnlyInCaseAreTheSameWhereCaseIsIgnored) {
    struct Case {
        std::string left;
        std::string right;
        bool same;
    };
    // Both small sigmas share one capital, so they match. The sharp s has no single capital
    // letter, so it does not equal SS.
    const std::vector<Case> cases = {
        {"Hello", "HELLO", true},
        {"Äpfel", "äpfel", true},
        {"ΣΟΦΊΑ", "σοφία", true},
        {"ς", "σ", true},
        {"Привет", "ПРИВЕТ", true},
        {"Straße", "STRASSE", false},
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", false},  // U+10400 and U+10428, past the plane
        {"会議", "会議", true},
        {"Café", "Cafe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left + " " + c.right);
        const bool same = comparableName(c.left) == comparableName(c.right);
        // Where case counts, the table's third column does not apply and only identical text is
        // the same name.
        EXPECT_EQ(same, Directory::ignoresCase() ? c.same : c.left == c.right);
    }
}
