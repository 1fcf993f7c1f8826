/*
 * Runs the program as a child process while something goes wrong around it, then checks its exit
 * status, its exact error line and the files left behind. Faults come from a preloaded shim, a
 * file size limit, planted links, a second run or broken standard streams. Each test works in its
 * own temporary directory, with a mailbox mostly built by messages. Tests that depend on how a
 * file gets its name loop over everyRung and pass each rung through on, which turns it into the
 * child's environment. The common rule is that files finished before a fault stay, while the file
 * it hits leaves nothing under its name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// The ways a file is made to appear whole, from the best down, each forced by the preloaded
// shim where the file system here offers better: every guarantee must hold on each.
struct Rung {
    std::string name;
    // Variables in NAME=value form that switch off what the better rungs rely on. An empty list
    // leaves the file system's own best way in use.
    std::vector<std::string> environment;
};

// The last three rungs build on each other: each keeps the switches of the one before and adds
// one, so the program has to fall back a step further. The order matters to callers too, since the
// out of memory test takes the front entry as the one with nothing switched off.
std::vector<Rung> everyRung() {
    return {
        {"unnamed files", {}},
        {"unnamed files named through /proc", {"NO_DESCRIPTOR_LINKS=1"}},
        {"temporary names, linked", {"NO_UNNAMED_FILES=1"}},
        {"temporary names, renamed", {"NO_UNNAMED_FILES=1", "NO_HARD_LINKS=1"}},
        {"own names", {"NO_UNNAMED_FILES=1", "NO_HARD_LINKS=1", "NO_SAFE_RENAME=1"}},
    };
}

// Builds the settings for one run on a rung. The caller's extra variables come first, then the
// rung's, then the two that load the shim, so a test can add a fault of its own, such as
// FAILING_CLOSE=1, to any rung.
RunSettings on(const Rung& rung, std::vector<std::string> more = {}) {
    more.insert(more.end(), rung.environment.begin(), rung.environment.end());
    more.push_back("LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY);
    // AddressSanitizer's runtime stops a program at startup when another library is loaded ahead
    // of it, as the preloaded shim is. This turns that check off, so the tests also run in a
    // sanitizer build.
    more.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return withEnvironment(more);
}

// Gives count messages that are alike to the byte, so their files can differ only in the number
// added to the name. The separator line does not reach the file: what is written is the Subject
// line, an empty line, the body and its line feed.
std::string messages(int count, const std::string& subject, const std::string& body) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "From x@y Sat Dec 20 12:00:00 2026\nSubject: " + subject + "\n\n" + body + "\n";
    }
    return text;
}

// Collects contents without names, for runs where timing decides which message gets which number.
// A multiset keeps equal files apart, so a message written once too often or too seldom shows.
std::multiset<std::string> contentsIn(const boost::filesystem::path& directory) {
    std::multiset<std::string> contents;
    for (const auto& entry : boost::filesystem::directory_iterator(directory)) {
        contents.insert(readFile(entry.path()));
    }
    return contents;
}

}  // namespace

// One mailbox covers the different ways through the writer: two messages with the same name, a
// body of 300,000 bytes, and a header whose Subject comes last. The result must be the same on
// every rung.
TEST(Fault, OnEveryRungFilesAreWholeNothingIsReplacedAndNothingIsLeftBehind) {
    // A header larger than the write buffer waits in memory where names come first.
    std::string longHeader;
    // Each line is 8 + 40 + 1 = 49 bytes, so the 3000 lines put 147,000 bytes ahead of the Subject
    // that names the file.
    for (int line = 0; line < 3000; ++line) longHeader += "X-Long: " + std::string(40, 'h') + "\n";
    const std::string mailbox = messages(2, "same", "body") +
                                messages(1, "big", std::string(300000, 'b')) + "From x\n" +
                                longHeader + "Subject: long header\n\nend\n";
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", mailbox);
        boost::filesystem::create_directory(dir / "out");
        // This file holds the plain name before the run starts, so the two messages called same
        // must go to same0001.eml and same0002.eml and leave it as it is.
        writeFile(dir / "out" / "same.eml", "old");
        const RunResult result =
            runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), on(rung));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(listDirectory(dir / "out"),
                  "big.eml long_header.eml same.eml same0001.eml same0002.eml");
        EXPECT_EQ(readFile(dir / "out" / "same.eml"), "old");
        EXPECT_EQ(readFile(dir / "out" / "same0002.eml"), "Subject: same\n\nbody\n");
        // The 15 bytes besides the body are "Subject: big" with 12, the two line feeds after it,
        // and the one that ends the body.
        EXPECT_EQ(readFile(dir / "out" / "big.eml").size(), 300000 + 15u);
        // EXPECT_TRUE on the comparison keeps a failure from printing two strings of about 147,000
        // bytes each.
        EXPECT_TRUE(readFile(dir / "out" / "long_header.eml") ==
                    longHeader + "Subject: long header\n\nend\n");
    }
}

// The first message fits the limit, the second breaks it with a body of 80,000 bytes against
// 50,000, and the third must never get a file, because the failure ends the run.
TEST(Fault, AFileSizeLimitInTheMiddleOfAMessageRemovesOnlyThatFile) {
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", messages(1, "small", "fits") +
                                       messages(1, "big", std::string(80000, 'b')) +
                                       messages(1, "after", "never read"));
        RunSettings settings = on(rung);
        settings.fileSizeLimit = 50000;
        const RunResult result =
            runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write file " + (dir / "out" / "big.eml").string() +
                                  ": File too large\n");
        EXPECT_EQ(listDirectory(dir / "out"), "small.eml");
        EXPECT_EQ(readFile(dir / "out" / "small.eml"), "Subject: small\n\nfits\n");
    }
}

// The header alone is 2000 lines of 49 bytes, 98,000 in all, so the limit of 50,000 is passed
// before the Subject is reached. The error line must still give the name the file would have had.
TEST(Fault, AWriteFailureInAHeaderLargerThanTheBufferNamesTheFile) {
    // The header fills the write buffer before its Subject: the file has no name yet.
    std::string header;
    for (int line = 0; line < 2000; ++line) header += "X-Long: " + std::string(40, 'h') + "\n";
    const std::string mailbox =
        messages(1, "small", "fits") + "From x\n" + header + "Subject: long header\n\nend\n";
    // Both ways of writing are tried, with no writer threads and with three, since the failure
    // then arises in different threads but must give the same line and the same files.
    for (const std::string writers : {"0", "3"}) {
        for (const Rung& rung : everyRung()) {
            SCOPED_TRACE(rung.name + ", writers " + writers);
            const TempDir dir;
            writeFile(dir / "in.mbox", mailbox);
            RunSettings settings = on(rung, {"MAILCLEAVE_WRITERS=" + writers});
            settings.fileSizeLimit = 50000;
            const RunResult result =
                runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "Could not write file " +
                                      (dir / "out" / "long_header.eml").string() +
                                      ": File too large\n");
            EXPECT_EQ(listDirectory(dir / "out"), "small.eml");
        }
    }
}

TEST(Fault, OutOfMemoryEndsTheRunWithTheLineThatNamesTheMailbox) {
    // The read block is the first allocation of its size: memory runs out as reading begins.
    const TempDir dir;
    boost::filesystem::create_directory(dir / "store");
    writeFile(dir / "in.mbox", messages(2, "one", "body"));
    writeFile(dir / "store" / "Inbox", messages(2, "one", "body"));
    struct Case {
        std::vector<std::string> arguments;
        boost::filesystem::path mailbox;
    };
    // With -r the line must name the mailbox inside the store, not the store that was given on the
    // command line.
    const std::vector<Case> cases = {
        {{"-f", "in.mbox", "-d", "out"}, dir / "in.mbox"},
        {{"-r", "-f", "store", "-d", "out"}, dir / "store" / "Inbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mailbox.string());
        // Both cases write to the same directory, so what the first left there is cleared before
        // the second.
        boost::filesystem::remove_all(dir / "out");
        // The limit is 1 MiB, 1,048,576 bytes. Smaller allocations still succeed, so the program
        // can start, open its mailbox and put its error line together.
        const RunResult result = runMailcleave(
            c.arguments, dir.path(), on(everyRung().front(), {"FAILING_ALLOCATION_FROM=1048576"}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Error while splitting " + c.mailbox.string() + ": out of memory\n");
    }
}

// An error may be reported only at close, after each write has succeeded. The file must then count
// as not written: the directory stays empty, with neither one.eml nor a file for the second
// message.
TEST(Fault, ACloseThatFailsAfterEveryByteWasWrittenLeavesNoFileUnderTheName) {
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", messages(2, "one", "body"));
        const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(),
                                               on(rung, {"FAILING_CLOSE=1"}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write file " + (dir / "out" / "one.eml").string() +
                                  ": Input/output error\n");
        EXPECT_EQ(listDirectory(dir / "out"), "");
    }
}

// The name is free when the run begins and is taken only once one.eml has appeared. The program
// therefore can't rely on what it knew of the directory at the start; it has to notice the clash
// when it makes the file appear.
TEST(Fault, ANameTakenDuringTheRunMovesTheMessageOnToTheNextNumber) {
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        // The first text ends with the second message's separator, which completes the first
        // message, while the second's Subject comes only in the last text. The file can so be
        // planted before the program knows that it needs that name.
        const RunResult result = runWithPipedMailbox(
            dir, messages(1, "one", "first") + "From x\n", "one.eml",
            [&dir](pid_t) { writeFile(dir / "out" / "two.eml", "planted"); },
            "Subject: two\n\nsecond\n", on(rung));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(listDirectory(dir / "out"), "one.eml two.eml two0001.eml");
        EXPECT_EQ(readFile(dir / "out" / "two.eml"), "planted");
        EXPECT_EQ(readFile(dir / "out" / "two0001.eml"), "Subject: two\n\nsecond\n");
    }
}

TEST(Fault, LinksPlantedAtTheTemporaryNamesAreNeverWrittenThrough) {
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        boost::filesystem::create_directory(dir / "out");
        writeFile(dir / "victim", "precious");
        std::vector<std::string> planted;
        const RunResult result = runWithPipedMailbox(
            dir, "", "",
            [&](pid_t program) {
                // The program waits for its mailbox: the names it will try are known now.
                for (int serial = 1; serial <= 6; ++serial) {
                    // The temporary names are made of the process id and a serial number, so they
                    // can be planted only once the child runs and its id is known.
                    const std::string name = ".mailcleave-incomplete-" + std::to_string(program) +
                                             "-" + std::to_string(serial);
                    // Even serials point at a file that exists and odd ones at a path that
                    // doesn't. Following the first kind would overwrite the victim, following the
                    // second would create a new file, and both are checked below.
                    const auto target = serial % 2 == 0 ? dir / "victim" : dir / "created";
                    // A failed ASSERT leaves only this lambda, not the whole test, so the run
                    // still goes on to its end.
                    ASSERT_EQ(symlink(target.c_str(), (dir / "out" / name).c_str()), 0);
                    planted.push_back(name);
                }
            },
            messages(3, "Hello", "new"), on(rung));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(dir / "victim"), "precious");
        EXPECT_FALSE(boost::filesystem::exists(dir / "created"));
        std::sort(planted.begin(), planted.end());
        std::string expected;
        // The links themselves must still be there afterwards. Their names begin with a dot, which
        // sorts before the H of Hello, so they lead the listing.
        for (const std::string& name : planted) expected += name + " ";
        EXPECT_EQ(listDirectory(dir / "out"), expected + "Hello.eml Hello0001.eml Hello0002.eml");
    }
}

TEST(Fault, AReadErrorInTheMiddleOfTheMailboxKeepsTheFilesBeforeIt) {
    const TempDir dir;
    const std::string before = messages(1, "one", "first") + messages(1, "two", "second");
    writeFile(dir / "in.mbox", before + messages(1, "three", std::string(5000, 't')));
    const std::string sanitizerOrder = "ASAN_OPTIONS=verify_asan_link_order=0";
    const RunResult result = runMailcleave(
        {"-f", "in.mbox", "-d", "out"}, dir.path(),
        withEnvironment(
            {"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY, "FAILING_READ_PATH=" + (dir / "in.mbox").string(),
             "FAILING_READ_AFTER=" + std::to_string(before.size() + 100), sanitizerOrder}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error while reading " + (dir / "in.mbox").string() + ": Input/output error\n");
    EXPECT_EQ(listDirectory(dir / "out"), "one.eml two.eml");
    EXPECT_EQ(readFile(dir / "out" / "two.eml"), "Subject: two\n\nsecond\n");
}

// Unlike in the test before, the message is so large that its file is begun before its end is
// read. The error at 2,500,000 of some 3,000,000 bytes must take back what was already written,
// whichever way the rung creates files.
TEST(Fault, AReadErrorInAMessageWrittenWhileReadRemovesItsFile) {
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        const std::string before = messages(1, "one", "first");
        writeFile(dir / "in.mbox", before + messages(1, "huge", std::string(3000000, 'h')));
        const RunResult result = runMailcleave(
            {"-f", "in.mbox", "-d", "out"}, dir.path(),
            on(rung,
               {"FAILING_READ_PATH=" + (dir / "in.mbox").string(), "FAILING_READ_AFTER=2500000"}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "Error while reading " + (dir / "in.mbox").string() + ": Input/output error\n");
        EXPECT_EQ(listDirectory(dir / "out"), "one.eml");
    }
}

TEST(Fault, AFileSizeLimitInAMessageWrittenWhileReadRemovesItsFile) {
    const TempDir dir;
    writeFile(dir / "in.mbox",
              messages(1, "one", "first") + messages(1, "huge", std::string(3000000, 'h')));
    const RunResult result =
        runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), withFileSizeLimit(2000000));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Could not write file " + (dir / "out" / "huge.eml").string() + ": File too large\n");
    EXPECT_EQ(listDirectory(dir / "out"), "one.eml");
}

// A third of the messages have no subject and the rest share four, so both runs compete for the
// same few series of names. Index 3 has none, index 4 has "same 0" and index 5 has "same 1".
TEST(Fault, TwoRunsIntoOneDirectoryAtOnceKeepEveryMessageOncePerRun) {
    const TempDir dir;
    std::string mailbox;
    std::multiset<std::string> expected;
    for (int index = 0; index < 3000; ++index) {
        const std::string subject =
            index % 3 == 0 ? "" : "Subject: same " + std::to_string(index % 4) + "\n";
        // The index makes each message unique within a run. It is expected twice, once from each
        // run, so a lost or overwritten file can't be hidden by another with the same bytes.
        const std::string message = subject + "X-Index: " + std::to_string(index) + "\n\nbody\n";
        mailbox += "From x\n" + message;
        expected.insert(message);
        expected.insert(message);
    }
    writeFile(dir / "in.mbox", mailbox);
    boost::filesystem::create_directory(dir / "out");
    // With writers on any machine (one processor gets none): a name the other run took is
    // then chosen anew by a writer while the main thread names the next messages.
    const RunSettings settings = withEnvironment({"MAILCLEAVE_WRITERS=3"});
    RunningMailcleave first({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
    // Both children are started before either is waited for; otherwise the runs would follow each
    // other and never compete.
    RunningMailcleave second({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
    const RunResult firstResult = first.finish();
    const RunResult secondResult = second.finish();
    EXPECT_EQ(firstResult.status, 0) << firstResult.err;
    EXPECT_EQ(secondResult.status, 0) << secondResult.err;
    EXPECT_TRUE(contentsIn(dir / "out") == expected);
}

// Here the links sit at the final names. One points to a file that exists and one to nothing, and
// both count as taken, so the three messages get the numbers 0002 to 0004.
TEST(Fault, PlantedLinksAreNeitherFollowedNorOverwritten) {
    for (const Rung& rung : everyRung()) {
        SCOPED_TRACE(rung.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", messages(3, "Hello", "new"));
        boost::filesystem::create_directory(dir / "out");
        writeFile(dir / "victim", "precious");
        ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "out" / "Hello.eml").c_str()), 0);
        ASSERT_EQ(symlink((dir / "created-through-link").c_str(),
                          (dir / "out" / "Hello0001.eml").c_str()),
                  0);
        const RunResult result =
            runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), on(rung));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(readFile(dir / "victim"), "precious");
        EXPECT_FALSE(boost::filesystem::exists(dir / "created-through-link"));
        EXPECT_EQ(listDirectory(dir / "out"),
                  "Hello.eml Hello0001.eml Hello0002.eml Hello0003.eml Hello0004.eml");
        EXPECT_EQ(readFile(dir / "out" / "Hello0004.eml"), "Subject: Hello\n\nnew\n");
    }
}

// POSIX keeps a pipe write of up to PIPE_BUF bytes in one piece, so a line stays whole if it goes
// out in a single write. A line written in parts could be mixed with those of the other 199
// processes.
TEST(Fault, ErrorLinesOfRunsSharingOneStandardErrorNeverRunTogether) {
    const TempDir dir;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string missing = std::string(200, 'm');
    std::vector<std::unique_ptr<RunningMailcleave>> runs;
    for (int run = 0; run < 200; ++run) {
        RunSettings settings;
        settings.standardError = ends[1];
        runs.push_back(std::make_unique<RunningMailcleave>(
            std::vector<std::string>{"-f", missing + std::to_string(run % 10)}, dir.path(),
            settings));
    }
    // The read loop ends only when no process holds the write end any more, so the test has to
    // give up its own copy first or it would wait forever.
    close(ends[1]);
    std::string shared;
    char buffer[65536];
    // The pipe is emptied before the runs are waited for, so no child can be stuck on a full pipe
    // while the test waits for it to exit.
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) shared.append(buffer, got);
    close(ends[0]);
    for (auto& run : runs) EXPECT_EQ(run->finish().status, 1);
    std::multiset<std::string> lines;
    for (std::size_t start = 0, end; (end = shared.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.insert(shared.substr(start, end - start));
    }
    std::multiset<std::string> expected;
    for (int run = 0; run < 200; ++run) {
        // The run number modulo 10 gives ten different paths, each expected 20 times. The order of
        // the lines depends on timing, hence the multisets.
        expected.insert("File does not exist: " +
                        (dir / (missing + std::to_string(run % 10))).string());
    }
    EXPECT_TRUE(lines == expected);
}

TEST(Fault, AnAbsolutePathNeedsNoCurrentDirectory) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(1, "here", "body"));
    boost::filesystem::create_directory(dir / "gone");
    RunSettings settings;
    settings.workingDirGone = true;
    const std::string mailbox = (dir / "in.mbox").string(), out = (dir / "out").string();
    RunResult result = runMailcleave({"-f", mailbox, "-d", out}, dir / "gone", settings);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(listDirectory(dir / "out"), "here.eml");

    // A relative name has nothing to be resolved against once the working directory is gone, so
    // the same mailbox that was found by its absolute path is now refused.
    boost::filesystem::create_directory(dir / "gone");
    result = runMailcleave({"-f", "in.mbox", "-d", out}, dir / "gone", settings);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "File name is not valid: in.mbox\n");
}

TEST(Fault, AHelpThatCannotBeWrittenIsAFailure) {
    const TempDir dir;
    // On Linux /dev/full accepts being opened but fails each write for lack of space. The other
    // case expects the error of a descriptor that isn't open.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/full", "No space left on device"}, {"-", "Bad file descriptor"}};
    for (const auto& [output, reason] : cases) {
        SCOPED_TRACE(output);
        RunSettings settings;
        settings.standardOutput = output;
        const RunResult result = runMailcleave({"-h"}, dir.path(), settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write the help: " + reason + "\n");
    }
}

// Writing to a pipe that has no reader raises SIGPIPE, which ends a process by default. Status 0
// and a complete file show that the run outlives the lost warning about the stray argument.
TEST(Fault, AWarningThatCannotBeShownDoesNotEndTheRun) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(1, "kept", "body"));
    RunSettings settings;
    settings.errorPipeWithoutReader = true;
    const RunResult result =
        runMailcleave({"-f", "in.mbox", "-d", "out", "stray"}, dir.path(), settings);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir / "out" / "kept.eml"), "Subject: kept\n\nbody\n");
}
