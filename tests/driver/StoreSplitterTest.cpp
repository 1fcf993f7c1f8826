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

// The walk runs ahead of the splitting: what it meets must still be said in the walk's order,
// after the mailboxes before it, and its failure must not be lost or come first.
TEST(StoreSplitter, WhatTheWalkMeetsAheadIsSaidInItsTurn) {
    // One message, gzipped by Python's gzip module, and then bytes that begin no stream.
    const std::string gzipped(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x73\x2b\xca\xcf\x55\xa8\xe0\x0a\x2e\x4d\xca"
        "\x4a\x4d\x2e\xb1\x52\x48\xe4\xe2\x4a\xe2\x02\x00\x60\x1c\x3e\x15\x15\x00\x00\x00",
        41);
    const TempDir dir;
    boost::filesystem::create_directory(dir / "store");
    writeFile(dir / "store" / "a.gz", gzipped + "garbage\n");
    writeFile(dir / "store" / "b", "notes\n");
    writeFile(dir / "store" / "c", messages("c", 2, 10));
    const RunResult result = runMailcleave({"-r", "-f", "store", "-d", "out"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, (dir / "store" / "a.gz").string() + ": trailing garbage ignored\n" +
                              "not a mailbox, skipped: " + (dir / "store" / "b").string() +
                              "\n1 file skipped, as the warnings above say\n");
    EXPECT_EQ(listDirectory(dir / "out" / "c"), "c0000.eml c0001.eml");
}

// A mailbox below the deepest folder fails the walk, which is then far ahead of the splitting:
// the mailboxes before it are split whole and its line ends the run; a failure of the splitting
// before it is the run's line instead, and the walk, waiting to hand on, is stopped.
TEST(StoreSplitter, AFailureOfTheWalkAheadComesAfterTheMailboxesBeforeIt) {
    struct Case {
        std::string bigBody;
        std::string line;
    };
    const std::string deepFolders = [] {
        std::string path;
        for (int level = 0; level <= 128; ++level) path += "d/";
        return path;
    }();
    const TempDir dir;
    boost::filesystem::create_directories(dir / "store" / deepFolders);
    writeFile(dir / "store" / deepFolders / "m", messages("m", 1, 10));
    for (int index = 0; index < 8; ++index)
        writeFile(dir / "store" / ("a" + std::to_string(index)), messages("a", 2, 10));
    const std::vector<Case> cases = {
        {"", "Error while splitting " + (dir / "store" / deepFolders / "m").string() +
                 ": Could not create directory: folders are made at most 128 deep below " +
                 (dir / "out0").string() + "\n"},
        // Too large for a writer: the main thread writes it, and fails at once.
        {std::string(1500000, 'b'), "Error while splitting " + (dir / "store" / "a0").string() +
                                        ": Could not write file " +
                                        (dir / "out1" / "a0" / "big.eml").string() +
                                        ": File too large\n"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& test = cases[index];
        SCOPED_TRACE(index);
        if (!test.bigBody.empty())
            writeFile(dir / "store" / "a0",
                      messages("a", 2, 10) + "From x\nSubject: big\n\n" + test.bigBody + "\n");
        const std::string out = "out" + std::to_string(index);
        RunSettings settings;
        settings.fileSizeLimit = 200000;
        RunningMailcleave run({"-r", "-f", "store", "-d", out}, dir.path(), settings);
        if (!endsWithin(run.pid(), 60)) {
            run.kill(SIGKILL);
            ADD_FAILURE() << "the run did not end";
        }
        const RunResult result = run.finish();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, test.line);
        // Whole before the walk's failure; after the splitting's, the files of a prefix of a0
        // and none of the others, whose folders may be made.
        EXPECT_EQ(listDirectory(dir / out / "a0"), "a0000.eml a0001.eml");
        for (int mailbox = 1; mailbox < 8; ++mailbox) {
            const boost::filesystem::path folder = dir / out / ("a" + std::to_string(mailbox));
            EXPECT_EQ(boost::filesystem::exists(folder) ? listDirectory(folder) : std::string(),
                      test.bigBody.empty() ? "a0000.eml a0001.eml" : "");
        }
    }
}
