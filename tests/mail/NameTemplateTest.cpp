/*
 * Checks the steps that turn a message's header values into a path: topics and addresses are taken
 * from header text, a template is parsed and expanded into folder names followed by a file name,
 * and a free name is found for it on disk. Expansion cleans and shortens the values, cutting only
 * between characters as a reader sees them. The template and text tests work in memory. The naming
 * tests need a directory opened before the Naming that uses it, and their calls build on each
 * other, since a name once given out is taken for the next call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "mail/Graphemes.h"
#include "mail/MessageFields.h"
#include "mail/NameTemplate.h"
#include "mail/Naming.h"
#include "platform/Directory.h"
#include "support/TempDir.h"

namespace {

using Field = NameTemplate::Field;

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. A
// template that fails to parse is reported with its error, and the caller goes on with a plain one
// instead of dereferencing an empty optional.
NameTemplate parsed(const std::string& text) {
    std::string error;
    const std::optional<NameTemplate> result = NameTemplate::parse(text, &error);
    EXPECT_TRUE(result) << error;
    return result ? *result : *NameTemplate::parse("{subject}", &error);
}

// Fields that are not listed stay empty, which is how the tests describe a message that lacks
// them.
NameTemplate::Values valuesOf(const std::vector<std::pair<Field, std::string>>& fields) {
    NameTemplate::Values values;
    for (const auto& [field, value] : fields) values[static_cast<std::size_t>(field)] = value;
    return values;
}

// Shows folders and file name in one string: {"2024", "x"} becomes "2024|x". The bar sets a
// folder's edge apart from a slash that had slipped through inside a name.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : "|") + name;
    return text;
}

}  // namespace

TEST(NameTemplate, OnlyKnownFieldsClosedBracesAndFoldersBelowAreTemplates) {
    // Empty parts between slashes are accepted, but "." and ".." are not, and something must be
    // left to name the file, which "/" does not offer. Field names are matched in their exact
    // case.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{subject}", true},
        {"{year}/{month}/{date}_{from}_{subject}", true},
        {"/{subject}", true},
        {"mail//{subject}", true},
        {"{Subject}", false},
        {"{sender}", false},
        {"{subject", false},
        {"../{subject}", false},
        {"{year}/./{subject}", false},
        {"", false},
        {"/", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_EQ(NameTemplate::parse(text, &error).has_value(), valid);
        // The message is part of the contract: empty after success, filled after a refusal. It is
        // declared anew for each case so that no earlier text can satisfy this.
        EXPECT_EQ(error.empty(), valid);
    }
}

TEST(NameTemplate, EveryFieldNameIsReadAsItsField) {
    for (std::size_t index = 0; index < NameTemplate::fieldCount; ++index) {
        const std::string name(NameTemplate::fieldNames[index]);
        SCOPED_TRACE(name);
        const NameTemplate nameTemplate = parsed("x{" + name + "}");
        // The cast ties the order of the enumerators to the order of fieldNames. A field inserted
        // in only one of the two shifts the others and fails here.
        EXPECT_TRUE(nameTemplate.uses(static_cast<Field>(index)));
        NameTemplate::Values values;
        // Only this one slot is filled, with a value of its own, so a template that read another
        // field would give just "x".
        values[index] = "v" + std::to_string(index);
        EXPECT_EQ(joined(nameTemplate.expand(values, {})), "xv" + std::to_string(index));
    }
}

TEST(NameTemplate, ValuesAreCleanedAndNeverMakeFolders) {
    struct Case {
        std::string text;
        std::vector<std::pair<Field, std::string>> fields;
        std::string expected;
        bool anyScript = false;
    };
    const std::string longName(1000, 'n');
    // A run of characters that are not kept becomes one "_", with none left at either end: ": " in
    // "Re: Hello" gives a single one, and an absent sender leaves no double one behind. A folder
    // with nothing left is called "unknown", while an empty file name is returned empty for the
    // caller to handle. The literals with "\x9f" are closed before the "e", because a hex escape
    // would take that letter as another digit.
    const std::vector<Case> cases = {
        {"{subject}", {{Field::subject, "Re: Hello, World!"}}, "Re_Hello_World"},
        {"{date}_{from}_{subject}", {{Field::date, "2024-03-05"}, {Field::subject, "Hi"}},
         "2024-03-05_Hi"},
        {"{from}_{subject}", {{Field::from, "\"Jane\""}, {Field::subject, "__x__"}}, "Jane_x"},
        {"{subject}", {{Field::subject, "../../etc/passwd"}}, "etc_passwd"},
        {"{year}/{subject}", {{Field::year, "2024"}, {Field::subject, "a/b\\c"}}, "2024|a_b_c"},
        {"{from}/{subject}", {{Field::from, "../"}, {Field::subject, "x"}}, "unknown|x"},
        {"{subject}", {{Field::subject, "CON"}}, "CON"},
        {"{subject}", {{Field::subject, "a\x01\x1b[31mb\x7f"}}, "a_31mb"},
        {"{subject}", {{Field::subject, "Gr\xc3\xbc\xc3\x9f" "e"}}, "Gr_e"},
        {"{subject}", {{Field::subject, "Gr\xc3\xbc\xc3\x9f" "e"}}, "Gr\xc3\xbc\xc3\x9f" "e", true},
        {"{subject}", {{Field::subject, "\xf0\x9f\x98\x80 party \xf0\x9f\x8e\x89"}}, "party", true},
        {"{date} - {subject}", {{Field::date, "2024-03-05"}, {Field::subject, "x"}},
         "2024-03-05_-_x"},
        {"{subject}", {}, ""},
        {"{from}", {{Field::from, longName}}, std::string(NameTemplate::Cleaning().longestBase, 'n')},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text + " " + row.expected);
        // A fresh Cleaning for each row keeps the other settings at their defaults; anyScript
        // decides whether "ü" and "ß" stay or turn into "_". Emoji go either way.
        NameTemplate::Cleaning cleaning;
        cleaning.anyScript = row.anyScript;
        EXPECT_EQ(joined(parsed(row.text).expand(valuesOf(row.fields), cleaning)), row.expected);
    }
}

TEST(NameTemplate, TheSubjectGivesWayFirstWithinTheBudgetButKeepsEightCharacters) {
    // Four bytes a character: a cut counted in characters would pass 255 bytes.
    std::string wide;
    // 200 characters make 800 bytes, far more than the name can hold beside the sender.
    for (int index = 0; index < 200; ++index) wide += "\xf0\x9d\x90\x80";
    const NameTemplate nameTemplate = parsed("{from}_{subject}");
    NameTemplate::Cleaning cleaning;
    cleaning.anyScript = true;
    const std::string sender(100, 'f');
    const std::string name =
        nameTemplate.expand(valuesOf({{Field::from, sender}, {Field::subject, wide}}), cleaning)
            .back();
    EXPECT_LE(name.size(), cleaning.longestBase);
    EXPECT_EQ(name.substr(0, 101), sender + "_");
    // The sender and "_" take 101 bytes and each subject character four, so a name that ends
    // between characters leaves the same remainder as 101, which is 1.
    EXPECT_EQ(name.size() % 4, 101 % 4) << "cut inside a character";

    // A sender that would fill the budget alone is cut too, after the subject's eight
    // characters are all that is left of it.
    const std::string huge(1000, 'f');
    const std::string cut =
        nameTemplate.expand(valuesOf({{Field::from, huge}, {Field::subject, wide}}), cleaning)
            .back();
    // One byte goes to the "_" and 32 to the subject's last eight characters of four bytes; the
    // sender gets all the rest, so the name fills the budget exactly.
    EXPECT_EQ(cut, std::string(cleaning.longestBase - 1 - 8 * 4, 'f') + "_" + wide.substr(0, 8 * 4));
}

TEST(NameTemplate, SubjectLengthCountsCharactersAsAReaderSeesThem) {
    struct Case {
        std::string subject;
        std::size_t length;
        std::string expected;
    };
    // The length is in visible characters, not bytes: two of the three Japanese ones are 6 of 9
    // bytes, and "Café" with its combining accent is four characters in 6 bytes. A cut at 7 in the
    // first subject would end on the space, which has become "_" and is dropped.
    const std::vector<Case> cases = {
        {"Report for March", 6, "Report"},
        {"Report for March", 7, "Report"},  // no "_" at the end
        // "e" with a combining acute accent is one character of three bytes.
        {"Cafe\xcc\x81 au lait", 4, "Cafe\xcc\x81"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 2, "\xe6\x97\xa5\xe6\x9c\xac"},
        // Hangul written as jamo: each syllable is one character of three code points.
        {"\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab\xe1\x84\x80\xe1\x85\xb3\xe1\x86\xaf", 1,
         "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.subject + " " + std::to_string(row.length));
        NameTemplate::Cleaning cleaning;
        // Without this, letters outside ASCII would be replaced and there would be no marks or
        // syllables to keep together.
        cleaning.anyScript = true;
        cleaning.subjectLength = row.length;
        EXPECT_EQ(joined(parsed("{subject}").expand(valuesOf({{Field::subject, row.subject}}),
                                                   cleaning)),
                  row.expected);
    }
}

TEST(Graphemes, CutsNeverPartALetterFromItsMarksOrAnEmojiSequence) {
    // Three emoji of four bytes, held together by two joiners of three bytes: 18 bytes that count
    // as one character. The flag is a pair of regional indicators, 8 bytes, and the accented
    // letter an "e" with two marks, 5 bytes.
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
    const std::string flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
    const std::string accented = "e\xcc\x81\xcc\xa3";
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    // Indicators pair off from the left, so one character of two flags is the first flag and not
    // all four indicators. A count beyond the end gives the whole text.
    const std::vector<Case> cases = {
        {accented + "x", 1, accented},
        {family + "x", 1, family},
        {flag + flag, 1, flag},
        {"abc", 5, "abc"},
        {"abc", 0, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Graphemes::cut(row.text, row.count), row.expected);
    }
    EXPECT_EQ(Graphemes::count(family + flag + accented), 3u);
    // The limit of 7 bytes ends inside the second letter, which is then left out whole.
    EXPECT_EQ(Graphemes::cutToBytes(accented + accented, accented.size() + 2), accented);
    // A first character that does not fit leaves nothing, so callers must expect an empty result
    // even from text that is not empty.
    EXPECT_EQ(Graphemes::cutToBytes(flag, 7), "");
}

TEST(MessageFields, TheTopicLosesReplyMarkersAndListTagsInManyLanguages) {
    // Markers and tags are taken off the front again and again until neither is left: "Fwd: Re:
    // [dev-list] Re: Proposal" loses four of them. A marker needs its colon, which may be full
    // width or follow a space, and may carry a count, but only in digits: "Re[2]:" goes, "Re[x]:"
    // stays. Nothing may remain, as after "Re:".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Re: Hello", "Hello"},
        {"RE: re: Hello", "Hello"},
        {"Fwd: Re: [dev-list] Re: Proposal", "Proposal"},
        {"[dev-list] Build fails", "Build fails"},
        {"AW: WG: [intern] Urlaubsplanung", "Urlaubsplanung"},
        {"SV: VS: Möte", "Möte"},
        {"Antw: Vergadering", "Vergadering"},
        {"Réf : Réunion", "Réunion"},
        {"RÉF: Réunion", "Réunion"},
        {"Re[2]: Hello", "Hello"},
        {"Re(3): Hello", "Hello"},
        {"Re^2: Hello", "Hello"},
        {"Fw:Hello", "Hello"},
        {"回复: 会议", "会议"},
        {"转发：会议", "会议"},
        {"Отв: Привет", "Привет"},
        {"ΑΠ: Γεια", "Γεια"},
        {"答复: [list] 回复: 项目", "项目"},
        // What is not a marker stays.
        {"Report: March", "Report: March"},
        {"Read me", "Read me"},
        {"Re:", ""},
        {"Re[x]: Hello", "Re[x]: Hello"},
        {"[unclosed tag", "[unclosed tag"},
        {"  Re:   spaced  ", "spaced"},
        {"", ""},
    };
    for (const auto& [subject, topic] : cases) {
        SCOPED_TRACE(subject);
        EXPECT_EQ(MessageFields::topic(subject), topic);
    }
}

TEST(MessageFields, TheFirstAddressGivesItsDisplayNameAndAddress) {
    struct Case {
        std::string value;
        std::string displayName;
        std::string address;
    };
    // The values start with the space after the colon, as in a header. A comma inside quotes does
    // not end the address, and escaped quotes lose their backslashes. A comment in parentheses
    // serves as the name when no other is given, but a group's name does not. Encoded words are
    // returned undecoded, so decoding is left to the caller.
    const std::vector<Case> cases = {
        {" Jane Doe <jane@example.org>", "Jane Doe", "jane@example.org"},
        {" \"Doe, Jane\" <jane@example.org>, bob@example.org", "Doe, Jane", "jane@example.org"},
        {" jane@example.org", "", "jane@example.org"},
        {" jane@example.org (Jane Doe)", "Jane Doe", "jane@example.org"},
        {" \"a \\\"quoted\\\" name\" <q@x>", "a \"quoted\" name", "q@x"},
        {" =?utf-8?q?J=C3=BCrgen?=\n <j@x.de>", "=?utf-8?q?J=C3=BCrgen?=", "j@x.de"},
        {" <only@x>", "", "only@x"},
        {" team: a@x, b@x;", "", "a@x"},
        {"", "", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.value);
        const MessageFields::Address address = MessageFields::firstAddress(row.value);
        EXPECT_EQ(address.displayName, row.displayName);
        EXPECT_EQ(address.address, row.address);
    }
    EXPECT_EQ(MessageFields::messageId(" <abc.123@host>\n"), "abc.123@host");
}

TEST(Naming, FoldersBelowNumberTheirNamesApartAndKeepTheirOwnCollisions) {
    TempDir dir;
    Directory directory;
    ASSERT_TRUE(directory.open(dir.path()));
    // Written before the Naming is made, so it counts as a name from before the run.
    writeFile(dir / "2023", "a file where a folder would go");
    const auto naming = std::make_shared<Naming>(directory, Naming::Listing::read);
    const Naming::Shape shape{SIZE_MAX, SIZE_MAX, true, "_"};
    // The order matters: the third visit to 2024/03 comes after other folders were used and must
    // still go on at 0002, while 2024/04 starts afresh. The file "2023" blocks a folder of that
    // name, so the folder itself gets the number. The "_" before the numbers comes from the shape.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"2024", "03"}, "2024/03/Report.eml"},
        {{"2024", "03"}, "2024/03/Report_0001.eml"},
        {{"2024", "04"}, "2024/04/Report.eml"},
        {{"2023"}, "2023_0001/Report.eml"},
        {{"2024", "03"}, "2024/03/Report_0002.eml"},
    };
    for (const auto& [folders, expected] : cases) {
        SCOPED_TRACE(expected);
        // Asked for anew in each round, so the count for a folder has to outlive the object
        // returned for it.
        const std::shared_ptr<Naming> below = Naming::below(naming, folders);
        const boost::filesystem::path path = below->next("Report", "", shape);
        writeFile(path, "");
        // relative resolves symbolic links in both paths first, so a temporary directory reached
        // through one still compares. generic_string gives forward slashes on every platform.
        EXPECT_EQ(boost::filesystem::relative(path, dir.path()).generic_string(), expected);
    }
    EXPECT_EQ(readFile(dir / "2023"), "a file where a folder would go");
}

TEST(NameTemplate, WhereProgramsOpenShortPathsTheSubjectGivesWayInUtf16Units) {
    // Two UTF-16 units and four bytes each: a cut counted in bytes or characters misses.
    std::string wide;
    for (int index = 0; index < 100; ++index) wide += "\xf0\x9d\x90\x80";
    const NameTemplate nameTemplate = parsed("{year}/{from}_{subject}");
    const NameTemplate::Values values =
        valuesOf({{Field::year, "2024"}, {Field::from, "Jane"}, {Field::subject, wide}});
    NameTemplate::Cleaning cleaning;
    cleaning.anyScript = true;
    struct Case {
        std::size_t longestPath;
        std::string expected;
        bool tooLong;
    };
    // "2024", a separator, the name, and nine units for a number and ".eml".
    const std::vector<Case> cases = {
        {0, "2024|Jane_" + wide.substr(0, 4 * 59), false},
        {60, "2024|Jane_" + wide.substr(0, 4 * 20), false},
        {20, "2024|Jane_" + wide.substr(0, 4 * 8), true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.longestPath);
        cleaning.longestPath = row.longestPath;
        // Reset for each row, so that a flag set by one cannot pass for the answer of the next.
        bool tooLong = false;
        EXPECT_EQ(joined(nameTemplate.expand(values, cleaning, &tooLong)), row.expected);
        EXPECT_EQ(tooLong, row.tooLong);
    }
}

TEST(Naming, WhereProgramsOpenShortPathsTheSubjectsNameKeepsWithinThemButToEightCharacters) {
    TempDir dir;
    Directory directory;
    ASSERT_TRUE(directory.open(dir.path()));
    Naming naming(directory, Naming::Listing::read);
    Naming::Shape shape;
    // The name, four digits of a number and ".eml" in 20 units.
    shape.longestPath = 20;
    // 20 less 4 digits and 4 for ".eml" leaves 12 letters. Room for the number is kept even when
    // there is none, so the numbered name below has the same 12.
    EXPECT_EQ(naming.choose("abcdefghijklmnopqrstuvwxyz", "", shape), "abcdefghijkl");
    // No file was written in between: the name counts as taken because it was given out.
    EXPECT_EQ(naming.choose("abcdefghijklmnopqrstuvwxyz", "", shape), "abcdefghijkl0001");
    // The prefix alone is 16 units, which leaves no room, yet the subject keeps eight characters
    // and the name goes past the limit.
    EXPECT_EQ(naming.choose("abcdefghijklmnopqrstuvwxyz", "2001-01-01_1000_", shape),
              "2001-01-01_1000_abcdefgh");
}
