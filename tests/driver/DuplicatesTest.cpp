// --skip-duplicates writes the bytes of a file once, in one mailbox and across a store's; a
// duplicate takes no name, so the names after it are those its absence gives.
#include <gtest/gtest.h>

#include <string>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string message(const std::string& separator, const std::string& header,
                    const std::string& body) {
    return "From " + separator + "\n" + header + "\n" + body;
}

const std::string a = message("a@x Sat Dec 20 12:00:00 2026", "Subject: A\nMessage-ID: <1@x>\n",
                              "same\n");
// The same file from another separator line: the key is the file, not the mailbox's bytes.
const std::string aElsewhere =
    message("list@x Sun Dec 21 08:00:00 2026", "Subject: A\nMessage-ID: <1@x>\n", "same\n");
// The same Message-ID, another file: copies sent to several lists differ so.
const std::string aOtherBody =
    message("a@x Sat Dec 20 12:00:00 2026", "Subject: A\nMessage-ID: <1@x>\n", "other\n");
const std::string b = message("b@x Sat Dec 20 12:00:00 2026", "Subject: B\n", "bee\n");

}  // namespace

// A record kept per mailbox, or a duplicate that takes a name, shows in the files.
TEST(Duplicates, AreWrittenOnceInAMailboxAndAcrossAStore) {
    const TempDir dir;
    writeFile(dir / "in.mbox", a + b + aElsewhere + aOtherBody + b);
    boost::filesystem::create_directories(dir / "store" / "Work");
    writeFile(dir / "store" / "Inbox", a + b);
    writeFile(dir / "store" / "Work" / "Copies", b + aOtherBody + a);
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        const RunSettings settings =
            withEnvironment({"MAILCLEAVE_WRITERS=" + std::to_string(writers)});
        const std::string out = "out" + std::to_string(writers);
        RunResult result = runMailcleave(
            {"--skip-duplicates", "--progress", "-f", "in.mbox", "-d", out}, dir.path(), settings);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(listDirectory(dir / out), "A.eml A0001.eml B.eml");
        EXPECT_EQ(readFile(dir / out / "A0001.eml"), "Subject: A\nMessage-ID: <1@x>\n\nother\n");
        EXPECT_NE(result.err.find("5 messages: 3 written, 2 duplicates left out in "),
                  std::string::npos)
            << result.err;

        const std::string tree = "tree" + std::to_string(writers);
        result = runMailcleave({"-r", "--skip-duplicates", "-f", "store", "-d", tree}, dir.path(),
                               settings);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(listDirectory(dir / tree / "Inbox"), "A.eml B.eml");
        EXPECT_EQ(listDirectory(dir / tree / "Work" / "Copies"), "A.eml");
        EXPECT_EQ(readFile(dir / tree / "Work" / "Copies" / "A.eml"),
                  "Subject: A\nMessage-ID: <1@x>\n\nother\n");
    }
}

// Without the option every message is written, as always.
TEST(Duplicates, AreWrittenWithoutTheOption) {
    const TempDir dir;
    writeFile(dir / "in.mbox", a + aElsewhere);
    EXPECT_EQ(runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path()).status, 0);
    EXPECT_EQ(listDirectory(dir / "out"), "A.eml A0001.eml");
}
