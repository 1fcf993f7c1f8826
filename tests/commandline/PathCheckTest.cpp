/*
 * Runs the program on paths that are missing, of the wrong kind, linked or oddly named, and
 * compares the exact error line, the status and what is on disk afterwards. Each test works in a
 * temporary directory that is also the program's working directory, so relative arguments are
 * completed against it and the messages show the full path. Paths are checked in the order of the
 * arguments, and the first failure ends the run. The links and system error texts used here are
 * those of Linux.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

struct Case {
    // Arguments for one run; the second one, always a path, also labels the case in a failure.
    std::vector<std::string> arguments;
    std::string err;
};

}  // namespace

TEST(PathCheck, EveryFailureIsOneLineAndStatusOne) {
    const TempDir dir;
    const std::string path = dir.path().string();
    writeFile(dir / "a.mbox", "Subject: s\n");
    boost::filesystem::create_directory(dir / "folder");
    // One byte more than the 255 that a Linux name may have, so the system refuses the name
    // itself; the message is still that of a missing file.
    const std::string tooLong(256, 'n');
    // Most cases give only one of the two paths, and the missing other one is not reported because
    // the bad path ends the run first. ".." stays in the path as written: folding "a.mbox/../out"
    // to "out" would let the directory be created, whereas the system fails at a.mbox, which is a
    // file. A slash at the end is dropped, so "dir/inbox/" is reported as "dir/inbox".
    const std::vector<Case> cases = {
        {{"-f", tooLong}, "File does not exist: " + path + "/" + tooLong + "\n"},
        {{"-f", "missing.mbox"}, "File does not exist: " + path + "/missing.mbox\n"},
        {{"-f", "no/such/../a.mbox"}, "File does not exist: " + path + "/no/such/../a.mbox\n"},
        {{"-f", "a.mbox/inner"}, "File does not exist: " + path + "/a.mbox/inner\n"},
        {{"-f", "folder"}, "This is a directory and not a file: " + path + "/folder\n"},
        {{"-d", "a.mbox"}, "This is a file and not a directory: " + path + "/a.mbox\n"},
        {{"-d", "no/such"},
         "Could not create directory: " + path + "/no/such: No such file or directory\n"},
        {{"-f", "dir/inbox/", "-d", "out"}, "File does not exist: " + path + "/dir/inbox\n"},
        {{"-f", "a.mbox", "-d", "a.mbox/../out"},
         "Could not create directory: " + path + "/a.mbox/../out: Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const RunResult result = runMailcleave(c.arguments, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // Creating "no/such" must not make the parent "no" on the way.
    EXPECT_FALSE(boost::filesystem::exists(dir / "no"));
    // Only the test's own two entries remain. Even the case with "-d out" leaves no out, since its
    // bad -f comes first.
    EXPECT_EQ(listDirectory(dir.path()), "a.mbox folder");
}

TEST(PathCheck, TheOutputDirectoryIsCreatedOneLevelDeepAndKept) {
    const TempDir dir;
    writeFile(dir / "a.mbox", "Subject: s\n");

    // -d stands first, so its directory is made before the missing mailbox is found, and the
    // failure does not remove it.
    RunResult result = runMailcleave({"-d", "out", "-f", "missing.mbox"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "File does not exist: " + (dir / "missing.mbox").string() + "\n");
    EXPECT_TRUE(boost::filesystem::is_directory(dir / "out"));

    result = runMailcleave({"-d", "out", "-f", "a.mbox"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(listDirectory(dir / "out"), "s.eml");

    // The working directory is now out, which holds no a.mbox. The message shows the completed
    // path without the "./".
    result = runMailcleave({"-d", ".", "-f", "./a.mbox"}, dir / "out");
    EXPECT_EQ(result.err, "File does not exist: " + (dir / "out" / "a.mbox").string() + "\n");
    result = runMailcleave({"-d", ".", "-f", "../a.mbox"}, dir / "out");
    EXPECT_EQ(result.status, 0);
    // The directory already holds s.eml from the run before; the second message with that subject
    // gets a number instead of replacing it.
    EXPECT_EQ(listDirectory(dir / "out"), "s.eml s0001.eml");
}

TEST(PathCheck, ALinkIsFollowedForTheMailboxButNeverMadeADirectory) {
    const TempDir dir;
    writeFile(dir / "a.mbox", "Subject: s\n");
    ASSERT_EQ(symlink("a.mbox", (dir / "link.mbox").c_str()), 0);
    // The link's target does not exist, but its name is taken, so creating a directory there fails
    // with "File exists".
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    RunResult result = runMailcleave({"-f", "link.mbox", "-d", "dangling"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Could not create directory: " + (dir / "dangling").string() + ": File exists\n");
    // Nothing may be created through the link at the place it points to.
    EXPECT_FALSE(boost::filesystem::exists(dir / "nowhere"));
    result = runMailcleave({"-f", "link.mbox", "-d", "out"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir / "out" / "s.eml"), "Subject: s\n");
}

TEST(PathCheck, AnEntryWhoseAttributesCannotBeReadIsReportedWithTheReason) {
    const TempDir dir;
    // A link to itself: following it never reaches an entry, so the system reports an error other
    // than "not found", which must appear in the message.
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    for (const std::string option : {"-f", "-d"}) {
        SCOPED_TRACE(option);
        const RunResult result = runMailcleave({option, "loop"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not read the attributes of " + (dir / "loop").string() +
                                  ": Too many levels of symbolic links\n");
    }
}

TEST(PathCheck, EveryNameLinuxCanNameIsAMailboxAndADirectory) {
    const TempDir dir;
    // A path longer than 259 characters, in names of at most 255 bytes.
    const std::string deep = std::string(200, 'd') + "/" + std::string(120, 'e');
    boost::filesystem::create_directories(dir / deep);
    // Several of these names, such as "dot." and "a<b>c|d", fail PathSyntax::isValidName, yet here
    // they must work for both the mailbox and the directory.
    for (const std::string& name :
         std::vector<std::string>{"2024-01-01T10:00.mbox", "say \"so\"", "a<b>c|d", "tab\there",
                                  "dot.", "blank ", "back\\slash", deep + "/m.mbox"}) {
        SCOPED_TRACE(name);
        writeFile(dir / name, "Subject: s\n");
        const RunResult result = runMailcleave({"-f", name, "-d", name + ".d"}, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(dir / (name + ".d") / "s.eml"), "Subject: s\n");
    }
    // A backslash is an ordinary byte of a name here. Taken as a separator, "back\slash" would
    // have needed a directory "back".
    EXPECT_FALSE(boost::filesystem::exists(dir / "back"));
}

TEST(PathCheck, ParentsAreTakenAfterLinksAsTheSystemTakesThem) {
    const TempDir dir;
    boost::filesystem::create_directories(dir / "real" / "sub");
    writeFile(dir / "real" / "m.mbox", "Subject: real\n");
    writeFile(dir / "m.mbox", "Subject: beside the link\n");
    ASSERT_EQ(symlink("real/sub", (dir / "lnk").c_str()), 0);
    // lnk leads to real/sub, so the system takes "lnk/.." as real. Removing "lnk/.." from the text
    // would pick the m.mbox beside the link and put out there as well; the two subjects and the
    // last check tell these outcomes apart.
    const RunResult result = runMailcleave({"-f", "lnk/../m.mbox", "-d", "lnk/../out"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(dir / "real" / "out" / "real.eml"), "Subject: real\n");
    EXPECT_FALSE(boost::filesystem::exists(dir / "out"));
}
