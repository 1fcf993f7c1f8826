// The writer threads change nothing that can be seen: the same files as one thread gives,
// named in mailbox order, so that a failure or a kill leaves a prefix of the messages.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "driver/WriterPool.h"
#include "platform/Process.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string message(const std::string& subject, std::size_t bodySize, char fill = 'b') {
    return "From x@y Sat Dec 20 12:00:00 2026\n" +
           (subject.empty() ? std::string() : "Subject: " + subject + "\n") + "\n" +
           std::string(bodySize, fill) + "\n";
}

// Messages m0000, m0001, ... in order (or from mFIRST on), so that a prefix shows in their names.
std::string numbered(int count, std::size_t bodySize, int first = 0) {
    std::string text;
    for (int index = first; index < first + count; ++index) {
        char subject[16];
        std::snprintf(subject, sizeof subject, "m%04d", index);
        text += message(subject, bodySize + static_cast<std::size_t>(index % 7) * 100);
    }
    return text;
}

// Messages m0000, m0001, ... in order, small but for every 50th, which is over the share and
// so written by the main thread; the one before each of those is marked to be written slowly.
std::string largeAmongSmall(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        char subject[16];
        std::snprintf(subject, sizeof subject, "m%04d", index);
        text += "From x@y Sat Dec 20 12:00:00 2026\n" +
                std::string(index % 50 == 24 ? "X-Slow: yes\n" : "") + "Subject: " + subject +
                "\n\n";
        if (index % 50 == 25) {
            for (std::size_t line = 0; line < 2 * WriterPool::share / 64; ++line)
                text += std::string(63, 'l') + "\n";
        } else {
            text += std::string(1000, 'b') + "\n";
        }
    }
    return text;
}

// Only the one before each large message is slow, not the main thread's writes.
const std::vector<std::string> slowBeforeLarge = {
    "LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY,
    "SLOW_WRITES_BEGINNING=X-Slow:", "ASAN_OPTIONS=verify_asan_link_order=0"};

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
    // thread; messages after it may be written ahead, but are never named. A large message
    // just after a failing one that a writer holds long must not be named either.
    std::vector<std::string> refused = slowBeforeLarge;
    refused.push_back("REFUSED_NAME=m0024.eml");
    const std::string before = numbered(250, 1000);
    const std::string after = numbered(300, 1000);  // more after it, which must never be named
    const struct {
        std::string name;
        std::string mailbox;
        RunSettings settings;
        std::string failed;
        std::string failure;
        std::string reason;
    } cases[] = {
        {"a writer's file too large", before + message("m0250", 60000) + after,
         [] {
             RunSettings settings = writers(3);
             settings.fileSizeLimit = 59000;
             return settings;
         }(),
         "m0250.eml", "Could not write file ", "File too large"},
        {"the main thread's file too large",
         before + message("m0250", 2 * WriterPool::share) + after,
         [] {
             RunSettings settings = writers(3);
             settings.fileSizeLimit = 2 * WriterPool::share - 1000;
             return settings;
         }(),
         "m0250.eml", "Could not write file ", "File too large"},
        {"a name refused before a large message, 3 writers", largeAmongSmall(100),
         writers(3, refused), "m0024.eml", "Could not open file ", "No space left on device"},
        {"a name refused before a large message, no writers", largeAmongSmall(100),
         writers(0, refused), "m0024.eml", "Could not open file ", "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", c.mailbox);
        const RunResult result =
            runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), c.settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  c.failure + (dir / "out" / c.failed).string() + ": " + c.reason + "\n");
        // Exactly the messages before the failing one, m0000 up to it.
        const Files files = filesIn(dir / "out");
        EXPECT_EQ(files.size(), static_cast<std::size_t>(std::stoi(c.failed.substr(1, 4))));
        expectPrefix(files, files);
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

