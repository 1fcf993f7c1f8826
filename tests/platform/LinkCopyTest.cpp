// A second name for a message file in another folder: a hard link, or a copy where there are
// none; never in place of anything.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <boost/filesystem/operations.hpp>

#include "platform/Directory.h"
#include "support/TempDir.h"

namespace {

// Two open folders side by side, with one message in the first. dir is declared first, so it is
// destroyed last, after both Directory objects below it.
struct Folders {
    TempDir dir;
    Directory from;
    Directory to;
    Folders() {
        boost::filesystem::create_directory(dir / "from");
        boost::filesystem::create_directory(dir / "to");
        writeFile(dir / "from" / "m.eml", "message");
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(from.open(dir / "from"));
        EXPECT_TRUE(to.open(dir / "to"));
    }
};

using Copy = Directory::Copy;
using Action = Copy (Directory::*)(const std::string&, const Directory&, const std::string&,
                                   std::error_code&) const;

}  // namespace

TEST(LinkAndCopy, ASecondNameHoldsTheBytesAndNeverTakesThePlaceOfAnything) {
    // Both functions have the same signature, so one loop puts them through the same checks.
    const std::pair<const char*, Action> actions[] = {{"link", &Directory::linkFile},
                                                      {"copy", &Directory::copyFile}};
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        // New folders for each action, or the n.eml made by the link would be taken when the
        // copy's turn comes.
        Folders folders;
        std::error_code error;
        EXPECT_EQ((folders.from.*action)("m.eml", folders.to, "n.eml", error), Copy::made);
        EXPECT_EQ(readFile(folders.dir / "to" / "n.eml"), "message");

        writeFile(folders.dir / "to" / "old.eml", "old");
        EXPECT_EQ((folders.from.*action)("m.eml", folders.to, "old.eml", error), Copy::taken);
        EXPECT_EQ(readFile(folders.dir / "to" / "old.eml"), "old");

        // A link there is taken too, and nothing is written where it points.
        writeFile(folders.dir / "outside", "outside");
        // An open that followed the link would write into the file outside, so that file's content
        // is checked as well as the result.
        ASSERT_EQ(symlink((folders.dir / "outside").c_str(),
                          (folders.dir / "to" / "link.eml").c_str()), 0);
        EXPECT_EQ((folders.from.*action)("m.eml", folders.to, "link.eml", error), Copy::taken);
        EXPECT_EQ(readFile(folders.dir / "outside"), "outside");

        // A missing source is a failure and not a taken name: error is set, and no empty x.eml is
        // left behind.
        EXPECT_EQ((folders.from.*action)("missing.eml", folders.to, "x.eml", error), Copy::failed);
        EXPECT_TRUE(error);
        EXPECT_FALSE(boost::filesystem::exists(folders.dir / "to" / "x.eml"));
    }
}

TEST(LinkAndCopy, ALinkIsTheSameFileAndACopyKeepsTheTime) {
    Folders folders;
    // Access and modification time, set before linking and copying, so that a copy stamped with
    // the moment it was made would show.
    const struct timespec times[] = {{1693706849, 0}, {1693706849, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folders.dir / "from" / "m.eml").c_str(), times, 0), 0);
    std::error_code error;
    ASSERT_EQ(folders.from.linkFile("m.eml", folders.to, "linked.eml", error), Copy::made);
    ASSERT_EQ(folders.from.copyFile("m.eml", folders.to, "copied.eml", error), Copy::made);
    struct stat original, linked, copied;
    ASSERT_EQ(stat((folders.dir / "from" / "m.eml").c_str(), &original), 0);
    ASSERT_EQ(stat((folders.dir / "to" / "linked.eml").c_str(), &linked), 0);
    ASSERT_EQ(stat((folders.dir / "to" / "copied.eml").c_str(), &copied), 0);
    // One inode means one file under two names, so the link needs no check of its time. The copy
    // has an inode of its own and must have been given the time.
    EXPECT_EQ(linked.st_ino, original.st_ino);
    EXPECT_NE(copied.st_ino, original.st_ino);
    EXPECT_EQ(copied.st_mtime, 1693706849);
}
