#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

struct Case {
    std::vector<std::string> arguments;
    std::string err;
};

}  // namespace

TEST(PathCheck, EveryFailureIsOneLineAndStatusOne) {
    const TempDir dir;
    const std::string path = dir.path().string();
    writeFile(dir / "a.mbox", "Subject: s\n");
    boost::filesystem::create_directory(dir / "folder");
    const std::string longName(260 - path.size(), 'n');
    const std::vector<Case> cases = {
        {{"-f", "a<b", "-d", "out"}, "File name is not valid: a<b\n"},
        {{"-f", "x|y"}, "File name is not valid: x|y\n"},
        {{"-f", "say\"so\""}, "File name is not valid: say\"so\"\n"},
        {{"-f", "bell\a"}, "File name is not valid: bell\a\n"},
        {{"-f", "trailing /a.mbox"}, "File name is not valid: trailing /a.mbox\n"},
        {{"-f", "dot."}, "File name is not valid: dot.\n"},
        {{"-f", "folder//a.mbox"}, "File name is not valid: folder//a.mbox\n"},
        {{"-f", "a:b:c"}, "File name is not valid: a:b:c\n"},
        {{"-f", "C:inbox"}, "File name is not valid: C:inbox\n"},
        {{"-f", longName}, "File name is not valid: " + longName + "\n"},
        {{"-f", "missing.mbox"}, "File does not exist: " + path + "/missing.mbox\n"},
        {{"-f", "a.mbox/inner"}, "File does not exist: " + path + "/a.mbox/inner\n"},
        {{"-f", "folder"}, "This is a directory and not a file: " + path + "/folder\n"},
        {{"-f", "a.mbox", "-d", "x>y"}, "Directory name is not valid: x>y\n"},
        {{"-d", "out."}, "Directory name is not valid: out.\n"},
        {{"-d", "a.mbox"}, "This is a file and not a directory: " + path + "/a.mbox\n"},
        {{"-d", "no/such"},
         "Could not create directory: " + path + "/no/such: No such file or directory\n"},
        {{"-f", "dir/inbox/", "-d", "out"}, "File does not exist: " + path + "/dir/inbox\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const RunResult result = runMailcleave(c.arguments, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_FALSE(boost::filesystem::exists(dir / "no"));
    EXPECT_EQ(listDirectory(dir.path()), "a.mbox folder");
}

TEST(PathCheck, TheOutputDirectoryIsCreatedOneLevelDeepAndKept) {
    const TempDir dir;
    writeFile(dir / "a.mbox", "Subject: s\n");

    RunResult result = runMailcleave({"-d", "out", "-f", "missing.mbox"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "File does not exist: " + (dir / "missing.mbox").string() + "\n");
    EXPECT_TRUE(boost::filesystem::is_directory(dir / "out"));

    result = runMailcleave({"-d", "out", "-f", "a.mbox"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(listDirectory(dir / "out"), "s.eml");

    result = runMailcleave({"-d", ".", "-f", "./a.mbox"}, dir / "out");
    EXPECT_EQ(result.err, "File does not exist: " + (dir / "out" / "a.mbox").string() + "\n");
    result = runMailcleave({"-d", ".", "-f", "../a.mbox"}, dir / "out");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(listDirectory(dir / "out"), "s.eml s0001.eml");
}

TEST(PathCheck, ALinkIsFollowedForTheMailboxButNeverMadeADirectory) {
    const TempDir dir;
    writeFile(dir / "a.mbox", "Subject: s\n");
    ASSERT_EQ(symlink("a.mbox", (dir / "link.mbox").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    RunResult result = runMailcleave({"-f", "link.mbox", "-d", "dangling"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Could not create directory: " + (dir / "dangling").string() + ": File exists\n");
    EXPECT_FALSE(boost::filesystem::exists(dir / "nowhere"));
    result = runMailcleave({"-f", "link.mbox", "-d", "out"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir / "out" / "s.eml"), "Subject: s\n");
}

TEST(PathCheck, AnEntryWhoseAttributesCannotBeReadIsReportedWithTheReason) {
    const TempDir dir;
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    for (const std::string option : {"-f", "-d"}) {
        SCOPED_TRACE(option);
        const RunResult result = runMailcleave({option, "loop"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not read the attributes of " + (dir / "loop").string() +
                                  ": Too many levels of symbolic links\n");
    }
}
