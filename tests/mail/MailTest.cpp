#include "mail/Mail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "mail/PendingFile.h"
#include "platform/FileSystem.h"
#include "platform/TextFiles.h"
#include "support/MailBuilder.h"
#include "support/TempDir.h"

TEST(Mail, TheSubjectIsTheFirstLineBeginningWithSubjectInAnyAsciiCase) {
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"Subject: Hello World  "}, "Hello_World"},
        {{"SUBJECT:x"}, "x"},
        {{"sUbJeCt: x"}, "x"},
        {{"subject:"}, ""},
        {{"Subject: \t "}, ""},
        {{"Subject: x\r"}, "x"},
        {{"Subject: first", "Subject: second"}, "first"},
        {{"Subject: part one", "\tpart two"}, "part_one"},
        {{"To: x", "Subject: y"}, "y"},
        {{"Subjects: x"}, ""},
        {{" Subject: x"}, ""},
        {{"Subject : x"}, ""},
        {{"X-Subject: x"}, ""},
        {{"Subj"}, ""},
    };
    for (const Case& c : cases) {
        // The splitter hands a line longer than its block on in pieces, the first one a whole
        // block of at least 16 bytes.
        for (std::size_t cut = std::min<std::size_t>(16, c.lines.front().size());
             cut <= c.lines.front().size(); ++cut) {
            SCOPED_TRACE(c.lines.front() + ", cut at " + std::to_string(cut));
            Mail mail;
            mail.readHeader(std::string_view(c.lines.front()).substr(0, cut), true);
            mail.readHeader(std::string_view(c.lines.front()).substr(cut), false);
            for (std::size_t index = 1; index < c.lines.size(); ++index)
                mail.readHeader(c.lines[index], true);
            EXPECT_EQ(mail.subject(), c.expected);
        }
    }
}

TEST(Mail, TheHeaderEndsAtAnEmptyLineOrOneOfOnlyACarriageReturn) {
    EXPECT_TRUE(Mail::endsHeader(""));
    // What is left of an empty line of a CRLF mailbox where files end lines in a line feed;
    // elsewhere the carriage return went with the line end, and this is "\r\r\n".
    EXPECT_EQ(Mail::endsHeader("\r"), !TextFiles::endLinesWithCarriageReturn());
    for (const char* line : {" ", "\t", "\r\r", "x", " \r"}) EXPECT_FALSE(Mail::endsHeader(line));
}

namespace {

// Messages written through Mail as the splitter writes them, one run's naming for all.
class MailFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.open(dir.path())); }

    Naming& naming() {
        // The run's naming starts with the first message, as a run's does.
        if (!runNaming) runNaming.emplace(directory);
        return *runNaming;
    }

    TempDir dir;
    Directory directory;
    std::optional<Naming> runNaming;
};

}  // namespace

TEST_F(MailFile, WritesTheBytesItIsGivenUnderItsSubjectsName) {
    const std::string large(200000, 'x');
    const std::vector<std::string> messages = {
        "Subject: Hi\n\nHello\n",
        "To: nobody\nX: no empty line\n",
        "Subject: Hi \n\ntrailing  \ncr\r\n\n" + large + "\n",
    };
    for (const std::string& message : messages) {
        writeMessage(naming(), message);
    }
    EXPECT_EQ(listDirectory(dir.path()), "Hi.eml Hi0001.eml no_subject000001.eml");
    EXPECT_EQ(readFile(dir / "Hi.eml"), "Subject: Hi\n\nHello\n");
    EXPECT_EQ(readFile(dir / "no_subject000001.eml"), "To: nobody\nX: no empty line\n");
    EXPECT_EQ(readFile(dir / "Hi0001.eml"), "Subject: Hi \n\ntrailing  \ncr\r\n\n" + large + "\n");
}

TEST_F(MailFile, AMessageHeldWholeIsNamedAtItsHeadersEndButWrittenOnlyWhenAsked) {
    writeFile(dir / "Hi.eml", "precious");
    PendingFile pending(std::shared_ptr<Naming>(std::shared_ptr<Naming>(), &naming()), 100, {});
    const std::string message = "Subject: Hi\n\nbody\n";
    Mail mail;
    mail.readHeader("Subject: Hi", true);
    pending.file->write(message.data(), message.size());
    mail.endHeader();
    pending.decide(mail);
    ASSERT_TRUE(pending.file->held());
    EXPECT_EQ(pending.path, dir / "Hi0001.eml");
    EXPECT_EQ(pending.subject, "Hi");
    EXPECT_EQ(listDirectory(dir.path()), "Hi.eml");
    pending.writeHeld();
    pending.name();
    EXPECT_EQ(listDirectory(dir.path()), "Hi.eml Hi0001.eml");
    EXPECT_EQ(readFile(dir / "Hi0001.eml"), message);
}

TEST_F(MailFile, NeverTouchesAFileThatExistedBefore) {
    writeFile(dir / "Hi.eml", "precious");
    writeMessage(naming(), "Subject: Hi\n\nnew\n");
    EXPECT_EQ(readFile(dir / "Hi.eml"), "precious");
    EXPECT_EQ(readFile(dir / "Hi0001.eml"), "Subject: Hi\n\nnew\n");
}

TEST_F(MailFile, ADirectoryRemovedDuringTheRunEndsItWhereItCanBeRemoved) {
    // Every query in the removed directory fails: were that counted as taken, the search for
    // a free name would never end.
    Naming& runNaming = naming();
    boost::system::error_code error;
    boost::filesystem::remove(dir.path(), error);
    if (error) {
        // Where the system lets the run hold its directory, nothing can remove it meanwhile.
        writeMessage(runNaming, "Subject: Hi\n");
        EXPECT_EQ(listDirectory(dir.path()), "Hi.eml");
        return;
    }
    const std::string failure = failureOf([&] { writeMessage(runNaming, "Subject: Hi\n"); });
    EXPECT_TRUE(
        failure.starts_with("Could not open file " + FileSystem::nativeText(dir / "Hi.eml") + ": "))
        << failure;
    EXPECT_FALSE(boost::filesystem::exists(dir.path()));
}
