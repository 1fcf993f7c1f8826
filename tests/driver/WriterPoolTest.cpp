// The writer threads change nothing that can be seen: the same files as one thread gives,
// named in mailbox order, so that a failure or a kill leaves a prefix of the messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "driver/WriterPool.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string message(const std::string& subject, std::size_t bodySize, char fill = 'b') {
    return "From x@y Sat Dec 20 12:00:00 2026\n" +
           (subject.empty() ? std::string() : "Subject: " + subject + "\n") + "\n" +
           std::string(bodySize, fill) + "\n";
}

// Messages m0000, m0001, ... in order, so that a prefix shows in their names.
std::string numbered(int count, std::size_t bodySize) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        char subject[16];
        std::snprintf(subject, sizeof subject, "m%04d", index);
        text += message(subject, bodySize + static_cast<std::size_t>(index % 7) * 100);
    }
    return text;
}

RunSettings writers(int count, std::vector<std::string> more = {}) {
    more.push_back("MAILCLEAVE_WRITERS=" + std::to_string(count));
    return withEnvironment(more);
}

// Whether the names are m0000 to m(K-1) for some K, each file whole.
void expectPrefix(const Files& files, const Files& whole) {
    std::size_t index = 0;
    for (const auto& [name, content] : files) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "m%04zu.eml", index++);
        ASSERT_EQ(name, expected);
        ASSERT_TRUE(whole.at(name) == content) << name << " is not whole";
    }
}

}  // namespace

TEST(WriterPool, OneWriterAndSeveralGiveTheSameFiles) {
    const std::size_t share = WriterPool::share;
    std::string sameSubject, aroundTheShare, mixed;
    for (int index = 0; index < 3000; ++index) sameSubject += message("same", 50 + index % 300);
    // The whole message, its header and line ends included, is just under, at and over the share.
    for (const std::size_t size :
         {share - 100, share - 35, share - 34, share, share + 1, 3 * share})
        aroundTheShare += message("around", size) + message("after", 10);
    for (int index = 0; index < 500; ++index) {
        mixed += message(index % 3 == 0 ? "" : "Re: [list] topic " + std::to_string(index % 11),
                         index % 50 == 0 ? 2 * share : 200, static_cast<char>('a' + index % 26));
    }
    const struct {
        std::string name;
        std::string mailbox;
        Files existing;
    } cases[] = {
        {"many of one subject", sameSubject, {}},
        {"files there before", sameSubject, {{"same.eml", "old"}, {"same0007.eml", "old"}}},
        {"around the share", aroundTheShare, {}},
        {"subjects, none and large ones", mixed, {{"no_subject000002.eml", "old"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", c.mailbox);
        for (const std::string out : {"one", "several"}) {
            boost::filesystem::create_directory(dir / out);
            for (const auto& [name, content] : c.existing) writeFile(dir / out / name, content);
        }
        EXPECT_EQ(runMailcleave({"-f", "in.mbox", "-d", "one"}, dir.path(), writers(0)).status, 0);
        EXPECT_EQ(runMailcleave({"-f", "in.mbox", "-d", "several"}, dir.path(), writers(3)).status,
                  0);
        const Files one = filesIn(dir / "one");
        EXPECT_GT(one.size(), c.existing.size());
        EXPECT_TRUE(filesIn(dir / "several") == one);
    }
}

TEST(WriterPool, AWriteFailureLeavesExactlyTheMessagesBeforeTheFirstThatFailed) {
    // The failing message goes to a writer, or, larger than the share, is written by the main
    // thread; messages after it may be written ahead, but are never named.
    for (const std::size_t failing : {std::size_t{60000}, 2 * WriterPool::share}) {
        SCOPED_TRACE(failing);
        const TempDir dir;
        std::string mailbox = numbered(250, 1000) + message("m0250", failing);
        mailbox += numbered(300, 1000);  // more after it, which must never be named
        writeFile(dir / "in.mbox", mailbox);
        RunSettings settings = writers(3);
        settings.fileSizeLimit = static_cast<long>(failing) - 1000;
        const RunResult result =
            runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write file " + (dir / "out" / "m0250.eml").string() +
                                  ": File too large\n");
        const Files files = filesIn(dir / "out");
        ASSERT_EQ(files.size(), 250u);
        EXPECT_EQ(files.rbegin()->first, "m0249.eml");
    }
}

TEST(WriterPool, FilesWrittenAheadOfASlowOneHoldFewDescriptors) {
    // While one writer is slow with the first message, the others write ahead; each file
    // written stays open until its turn to be named comes.
    const TempDir dir;
    writeFile(dir / "in.mbox", message("slow", 200000) + numbered(3000, 10));
    RunSettings settings =
        writers(3, {"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY, "SLOW_WRITES_OVER=100000",
                    "ASAN_OPTIONS=verify_asan_link_order=0"});
    settings.openFileLimit = 192;
    const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(filesIn(dir / "out").size(), 3001u);
}

TEST(WriterPool, AReadErrorKeepsEveryMessageBeforeIt) {
    const TempDir dir;
    const std::string before = numbered(400, 2000);
    writeFile(dir / "in.mbox", before + message("cut", 100000) + numbered(100, 2000));
    const RunResult result =
        runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(),
                      writers(3, {"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY,
                                  "FAILING_READ_PATH=" + (dir / "in.mbox").string(),
                                  "FAILING_READ_AFTER=" + std::to_string(before.size() + 50000),
                                  "ASAN_OPTIONS=verify_asan_link_order=0"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error while reading " + (dir / "in.mbox").string() + ": Input/output error\n");
    const Files files = filesIn(dir / "out");
    ASSERT_EQ(files.size(), 400u);
    EXPECT_EQ(files.rbegin()->first, "m0399.eml");
}

TEST(WriterPool, AKillLeavesAPrefixOfTheMessagesEachWhole) {
    const TempDir dir;
    writeFile(dir / "in.mbox", numbered(4000, 3000));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", "whole"}, dir.path(), writers(3)).status, 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
    const Files whole = filesIn(dir / "whole");
    ASSERT_EQ(whole.size(), 4000u);
    std::mt19937 random(20261222);
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        for (int trial = 0; trial < 4; ++trial) {
            const std::string out = "out-" + std::to_string(signal) + "-" + std::to_string(trial);
            SCOPED_TRACE(out);
            RunningMailcleave run({"-f", "in.mbox", "-d", out}, dir.path(), writers(3));
            usleep(
                static_cast<useconds_t>(std::uniform_int_distribution<long>(0, duration)(random)));
            run.kill(signal);
            run.finish();
            expectPrefix(filesIn(dir / out), whole);
        }
    }
}
