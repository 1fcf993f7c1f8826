/*
 * Runs the mailcleave program on whole mailboxes and checks where it cuts them, what it writes and
 * how it ends when the system refuses something. The plain tests write in.mbox to a temporary
 * directory, run the program and compare the output folder, names and contents together, with what
 * is expected. Others feed the mailbox through a pipe in two pieces, so that the output directory
 * can be moved or removed between two messages. Failure tests check the exit status, the exact
 * error line and what is left on disk, since a run that fails must not leave files it should not
 * have begun.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// One mailbox and the complete set of files it must give. The separator lines never appear in the
// expected contents, as they belong to no message.
struct Case {
    std::string name;
    std::string mailbox;
    std::vector<std::string> options;
    Files expected;
};

// Holds one line quoted with '>' and others shifted by a blank, so that -u and --thunderbird each
// change some lines and leave the rest: -u turns ">From here" into "From here", --thunderbird
// turns " >From a blank" into ">From a blank". Both subjects are the same, so the second file is
// numbered.
const std::string crlfMailbox =
    "From a\r\nSubject: crlf\r\n\r\n>From here\r\n From there\r\n\r\n"
    "From b\r\nSubject: crlf\r\n\r\n >From a blank\r\n";

}  // namespace

TEST(Split, CutsAtFromLinesAndWritesEachMessageWhole) {
    // A separator is a line that starts with the five bytes "From ", blank included, so "From"
    // alone and "Fromage" are text. Lines are judged as read: under -u ">From x" becomes "From x"
    // in the file but does not cut. A last line without a line feed gets one. The binary case
    // gives its length, 19 bytes, because the text would otherwise end at its NUL; without the 7
    // bytes of "From a" and its line feed, 12 remain.
    const std::vector<Case> cases = {
        {"empty mailbox", "", {}, {}},
        {"only separators", "From a\nFrom b\n", {}, {}},
        {"usual layout",
         "From a\nSubject: one\n\ntext\n\nFrom b\nSubject: two\n\nmore\n\n",
         {},
         {{"one.eml", "Subject: one\n\ntext\n\n"}, {"two.eml", "Subject: two\n\nmore\n\n"}}},
        {"no separator at all", "Subject: x\n\nbody\n", {}, {{"x.eml", "Subject: x\n\nbody\n"}}},
        {"lines before the first separator",
         "Subject: early\n\nFrom a\nSubject: late\n",
         {},
         {{"early.eml", "Subject: early\n\n"}, {"late.eml", "Subject: late\n"}}},
        {"two separators in a row",
         "From a\nFrom b\nSubject: x\n",
         {},
         {{"x.eml", "Subject: x\n"}}},
        {"a bare From line is a separator too",
         "Subject: a\nFrom \nSubject: b\n",
         {},
         {{"a.eml", "Subject: a\n"}, {"b.eml", "Subject: b\n"}}},
        {"lines that only look like separators",
         "Subject: s\n\nFrom\nfrom x\n From x\n>From x\nFromage\n",
         {},
         {{"s.eml", "Subject: s\n\nFrom\nfrom x\n From x\n>From x\nFromage\n"}}},
        {"unbitstuffing does not change the cutting",
         "Subject: s\n\n>From x\nFrom y\nSubject: t\n",
         {"-u"},
         {{"s.eml", "Subject: s\n\nFrom x\n"}, {"t.eml", "Subject: t\n"}}},
        {"text after the last line feed is the last line",
         "From a\nSubject: x\n\nno line feed",
         {},
         {{"x.eml", "Subject: x\n\nno line feed\n"}}},
        {"a header line without a line end ends the mailbox",
         "From a\nSubject: x",
         {},
         {{"x.eml", "Subject: x\n"}}},
        {"a run of quoting characters without a line end is kept under -u",
         "From a\nSubject: q\n\n>>>",
         {"-u"},
         {{"q.eml", "Subject: q\n\n>>>\n"}}},
        {"a separator after the last line feed is dropped",
         "Subject: x\nFrom y",
         {},
         {{"x.eml", "Subject: x\n"}}},
        {"CRLF with -u",
         crlfMailbox,
         {"-u"},
         {{"crlf.eml", "Subject: crlf\r\n\r\nFrom here\r\n From there\r\n\r\n"},
          {"crlf0001.eml", "Subject: crlf\r\n\r\n >From a blank\r\n"}}},
        {"CRLF with --thunderbird",
         crlfMailbox,
         {"--thunderbird"},
         {{"crlf.eml", "Subject: crlf\r\n\r\n>From here\r\nFrom there\r\n\r\n"},
          {"crlf0001.eml", "Subject: crlf\r\n\r\n>From a blank\r\n"}}},
        {"no subject, binary bytes and NULs",
         std::string("From a\nTo: x\n\n\xff\xfe\0\x01\n", 19),
         {},
         {{"no_subject000001.eml", std::string("To: x\n\n\xff\xfe\0\x01\n", 12)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        writeFile(dir / "in.mbox", c.mailbox);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"-f", "in.mbox", "-d", "out"});
        const RunResult result = runMailcleave(arguments, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        // Compares the whole folder, so a file too many fails the case just as a missing or
        // changed one does.
        EXPECT_EQ(filesIn(dir / "out"), c.expected);
    }
}

// Three messages, each hard in its own way: a body of many lines followed by one line of 3 MiB, a
// subject that comes only after a very long header, and a short message that must still be cut
// correctly after both.
TEST(Split, MessagesLargerThanWhatIsHeldAreWrittenWhole) {
    std::string stuffedBody, plainBody;
    for (int line = 0; line < 60000; ++line) {
        const std::string text = std::string(line % 97, 'a' + line % 26);
        stuffedBody += (line % 1000 == 0 ? ">From " : "") + text + "\n";
        plainBody += (line % 1000 == 0 ? "From " : "") + text + "\n";
    }
    const std::string hugeLine(3 * 1024 * 1024, 'x');
    std::string longHeader;
    // About 1.2 MB of header lines before the Subject. The name is known only after all of them,
    // and they must still reach the file in full and in order.
    for (int line = 0; line < 80000; ++line)
        longHeader += "X-Filler: " + std::to_string(line) + "\n";

    const TempDir dir;
    writeFile(dir / "in.mbox", "From a\nSubject: big\n\n" + stuffedBody + hugeLine + "\nFrom b\n" +
                                   longHeader + "Subject: late\nFrom c\nSubject: next\n");
    const RunResult result = runMailcleave({"-u", "-f", "in.mbox", "-d", "out"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(listDirectory(dir / "out"), "big.eml late.eml next.eml");
    EXPECT_EQ(readFile(dir / "out" / "big.eml"), "Subject: big\n\n" + plainBody + hugeLine + "\n");
    EXPECT_EQ(readFile(dir / "out" / "late.eml"), longHeader + "Subject: late\n");
    EXPECT_EQ(readFile(dir / "out" / "next.eml"), "Subject: next\n");
}

// Names are tested against what the directory already holds, not only against those of the same
// run. Nothing is overwritten: the second x becomes x0001, and the message without a subject takes
// the next number, 000002.
TEST(Split, ASecondRunIntoTheSameDirectoryAddsNumberedFiles) {
    const TempDir dir;
    writeFile(dir / "in.mbox", "From a\nSubject: x\n\n1\nFrom b\nTo: y\n\n2\n");
    ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path()).status, 0);
    ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path()).status, 0);
    EXPECT_EQ(filesIn(dir / "out"), (Files{{"x.eml", "Subject: x\n\n1\n"},
                                           {"x0001.eml", "Subject: x\n\n1\n"},
                                           {"no_subject000001.eml", "To: y\n\n2\n"},
                                           {"no_subject000002.eml", "To: y\n\n2\n"}}));
}

TEST(Split, AMailboxThatCannotBeOpenedEndsTheRunBeforeAnyFile) {
    // A socket exists and is no directory, but cannot be opened, even by root.
    const TempDir dir;
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "in.mbox").string();
    // Strictly less, because the path needs one byte more for its closing NUL. copy writes none;
    // it comes from the zeroes that address was initialised with.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    // bind is what creates the socket file at in.mbox. Nothing needs to listen on it, as the
    // program only has to fail to open it.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path());
    close(listener);
    EXPECT_EQ(result.status, 1);
    // The mailbox was given as a relative path, but the message names it in full.
    EXPECT_EQ(result.err, "Could not open file " + socketPath + ": No such device or address\n");
    EXPECT_EQ(listDirectory(dir / "out"), "");
}

TEST(Split, AReadErrorEndsTheRun) {
    // Reading a process's memory at offset 0 fails with an I/O error.
    const TempDir dir;
    // /proc/self means the process that opens it, so the program reads its own memory. The file
    // opens without trouble and only the first read fails, which sets this test apart from the one
    // before.
    const RunResult result = runMailcleave({"-f", "/proc/self/mem", "-d", "out"}, dir.path());
    EXPECT_EQ(result.status, 1);
    // The link /proc/self is resolved, as the system resolves it.
    EXPECT_TRUE(result.err.starts_with("Error while reading /proc/")) << result.err;
    // The process number between the two parts differs from run to run, so the start and the end
    // of the line are checked separately.
    EXPECT_TRUE(result.err.ends_with("/mem: Input/output error\n")) << result.err;
    EXPECT_EQ(listDirectory(dir / "out"), "");
}

// The first piece ends with the second message's separator. That completes the first message, so
// one.eml can be written while the pipe is still open and the second message has not arrived.
const std::string twoMessages[] = {"From a\nSubject: one\n\nfirst\nFrom b\n",
                                   "Subject: two\n\nsecond\n"};

// Between the two messages the output directory is renamed and a link to another folder takes its
// place. The second file must follow the directory itself and not its path, or it would land in
// elsewhere.
TEST(Split, TheDirectoryCheckedIsTheOneWrittenToWhateverTakesItsPath) {
    const TempDir dir;
    boost::filesystem::create_directory(dir / "elsewhere");
    const RunResult result = runWithPipedMailbox(
        dir, twoMessages[0], "one.eml",
        [&dir](pid_t) {
            boost::filesystem::rename(dir / "out", dir / "moved");
            // The link's target is relative and resolved from the folder that holds the link, so
            // out now leads to the elsewhere made above.
            boost::filesystem::create_directory_symlink("elsewhere", dir / "out");
        },
        twoMessages[1]);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(listDirectory(dir / "moved"), "one.eml two.eml");
    EXPECT_EQ(readFile(dir / "moved" / "two.eml"), "Subject: two\n\nsecond\n");
    EXPECT_EQ(listDirectory(dir / "elsewhere"), "");
}

// Whoever creates the file (the main thread alone, a writer, or the main thread for a message
// too large for a writer) shows the system's reason.
TEST(Split, TheOutputDirectoryRemovedDuringTheRunEndsItAndIsNotMadeAgain) {
    // 3 << 20 is 3145728 bytes, or 3 MiB, which is too large for a writer and brings the main
    // thread in even when there are writers.
    const std::string large = "Subject: two\n\n" + std::string(3 << 20, 'x') + "\n";
    const struct {
        std::string name;
        std::string writers;
        std::string second;
    } cases[] = {
        {"one thread", "0", twoMessages[1]},
        {"writers", "3", twoMessages[1]},
        {"writers, a large message", "3", large},
    };
    // The run ends before it has read all of the large message: the rest meets no reader.
    const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
    // The expected line is the same in all cases, whichever thread meets the error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const RunResult result = runWithPipedMailbox(
            dir, twoMessages[0], "one.eml",
            [&dir](pid_t) { boost::filesystem::remove_all(dir / "out"); }, c.second,
            withEnvironment({"MAILCLEAVE_WRITERS=" + c.writers}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not open file " + (dir / "out" / "two.eml").string() +
                                  ": No such file or directory\n");
        // Making the directory again would hide that one.eml was lost with the old one.
        EXPECT_FALSE(boost::filesystem::exists(dir / "out"));
    }
    // The checks in the loop are EXPECTs, which do not leave the test when they fail, so the old
    // handling of the signal is restored for the tests that follow.
    std::signal(SIGPIPE, pipeSignal);
}

TEST(Split, AnOrdinaryUserGetsTheSameFiles) {
    // Without root's privilege, older kernels refuse to name an unnamed file through its
    // descriptor; it is then named through /proc.
    if (!canBecomeOtherUsers()) GTEST_SKIP() << "needs root that may become another user";
    if (!otherUsersCanRun()) GTEST_SKIP() << "other users cannot reach " << MAILCLEAVE_BINARY;
    const TempDir dir;
    writeFile(dir / "in.mbox", "From a\nSubject: x\n\n1\nFrom b\nSubject: x\n\n2\n");
    // The other user has to be able to create out in here.
    chmod(dir.path().c_str(), 0777);
    RunSettings settings;
    settings.asNobody = true;
    const RunResult result = runMailcleave({"-f", "in.mbox", "-d", "out"}, dir.path(), settings);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(filesIn(dir / "out"),
              (Files{{"x.eml", "Subject: x\n\n1\n"}, {"x0001.eml", "Subject: x\n\n2\n"}}));
}

TEST(Split, SkipDeletedLeavesOutMarkedMessagesAndNumbersTheRestAsIfTheyWereNotThere) {
    // Three messages are marked as deleted, each by a different field: a, c and e. The line
    // "Status: D" in b stands after the blank line, so it is text and marks nothing.
    const std::string mailbox =
        "From a\nSubject: x\nX-Mozilla-Status: 0009\n\ngone\n"
        "From b\nSubject: x\n\nStatus: D\n"
        "From c\nX-Status: D\n\ngone\n"
        "From d\nTo: y\n\nkept\n"
        "From e\nSubject: x\nStatus: D\n"
        "From f\nSubject: x\n\nlast\n";
    // The messages left out use up no name. b gets x.eml although a had the same subject, d gets
    // 000001 although c had no subject either, and f is x0001 because only b came before it.
    const Files kept = {{"x.eml", "Subject: x\n\nStatus: D\n"},
                        {"no_subject000001.eml", "To: y\n\nkept\n"},
                        {"x0001.eml", "Subject: x\n\nlast\n"}};
    for (const std::string writers : {"0", "3"}) {
        SCOPED_TRACE("writers: " + writers);
        const TempDir dir;
        writeFile(dir / "in.mbox", mailbox);
        const RunSettings settings = withEnvironment({"MAILCLEAVE_WRITERS=" + writers});
        const RunResult result =
            runMailcleave({"--skip-deleted", "-f", "in.mbox", "-d", "out"}, dir.path(), settings);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(filesIn(dir / "out"), kept);
        // Without the option every message is written.
        EXPECT_EQ(runMailcleave({"-f", "in.mbox", "-d", "all"}, dir.path(), settings).status, 0);
        // The same mailbox without the option gives all six, which shows that the three were left
        // out by the option and not lost in cutting.
        EXPECT_EQ(filesIn(dir / "all").size(), 6u);
    }
}

TEST(Split, WithoutAThreadForTheProgressLineTheRunGoesOnWithoutIt) {
    // Linux does not hold root to a limit on processes, so the limit below works only for another
    // user.
    if (!canBecomeOtherUsers())
        GTEST_SKIP() << "needs root that may become another user, to limit its threads";
    if (!otherUsersCanRun()) GTEST_SKIP() << "other users cannot reach " << MAILCLEAVE_BINARY;
    const TempDir dir;
    chmod(dir.path().c_str(), 0777);
    writeFile(dir / "in.mbox", twoMessages[0] + twoMessages[1]);
    // One thread in all, the main one; LeakSanitizer, where built in, would need another.
    RunSettings settings = withEnvironment({"MAILCLEAVE_WRITERS=0", "ASAN_OPTIONS=detect_leaks=0"});
    settings.processLimit = 1;
    const RunResult result =
        runMailcleave({"--progress", "-f", "in.mbox", "-d", "out"}, dir.path(), settings);
    EXPECT_EQ(result.status, 0);
    // Neither a progress line nor a complaint about the missing thread may appear, even though
    // --progress asks for the line.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(listDirectory(dir / "out"), "one.eml two.eml");
}
