/*
 * Runs the mailcleave program on small mailboxes and checks how its naming and time options change
 * the files it leaves. A test writes in.mbox into a temporary directory, starts the program
 * through runMailcleave, then reads the output folder back and compares names, contents or time
 * stamps. Tests whose result could depend on who writes the files loop over MAILCLEAVE_WRITERS=0
 * and 3 and expect the same from both. Each run writes to an output folder that no earlier run has
 * used, because files already there would change the numbers given to colliding names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// The files' contents, without their names.
std::vector<std::string> contentsOf(const Files& files) {
    std::vector<std::string> contents;
    for (const auto& [name, content] : files) contents.push_back(content);
    // Two runs that name their files differently can list the same contents in another order, so
    // sorting leaves the contents alone to be compared. Equal contents are all kept: a message
    // lost or written twice still shows.
    std::sort(contents.begin(), contents.end());
    return contents;
}

// Keeps the order of files, so an expected list must be written in that order too: by the bytes of
// the names, where '.' comes before '0' and x.eml therefore before x0001.eml.
std::vector<std::string> namesOf(const Files& files) {
    std::vector<std::string> names;
    for (const auto& [name, content] : files) names.push_back(name);
    return names;
}

// count times U+1D400, a letter of four bytes in UTF-8.
std::string fourByteLetters(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) text += "\xf0\x9d\x90\x80";
    return text;
}

// 28 characters of three bytes each, one character more than a name keeps by default. The first
// file loses only the last character; the second keeps 23, which with the four digits of 0001
// makes 27 again.
const std::string longJapanese = "第一回会議の議事録と次回の予定についてのお知らせです皆様";

}  // namespace

TEST(NameOptions, NamesComeFromDecodedSubjectsAndDates) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        // A separator such as "From a" carries no date, so that a case without a Date field has
        // none at all; the cases about the separator's date spell one out after the sender.
        std::string mailbox;
        // Names only, in byte order and not in the order of the messages. A date prefix belongs to
        // the name that is tested for collisions: 2001-01-01_1000_x does not collide with x, so
        // the third message of that case becomes x0001 and not x0002.
        std::vector<std::string> expected;
    };
    // By default the number counts towards the 27 characters: Re_list_Very_long_subject_l has 27,
    // its double 23 plus 0001, and the 16 of the date prefix are left out of the count. With
    // --subject-length 8 the number comes on top: Urlaubsp, then Urlaubsp0001. Letters of four
    // bytes meet the limit of 255 bytes first: 61 letters are 244 bytes and "0001.eml" makes them
    // 252, while 62 would make 256. The unnumbered name is cut to the same 61, though 62 would fit
    // there.
    const std::vector<Case> cases = {
        {"a decoded subject",
         {"--decode-subjects"},
         "From a\nSubject: =?iso-8859-1?B?UmVjaG51bmcgQW535Gx0aW4=?=\n\n",
         {"Rechnung_Anwältin.eml"}},
        {"a folded subject is unfolded",
         {"--decode-subjects"},
         "From a\nSubject: =?utf-8?Q?Gr=C3=BC?=\r\n =?utf-8?Q?=C3=9Fe?= aus\r\n\tK=C3=B6ln\r\n\r\n",
         {"Grüße_aus_K_C3_B6ln.eml"}},
        {"only the first Subject field, and none after the header",
         {"--decode-subjects"},
         "From a\nSubject: =?utf-8?Q?eins?=\nSubject: zwei\n\nSubject: drei\n",
         {"eins.eml"}},
        {"decoded names collide with each other, however written",
         {"--decode-subjects"},
         "From a\nSubject: =?utf-8?Q?Caf=C3=A9?=\n\nFrom b\nSubject: Caf\xc3\xa9\n\n"
         "From c\nSubject: =?utf-8?Q?Cafe=CC=81?=\n\n",
         {"Café.eml", "Café0001.eml", "Café0002.eml"}},
        {"long subjects are cut by characters",
         {"--decode-subjects"},
         "From a\nSubject: " + longJapanese + "\n\nFrom b\nSubject: " + longJapanese + "\n\n",
         {"第一回会議の議事録と次回の予定についてのお知ら0001.eml",
          "第一回会議の議事録と次回の予定についてのお知らせです皆.eml"}},
        {"a decoded subject of nothing is no subject",
         {"--decode-subjects"},
         "From a\nSubject: =?utf-8?Q?" "?=\n\n",
         {"no_subject000001.eml"}},
        {"the date of the Date field, in the run's zone",
         {"--date-prefix"},
         "From a\nDate: Mon, 1 Jan 2001 10:00:00 +0100\nSubject: x\n\n",
         {"2001-01-01_0900_x.eml"}},
        {"only the first Date field counts, folded or not",
         {"--date-prefix"},
         "From a\nDate: Mon, 1 Jan 2001\n 10:00:00 +0100\nDate: 2 Feb 2002 00:00 +0000\n\n"
         "Date: 3 Mar 2003 00:00 +0000\n",
         {"2001-01-01_0900_no_subject000001.eml"}},
        {"the separator's date when the Date field is missing or unreadable",
         {"--date-prefix"},
         "From a Mon Jan  1 10:00:00 2001\nSubject: x\n\n"
         "From b Tue Jan  2 10:00:00 2001\nDate: yesterday\nSubject: x\n\n",
         {"2001-01-01_1000_x.eml", "2001-01-02_1000_x.eml"}},
        {"no prefix without a date, and the collision test takes the whole name",
         {"--date-prefix"},
         "From a\nSubject: x\n\nFrom b\nSubject: x\nDate: 1 Jan 2001 10:00 +0000\n\n"
         "From c\nSubject: x\n\n",
         {"2001-01-01_1000_x.eml", "x.eml", "x0001.eml"}},
        {"the caps leave the prefix out",
         {"--date-prefix"},
         "From a\nDate: 1 Jan 2001 10:00 +0000\nSubject: Re: [list] Very long subject line here\n\n"
         "From b\nDate: 1 Jan 2001 10:00 +0000\nSubject: Re: [list] Very long subject line here\n\n",
         {"2001-01-01_1000_Re_list_Very_long_subje0001.eml",
          "2001-01-01_1000_Re_list_Very_long_subject_l.eml"}},
        {"both",
         {"--decode-subjects", "--date-prefix"},
         "From a\nSubject: =?utf-8?B?5Lya6K2w?=\nDate: 1 Jan 2001 10:00 +0000\n\n",
         {"2001-01-01_1000_会議.eml"}},
        {"an encoded subject without decoding stays as today",
         {"--date-prefix", "--message-times"},
         "From a\nSubject: =?utf-8?B?5Lya6K2w?=\n\n",
         {"_utf_8_B_5Lya6K2w_.eml"}},
        {"--subject-length cuts a numbered name as the first, which it then sorts after",
         {"--subject-length", "8"},
         "From a\nSubject: Urlaubsplanung\n\nFrom b\nSubject: Urlaubsplanung\n\n",
         {"Urlaubsp.eml", "Urlaubsp0001.eml"}},
        {"--subject-length counts a letter with its combining mark as one",
         {"--decode-subjects", "--subject-length", "4"},
         "From a\nSubject: =?utf-8?Q?Iraq=CC=81_war?=\n\n",
         {"Iraq\xcc\x81.eml"}},
        {"a name of four-byte letters stays within 255 bytes",
         {"--decode-subjects", "--subject-length", "240"},
         "From a\nSubject: " + fourByteLetters(100) + "\n\nFrom b\nSubject: " +
             fourByteLetters(100) + "\n\n",
         {fourByteLetters(61) + ".eml", fourByteLetters(61) + "0001.eml"}},
        {"--ascii-names writes the decoded subject's letters in ASCII",
         {"--ascii-names"},
         "From a\nSubject: =?utf-8?q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\n\n"
         "From b\nSubject: =?utf-8?b?0J/RgNC40LLQtdGC?=\n\n"
         "From c\nSubject: \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n\n",
         {"Grusse_aus_Koln.eml", "Privet.eml", "ri_ben_yu.eml"}},
        {"--ascii-names in a template's fields, with a sender's name",
         {"--ascii-names", "--name", "{from}_{subject}"},
         "From a\nFrom: =?utf-8?q?J=C3=BCrgen?= <j@x.de>\nSubject: =?utf-8?q?=C3=84pfel?=\n\n",
         {"Jurgen_Apfel.eml"}},
        {"a template's name, its collisions numbered after a \"_\"",
         {"--name", "{date}_{topic}"},
         "From a\nSubject: Re: [x] Report\nDate: 1 Jan 2001 10:00 +0000\n\n"
         "From b\nSubject: AW: Report\nDate: 1 Jan 2001 11:00 +0000\n\n",
         {"2001-01-01_Report.eml", "2001-01-01_Report_0001.eml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 0 the main thread creates the files alone, with 3 writers take part. Names must
        // come out the same, so numbers have to follow the order of the messages and not the order
        // in which writers finish.
        for (const char* writers : {"MAILCLEAVE_WRITERS=0", "MAILCLEAVE_WRITERS=3"}) {
            SCOPED_TRACE(writers);
            const TempDir dir;
            writeFile(dir / "in.mbox", c.mailbox);
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {"-f", "in.mbox", "-d", "out"});
            // TZ=UTC fixes the zone of the date prefix, which would otherwise follow the machine:
            // 10:00:00 +0100 becomes 0900. A separator's date names no zone and is read in the
            // run's own, so its 10:00:00 stays 1000.
            const RunResult result =
                runMailcleave(arguments, dir.path(), withEnvironment({"TZ=UTC", writers}));
            EXPECT_EQ(result.status, 0);
            // An unreadable date such as "yesterday" is passed over in silence, so even that case
            // leaves the error output empty.
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(namesOf(filesIn(dir / "out")), c.expected);
        }
    }
}

// What the options change is the names and the times, never a byte of a message.
TEST(NameOptions, AllThreeChangeNoMessage) {
    // At 3 MiB this message is too large for a writer, so it takes another way to its file than
    // the short ones do.
    const std::string big(3 * 1024 * 1024, 'x');
    const TempDir dir;
    // The two messages added to the sample make sure that the options have something to change:
    // one has an encoded subject, CRLF line ends and a date in its separator only, the other a
    // Date field and the large body.
    writeFile(dir / "in.mbox",
              readFile(MAILCLEAVE_TEST_DATA "/../../sample/sample.mbox") +
                  "From a Mon Jan  1 10:00:00 2001\nSubject: =?utf-8?Q?Caf=C3=A9?=\r\n\r\nbody\r\n"
                  "From b\nSubject: big\nDate: 1 Jan 2001 10:00 +0000\n\n" + big + "\n");
    // Both runs read the same mailbox but write to folders of their own, so neither meets the
    // other's names. A failed run ends the test here, before its folder is compared.
    ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", "plain"}, dir.path()).status, 0);
    ASSERT_EQ(runMailcleave({"--decode-subjects", "--date-prefix", "--message-times", "-f",
                             "in.mbox", "-d", "all"},
                            dir.path())
                  .status,
              0);
    const Files plain = filesIn(dir / "plain");
    const Files all = filesIn(dir / "all");
    EXPECT_EQ(contentsOf(all), contentsOf(plain));
    // Without this check the test would also pass if the options did nothing. No TZ is passed to
    // these runs, so the prefix's hour is not fixed and only a difference is asked for.
    EXPECT_NE(namesOf(all), namesOf(plain));
}

// Covers the sources of a file's time: the Date field, the separator when that field is missing,
// and the time of writing when neither has a date. The 3 MiB message checks that a file too large
// for a writer gets its time as well.
TEST(NameOptions, MessageTimesAreTheMessagesDates) {
    const std::string big(3 * 1024 * 1024, 'x');
    for (const char* writers : {"MAILCLEAVE_WRITERS=0", "MAILCLEAVE_WRITERS=3"}) {
        SCOPED_TRACE(writers);
        const TempDir dir;
        writeFile(dir / "in.mbox",
                  "From a\nSubject: dated\nDate: Mon, 1 Jan 2001 10:00:00 +0100\n\n"
                  "From b Tue Jan  2 10:00:00 2001\nSubject: separator\n\n"
                  "From c\nSubject: big\nDate: 3 Jan 2001 10:00:00 +0000\n\n" + big + "\n"
                  "From d\nSubject: undated\n\n");
        // Taken before the program starts, as the lower bound for the file whose message has no
        // date.
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(runMailcleave({"--message-times", "-f", "in.mbox", "-d", "out"}, dir.path(),
                                withEnvironment({writers}))
                      .status,
                  0);
        struct Case {
            const char* file;
            std::time_t expected;
        };
        // 978307200 is the start of 1 January 2001 in UTC. 10:00 at +0100 is 9 hours later,
        // 978339600; 10:00 on 2 January is 34 hours later, 978429600; 10:00 on 3 January is 58
        // hours later, 978516000.
        for (const Case& c : {Case{"dated.eml", 978339600}, Case{"separator.eml", 978429600},
                              Case{"big.eml", 978516000}}) {
            SCOPED_TRACE(c.file);
            struct stat attributes;
            // Must be an ASSERT: after a failed stat the attributes are uninitialised and the
            // comparisons below would read them.
            ASSERT_EQ(::stat((dir / "out" / c.file).c_str(), &attributes), 0);
            EXPECT_EQ(attributes.st_mtime, c.expected);
            // stat does not read the file, so the access time is still the one the run set.
            // Reading the content first could move it.
            EXPECT_EQ(attributes.st_atime, c.expected);
        }
        struct stat undated;
        ASSERT_EQ(::stat((dir / "out" / "undated.eml").c_str(), &undated), 0);
        EXPECT_GE(undated.st_mtime, before);
    }
}

// A folder that a template needs and the system refuses ends the run with one line naming it;
// the files of the messages before it stay.
TEST(NameOptions, AFolderThatCannotBeMadeEndsTheRunAndKeepsTheFilesBefore) {
    // Root is not held back by a folder's permissions, so the refusal can only be had by running
    // the program as another user.
    if (!canBecomeOtherUsers()) GTEST_SKIP() << "needs root that may become another user";
    if (!otherUsersCanRun()) GTEST_SKIP() << "other users cannot reach " << MAILCLEAVE_BINARY;
    for (const char* writers : {"MAILCLEAVE_WRITERS=0", "MAILCLEAVE_WRITERS=3"}) {
        SCOPED_TRACE(writers);
        const TempDir dir;
        writeFile(dir / "in.mbox",
                  "From a\nSubject: x\nDate: 1 Jan 2023 10:00 +0000\n\n1\n"
                  "From b\nSubject: y\nDate: 1 Jan 2024 10:00 +0000\n\n2\n");
        // Made by the test's own user, and only 2023 is opened to everyone below. The program,
        // running as another user, can therefore write into 2023 but may not add 2024 to out.
        boost::filesystem::create_directories(dir / "out" / "2023");
        chmod(dir.path().c_str(), 0777);
        chmod((dir / "out" / "2023").c_str(), 0777);
        chmod((dir / "in.mbox").c_str(), 0644);
        RunSettings settings = withEnvironment({writers});
        settings.asNobody = true;
        const RunResult result =
            runMailcleave({"--name", "{year}/{subject}", "-f", "in.mbox", "-d", "out"},
                          dir.path(), settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not create directory: " + (dir / "out" / "2024").string() +
                                  ": Permission denied\n");
        // The first message was finished before the second asked for 2024, so its file must be
        // there, whole and without its separator line.
        EXPECT_EQ(filesIn(dir / "out" / "2023"),
                  (Files{{"x.eml", "Subject: x\nDate: 1 Jan 2023 10:00 +0000\n\n1\n"}}));
    }
}

// With --labels a template's folders go below each label's folder, and the link in each is
// named as the template names the file, with and without writers.
TEST(NameOptions, LabelsPutATemplatesFoldersBelowEachLabel) {
    // Its name has 49 characters and is expected whole: a name made by a template is not cut at
    // the 27 that hold without one.
    const std::string subject = "A subject far longer than twenty-seven characters";
    const std::string message = "X-Gmail-Labels: Inbox,Work\nSubject: " + subject +
                                "\nDate: 1 Jan 2024 10:00 +0000\n\nx\n";
    const std::string name = "A_subject_far_longer_than_twenty_seven_characters";
    for (const char* writers : {"MAILCLEAVE_WRITERS=0", "MAILCLEAVE_WRITERS=3"}) {
        SCOPED_TRACE(writers);
        const TempDir dir;
        // The same message twice, so that the names collide below every label. The second is
        // numbered _0001 in both folders, which shows that a message keeps one name wherever it is
        // linked.
        writeFile(dir / "in.mbox", "From a\n" + message + "From b\n" + message);
        const RunResult result =
            runMailcleave({"--labels", "--name", "{year}/{subject}", "-f", "in.mbox", "-d", "out"},
                          dir.path(), withEnvironment({"TZ=UTC", writers}));
        EXPECT_EQ(result.status, 0) << result.err;
        for (const std::string label : {"Inbox", "Work"}) {
            SCOPED_TRACE(label);
            // The listing is a single string, so "2024" alone also shows that no file lies
            // directly in the label's folder.
            EXPECT_EQ(listDirectory(dir / "out" / label), "2024");
            EXPECT_EQ(namesOf(filesIn(dir / "out" / label / "2024")),
                      (std::vector<std::string>{name + ".eml", name + "_0001.eml"}));
        }
    }
}
