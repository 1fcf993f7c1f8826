#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string messages(int count, const std::string& subject, const std::string& body) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "From x@y Sat Dec 20 12:00:00 2026\nSubject: " + subject + "\n\n" + body + "\n";
    }
    return text;
}

std::multiset<std::string> contentsIn(const boost::filesystem::path& directory) {
    std::multiset<std::string> contents;
    for (const auto& entry : boost::filesystem::directory_iterator(directory)) {
        contents.insert(readFile(entry.path()));
    }
    return contents;
}

}  // namespace

TEST(Fault, AFileSizeLimitInTheMiddleOfAMessageRemovesOnlyThatFile) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(1, "small", "fits") +
                                   messages(1, "big", std::string(80000, 'b')) +
                                   messages(1, "after", "never read"));
    const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), {{}, 50000});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not write file " + (dir / "out" / "big.eml").string() +
                              ": File too large\n");
    EXPECT_EQ(listDirectory(dir / "out"), "small.eml");
    EXPECT_EQ(readFile(dir / "out" / "small.eml"), "Subject: small\n\nfits\n");
}

TEST(Fault, AReadErrorInTheMiddleOfTheMailboxKeepsTheFilesBeforeIt) {
    const TempDir dir;
    const std::string before = messages(1, "one", "first") + messages(1, "two", "second");
    writeFile(dir / "in.mbox", before + messages(1, "three", std::string(5000, 't')));
    const std::string sanitizerOrder = "ASAN_OPTIONS=verify_asan_link_order=0";
    const RunResult result = runMailcleave(
        {"-f", "in.mbox", "-d", "out"}, dir.path(),
        {{"LD_PRELOAD=" FAILING_READ_LIBRARY, "FAILING_READ_PATH=" + (dir / "in.mbox").string(),
          "FAILING_READ_AFTER=" + std::to_string(before.size() + 100), sanitizerOrder}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error while reading " + (dir / "in.mbox").string() + "\n");
    EXPECT_EQ(listDirectory(dir / "out"), "one.eml two.eml");
    EXPECT_EQ(readFile(dir / "out" / "two.eml"), "Subject: two\n\nsecond\n");
}

TEST(Fault, AReadErrorInAMessageWrittenWhileReadRemovesItsFile) {
    const TempDir dir;
    const std::string before = messages(1, "one", "first");
    writeFile(dir / "in.mbox", before + messages(1, "huge", std::string(3000000, 'h')));
    const RunResult result = runMailcleave(
        {"-f", "in.mbox", "-d", "out"}, dir.path(),
        {{"LD_PRELOAD=" FAILING_READ_LIBRARY, "FAILING_READ_PATH=" + (dir / "in.mbox").string(),
          "FAILING_READ_AFTER=2500000", "ASAN_OPTIONS=verify_asan_link_order=0"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error while reading " + (dir / "in.mbox").string() + "\n");
    EXPECT_EQ(listDirectory(dir / "out"), "one.eml");
}

TEST(Fault, AFileSizeLimitInAMessageWrittenWhileReadRemovesItsFile) {
    const TempDir dir;
    writeFile(dir / "in.mbox",
              messages(1, "one", "first") + messages(1, "huge", std::string(3000000, 'h')));
    const RunResult result =
        runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), {{}, 2000000});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not write file " + (dir / "out" / "huge.eml").string() +
                              ": File too large\n");
    EXPECT_EQ(listDirectory(dir / "out"), "one.eml");
}

TEST(Fault, TwoRunsIntoOneDirectoryAtOnceKeepEveryMessageOncePerRun) {
    const TempDir dir;
    std::string mailbox;
    std::multiset<std::string> expected;
    for (int index = 0; index < 3000; ++index) {
        const std::string subject =
            index % 3 == 0 ? "" : "Subject: same " + std::to_string(index % 4) + "\n";
        const std::string message = subject + "X-Index: " + std::to_string(index) + "\n\nbody\n";
        mailbox += "From x\n" + message;
        expected.insert(message);
        expected.insert(message);
    }
    writeFile(dir / "in.mbox", mailbox);
    boost::filesystem::create_directory(dir / "out");
    RunningMailcleave first({"-f", "in.mbox", "-d", "out"}, dir.path());
    RunningMailcleave second({"-f", "in.mbox", "-d", "out"}, dir.path());
    const RunResult firstResult = first.finish();
    const RunResult secondResult = second.finish();
    EXPECT_EQ(firstResult.status, 0) << firstResult.err;
    EXPECT_EQ(secondResult.status, 0) << secondResult.err;
    EXPECT_TRUE(contentsIn(dir / "out") == expected);
}

TEST(Fault, PlantedLinksAreNeitherFollowedNorOverwritten) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(3, "Hello", "new"));
    boost::filesystem::create_directory(dir / "out");
    writeFile(dir / "victim", "precious");
    ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "out" / "Hello.eml").c_str()), 0);
    ASSERT_EQ(
        symlink((dir / "created-through-link").c_str(), (dir / "out" / "Hello0001.eml").c_str()),
        0);
    const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir / "victim"), "precious");
    EXPECT_FALSE(boost::filesystem::exists(dir / "created-through-link"));
    EXPECT_EQ(listDirectory(dir / "out"),
              "Hello.eml Hello0001.eml Hello0002.eml Hello0003.eml Hello0004.eml");
    EXPECT_EQ(readFile(dir / "out" / "Hello0004.eml"), "Subject: Hello\n\nnew\n");
}