// A run that dies at any moment, whatever the signal, leaves the files of a prefix of the
// messages, each byte for byte complete, and nothing else: no cut-off message, no temporary
// file; also where the main thread's large message waits for a writer that is slow.
TEST(WriterPool, AKillLeavesAPrefixOfTheMessagesEachWhole) {
    const TempDir dir;
    writeFile(dir / "in.mbox", largeAmongSmall(100) + numbered(1500, 3000, 100));
    std::mt19937 random(20261222);
    std::optional<Files> firstWhole;
    for (const int count : {0, 3}) {
        const RunSettings settings = writers(count, slowBeforeLarge);
        const std::string whole = "whole" + std::to_string(count);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", whole}, dir.path(), settings).status, 0);
        const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
        const Files wholeFiles = filesIn(dir / whole);
        ASSERT_EQ(wholeFiles.size(), 1600u);
        if (firstWhole) {
            EXPECT_TRUE(wholeFiles == *firstWhole) << "writers change the files";
        }
        firstWhole = wholeFiles;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            for (int trial = 0; trial < 3; ++trial) {
                const std::string out = "out-" + std::to_string(count) + "-" +
                                        std::to_string(signal) + "-" + std::to_string(trial);
                SCOPED_TRACE(out);
                RunningMailcleave run({"-f", "in.mbox", "-d", out}, dir.path(), settings);
                usleep(static_cast<useconds_t>(
                    std::uniform_int_distribution<long>(0, duration)(random)));
                run.kill(signal);
                run.finish();
                expectPrefix(filesIn(dir / out), wholeFiles);
            }
        }
    }
}

TEST(WriterPool, ASettingThatIsNoCountFromZeroTo64EndsTheRunBeforeAnyFile) {
    const TempDir dir;
    writeFile(dir / "in.mbox", numbered(3, 10));
    for (const std::string setting : {"abc", "", "-1", "3abc", "65", "4294967296", " 3"}) {
        SCOPED_TRACE("\"" + setting + "\"");
        const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(),
                                               withEnvironment({"MAILCLEAVE_WRITERS=" + setting}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "MAILCLEAVE_WRITERS must be a whole number from 0 to 64, not \"" +
                                  setting + "\"\n");
        EXPECT_TRUE(filesIn(dir / "out").empty());
    }
    for (const int count : {0, 64}) {
        SCOPED_TRACE(count);
        const std::string out = "out" + std::to_string(count);
        EXPECT_EQ(runMailcleave({"-f", "in.mbox", "-d", out}, dir.path(), writers(count)).status,
                  0);
        EXPECT_EQ(filesIn(dir / out).size(), 3u);
    }
}

// The limits of the process leave fewer slots, or fewer threads, or none: the files are the
// same as one thread's. The first messages fill the share, which no writer empties where the
// system gives none.
TEST(WriterPool, TheProcessesLimitsMeanFewerWritersNeverAFailure) {
    const TempDir dir;
    writeFile(dir / "in.mbox", numbered(3, WriterPool::share / 2) + numbered(2000, 10, 3));
    ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", "one"}, dir.path(), writers(0)).status, 0);
    const Files one = filesIn(dir / "one");
    ASSERT_EQ(one.size(), 2003u);
    std::vector<std::pair<std::string, RunSettings>> limits;
    for (const long files : {64L, 16L}) {
        RunSettings settings = writers(3);
        settings.openFileLimit = files;
        limits.emplace_back(std::to_string(files) + " open files", settings);
    }
    // The thread limits need a user of their own, who must be able to run the program.
    if (canBecomeOtherUsers() && otherUsersCanRun()) {
        chmod(dir.path().c_str(), 0777);
        for (const long threads : {1L, 2L}) {
            // LeakSanitizer, where built in, needs a thread of its own at the end.
            RunSettings settings = writers(3, {"ASAN_OPTIONS=detect_leaks=0"});
            settings.processLimit = threads;
            limits.emplace_back(std::to_string(threads) + " threads", settings);
        }
    }
    for (const auto& [name, settings] : limits) {
        SCOPED_TRACE(name);
        const RunResult result =
            runMailcleave({"-f", "in.mbox", "-d", "out " + name}, dir.path(), settings);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(filesIn(dir / ("out " + name)) == one);
    }
}

