#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "mail/Mail.h"
#include "platform/FileSystem.h"
#include "platform/TextFiles.h"
#include "support/MailBuilder.h"
#include "support/TempDir.h"

namespace {

class Save : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.open(dir.path())); }

    void save(LineQueue lines, const Options& options = Options()) {
        Mail mail(lines, options);
        // The run's naming starts with the first message, as a run's does.
        if (!naming) naming.emplace(directory);
        mail.save(*naming);
        EXPECT_TRUE(mail.header.empty());
        EXPECT_TRUE(mail.body.empty());
    }

    TempDir dir;
    Directory directory;
    std::optional<Naming> naming;
};

}  // namespace

TEST_F(Save, WritesEveryLineWithALineEndAndNothingElse) {
    save(queueOf({"Subject: Hi", "", "Hello"}));
    save(queueOf({"To: nobody", "X: no empty line"}));
    save(queueOf({"Subject: Hi ", "", "trailing  ", "cr\r", "", ""}));
    EXPECT_EQ(listDirectory(dir.path()), "Hi.eml Hi0001.eml no_subject000001.eml");
    EXPECT_EQ(readFile(dir / "Hi.eml"), withLineEnds("Subject: Hi\n\nHello\n"));
    EXPECT_EQ(readFile(dir / "no_subject000001.eml"),
              withLineEnds("To: nobody\nX: no empty line\n"));
    // A carriage return the line holds is written as it is, before the line end.
    EXPECT_EQ(readFile(dir / "Hi0001.eml"), withLineEnds("Subject: Hi \n\ntrailing  \ncr\r") +
                                                std::string(TextFiles::lineEnd()) +
                                                withLineEnds("\n\n"));
}

TEST_F(Save, WritesUnbitstuffedBodiesAndLargeMessagesWhole) {
    Options options;
    options.unbitstuff = true;
    const std::string longLine(200000, 'x');
    save(queueOf({"Subject: big", "", ">From a", longLine, ">>From b", "end"}), options);
    EXPECT_EQ(readFile(dir / "big.eml"),
              withLineEnds("Subject: big\n\nFrom a\n" + longLine + "\n>From b\nend\n"));
}

TEST_F(Save, NeverTouchesAFileThatExistedBefore) {
    writeFile(dir / "Hi.eml", "precious");
    save(queueOf({"Subject: Hi", "", "new"}));
    EXPECT_EQ(readFile(dir / "Hi.eml"), "precious");
    EXPECT_EQ(readFile(dir / "Hi0001.eml"), withLineEnds("Subject: Hi\n\nnew\n"));
}

TEST_F(Save, ADirectoryRemovedDuringTheRunEndsItWhereItCanBeRemoved) {
    // Every query in the removed directory fails: were that counted as taken, the search for
    // a free name would never end.
    boost::system::error_code error;
    boost::filesystem::remove(dir.path(), error);
    if (error) {
        // Where the system lets the run hold its directory, nothing can remove it meanwhile.
        save(queueOf({"Subject: Hi"}));
        EXPECT_EQ(listDirectory(dir.path()), "Hi.eml");
        return;
    }
    const std::string failure = failureOf([&] { save(queueOf({"Subject: Hi"})); });
    EXPECT_TRUE(
        failure.starts_with("Could not open file " + FileSystem::nativeText(dir / "Hi.eml") + ": "))
        << failure;
    EXPECT_FALSE(boost::filesystem::exists(dir.path()));
}
