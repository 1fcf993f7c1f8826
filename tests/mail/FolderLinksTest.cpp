/*
 * Checks that a message file filed in one folder also appears in others, as a hard link where
 * possible and as a copy elsewhere. Each extra folder has its own naming; the links object
 * collects these, decides a name in each, and then makes the links from the finished file.
 * Deciding comes before making, and a name may be taken in between.
 */
#include "mail/FolderLinks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <boost/filesystem/operations.hpp>

#include "support/TempDir.h"

namespace {

// Equal inode numbers mean one file only within a single file system, as in the first test, where
// all folders share a temporary directory. A failed stat gives 0.
ino_t inodeOf(const boost::filesystem::path& path) {
    struct stat attributes;
    return ::stat(path.c_str(), &attributes) == 0 ? attributes.st_ino : 0;
}

// A message file "Hello.eml" in first, and folders second and third (in the temporary
// directory, or at thirdPlace) for its links.
struct Folders {
    explicit Folders(boost::filesystem::path thirdPlace = {}) {
        if (thirdPlace.empty()) thirdPlace = dir / "third";
        boost::filesystem::create_directory(dir / "first");
        boost::filesystem::create_directory(dir / "second");
        boost::filesystem::create_directory(thirdPlace);
        writeFile(dir / "first" / "Hello.eml", "message");
        EXPECT_TRUE(first.open(dir / "first"));
        EXPECT_TRUE(second.open(dir / "second"));
        EXPECT_TRUE(third.open(thirdPlace));
        secondNaming = std::make_shared<Naming>(second);
        thirdNaming = std::make_shared<Naming>(third);
    }
    // Declared first, so it is destroyed last, after the namings and the open directories.
    TempDir dir;
    Directory first, second, third;
    std::shared_ptr<Naming> secondNaming, thirdNaming;
};

}  // namespace

TEST(FolderLinks, EachFolderNamesTheLinkAsItNamesItsFilesAndTheLinkIsTheFile) {
    Folders folders;
    const boost::filesystem::path third = folders.third.path();
    // Uses up the plain name in the second folder, so the link there has to become Hello0001.eml.
    EXPECT_EQ(folders.secondNaming->next("Hello").filename(), "Hello.eml");
    FolderLinks links;
    links.add(folders.secondNaming);
    links.add(folders.thirdNaming);
    links.decide("Hello", "");
    // Something outside the run takes the name decided in the third folder meanwhile.
    writeFile(third / "Hello.eml", "not ours");
    std::atomic<bool> copied = false;
    links.make(folders.dir / "first" / "Hello.eml", folders.first, "Hello", "", copied);
    const ino_t inode = inodeOf(folders.dir / "first" / "Hello.eml");
    EXPECT_EQ(inodeOf(folders.dir / "second" / "Hello0001.eml"), inode);
    EXPECT_EQ(inodeOf(third / "Hello0001.eml"), inode);
    EXPECT_EQ(readFile(third / "Hello.eml"), "not ours");
    EXPECT_FALSE(copied);
}

// Another file system than the tests' temporary directory, where a hard link cannot reach.
TEST(FolderLinks, WhereNoLinkCanBeMadeTheFolderGetsACopy) {
    const boost::filesystem::path elsewhere = "/dev/shm";
    struct stat here, there;
    const TempDir probe;
    // On the same device a hard link would succeed and no copy would be made, so there would be
    // nothing to test.
    if (::stat(elsewhere.c_str(), &there) != 0 || ::stat(probe.path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev || ::access(elsewhere.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable file system at /dev/shm other than the temporary directory's";
    // The process id keeps test runs going on at once out of each other's folder.
    const boost::filesystem::path third = elsewhere / ("mailcleave-links-" + std::to_string(::getpid()));
    {
        // The inner block ends the use of the open directories before the third folder is removed.
        // That folder lies outside the temporary directory, so it needs its own removal.
        Folders folders(third);
        FolderLinks links;
        links.add(folders.secondNaming);
        links.add(folders.thirdNaming);
        links.decide("Hello", "");
        std::atomic<bool> copied = false;
        links.make(folders.dir / "first" / "Hello.eml", folders.first, "Hello", "", copied);
        // One flag serves all the folders: a copy in the third sets it, whatever was made in the
        // second.
        EXPECT_TRUE(copied);
        EXPECT_EQ(readFile(third / "Hello.eml"), "message");
        EXPECT_EQ(readFile(folders.dir / "second" / "Hello.eml"), "message");
    }
    boost::filesystem::remove_all(third);
}