TEST(WriterPool, AFailedMessageEndsTheRunWithoutReadingOn) {
    // The failing message comes first, and more than the ring holds after it; the mailbox
    // then stays open: a run that read on would wait for its end.
    const TempDir dir;
    RunSettings settings = writers(3);
    settings.fileSizeLimit = 5000;
    bool endedBeforeTheMailbox = false;
    const RunResult result = runWithPipedMailbox(
        dir, message("big", 10000) + numbered(300, 10), "",
        [&](pid_t pid) { endedBeforeTheMailbox = endsWithin(pid, 20); }, "", settings);
    EXPECT_TRUE(endedBeforeTheMailbox);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Could not write file " + (dir / "out" / "big.eml").string() + ": File too large\n");
    EXPECT_TRUE(filesIn(dir / "out").empty());
}

// The folders of a mail store are opened as the run goes deeper: the messages on their way
// leave them room.
TEST(WriterPool, ANestedStoreUnderALimitOfOpenFilesHasRoomForItsFolders) {
    const TempDir dir;
    boost::filesystem::path folder = dir / "store";
    for (int depth = 1; depth <= 12; ++depth) {
        boost::filesystem::create_directories(folder);
        writeFile(folder / ("f" + std::to_string(depth)), numbered(500, 10));
        folder /= "f" + std::to_string(depth) + ".sbd";
    }
    RunSettings settings = writers(3);
    settings.openFileLimit = 80;
    const RunResult result =
        runMailcleave({"-r", "-f", "store", "-d", "out"}, dir.path(), settings);
    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t files = 0;
    for (const auto& entry : boost::filesystem::recursive_directory_iterator(dir / "out"))
        files += entry.path().extension() == ".eml" ? 1 : 0;
    EXPECT_EQ(files, 12u * 500u);
}

// None on one processor, else one for each, at most 3: the default starts as many threads as
// that count set by hand (a sanitizer may add threads of its own to both), once a second message
// is handed over; with one, the main thread alone writes it. The rows are those the tests' own
// processors allow: a machine's count says nothing under taskset or a cgroup.
TEST(WriterPool, TheDefaultWritersFollowTheProcessorsTheProcessMayUse) {
    cpu_set_t allowed;
    const int usable = static_cast<int>(Process::usableProcessors());
    const int available = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                              ? std::min(CPU_COUNT(&allowed), usable)
                              : usable;
    // The threads while the mailbox waits for more after messages one to count, the last named.
    const auto threadsSeen = [](int processors, const RunSettings& given, int count) {
        const TempDir dir;
        RunSettings settings = given;
        settings.processors = processors;
        std::string mailbox;
        for (int index = 1; index <= count; ++index) mailbox += message(std::to_string(index), 10);
        int seen = 0;
        const RunResult result = runWithPipedMailbox(
            dir, mailbox + "From x\n", std::to_string(count) + ".eml",
            [&](pid_t pid) { seen = threadsOf(pid); }, "Subject: last\n\n", settings);
        EXPECT_EQ(result.status, 0) << result.err;
        return seen;
    };
    for (const auto& [processors, wanted] : {std::pair{1, 0}, {2, 2}, {3, 3}, {4, 3}}) {
        if (processors > available) continue;
        SCOPED_TRACE(std::to_string(processors) + " processors");
        const int byDefault = threadsSeen(processors, RunSettings(), 2);
        EXPECT_GT(byDefault, wanted);
        EXPECT_EQ(byDefault, threadsSeen(processors, writers(wanted), 2));
        EXPECT_EQ(threadsSeen(processors, RunSettings(), 1),
                  threadsSeen(processors, writers(0), 1));
    }
}
