// A store's mailboxes share one set of writers: a failure in one mailbox must leave every
// mailbox before it complete, a prefix of its own, and no file of the ones after it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string messages(const std::string& stem, int count, std::size_t bodySize) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        char subject[32];
        std::snprintf(subject, sizeof subject, "%s%04d", stem.c_str(), index);
        text +=
            "From x\nSubject: " + std::string(subject) + "\n\n" + std::string(bodySize, 'b') + "\n";
    }
    return text;
}

}  // namespace

TEST(StoreSplitter, AFailureLeavesTheMailboxesBeforeItWholeAndAPrefixOfItsOwn) {
    // The failing message: the last of "a", reported by a writer while "b" is read; one in the
    // middle of "b"; one too large for a writer, written by the main thread.
    struct Case {
        std::string failingMailbox;
        std::string a, b;
        std::size_t filesOfA, filesOfB;
    };
    const std::vector<Case> cases = {
        {"a", messages("a", 300, 100) + messages("big", 1, 300000), messages("b", 20, 100), 300, 0},
        {"b", messages("a", 300, 100),
         messages("b", 20, 100) + messages("big", 1, 300000) + messages("c", 20, 100), 300, 20},
        {"b", messages("a", 300, 100),
         messages("b", 20, 100) + messages("big", 1, 1500000) + messages("c", 20, 100), 300, 20},
    };
    for (const Case& test : cases) {
        for (const std::string writers : {"0", "3"}) {
            SCOPED_TRACE("case of " + test.failingMailbox + ", " + std::to_string(test.b.size()) +
                         " bytes in b, writers: " + writers);
            const TempDir dir;
            boost::filesystem::create_directory(dir / "store");
            // Many small messages, so that the writers are still at "a" when "b" is read.
            writeFile(dir / "store" / "a", test.a);
            writeFile(dir / "store" / "b", test.b);
            writeFile(dir / "store" / "c", messages("c", 5, 100));
            RunSettings settings = withEnvironment({"MAILCLEAVE_WRITERS=" + writers});
            settings.fileSizeLimit = 200000;
            const RunResult result =
                runMailcleave({"-r", "-f", "store", "-d", "out"}, dir.path(), settings);
            EXPECT_EQ(result.status, 1);
            const std::string mailbox = test.failingMailbox;
            EXPECT_EQ(result.err, "Error while splitting " + (dir / "store" / mailbox).string() +
                                      ": Could not write file " +
                                      (dir / "out" / mailbox / "big0000.eml").string() +
                                      ": File too large\n");
            EXPECT_EQ(filesIn(dir / "out" / "a").size(), test.filesOfA);
            const Files b = filesIn(dir / "out" / "b");
            ASSERT_EQ(b.size(), test.filesOfB);
            if (!b.empty()) {
                EXPECT_EQ(b.begin()->first, "b0000.eml");
                EXPECT_EQ(b.rbegin()->first, "b0019.eml");
            }
            // The writers may report the failure while the next mailbox is being read: its
            // folder may be there, but never a file of it.
            EXPECT_EQ(filesIn(dir / "out" / "c"), Files());
        }
    }
}

// Something puts a link or a FIFO where the walk listed a mailbox, before the walk opens it:
// the link is not followed to the file outside the store, and the FIFO is not waited for.
TEST(StoreSplitter, AMailboxSwappedAfterTheListingIsNeitherFollowedNorWaitedFor) {
    struct Case {
        std::string swappedFor;
        std::string warning;
    };
    const TempDir outside;
    writeFile(outside / "secret.mbox", messages("secret", 1, 10));
    const std::vector<Case> cases = {
        {"link:" + (outside / "secret.mbox").string(), "link not followed"},
        {"fifo", "not a mailbox"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.swappedFor);
        const TempDir dir;
        boost::filesystem::create_directory(dir / "store");
        writeFile(dir / "store" / "a", messages("a", 2, 10));
        writeFile(dir / "store" / "b", messages("b", 2, 10));
        const boost::filesystem::path swapped = dir / "store" / "a";
        RunningMailcleave run({"-r", "-f", "store", "-d", "out"}, dir.path(),
                              withEnvironment({"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY,
                                               "ASAN_OPTIONS=verify_asan_link_order=0",
                                               "SWAPPED_PATH=" + swapped.string(),
                                               "SWAPPED_FOR=" + test.swappedFor}));
        if (!endsWithin(run.pid(), 60)) {
            run.kill(SIGKILL);
            ADD_FAILURE() << "the run waited for what stood in the mailbox's place";
        }
        const RunResult result = run.finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, test.warning + ", skipped: " + swapped.string() +
                                  "\n1 file skipped, as the warnings above say\n");
        EXPECT_EQ(listDirectory(dir / "out"), "b");
        EXPECT_EQ(listDirectory(dir / "out" / "b"), "b0000.eml b0001.eml");
    }
}
