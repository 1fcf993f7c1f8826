#include "mail/FolderTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "platform/Fatal.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace {

class Folders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(outputDir.open(dir.path())); }

    /// The name of the folder that a mailbox of key gets, made now.
    std::string mailboxFolder(FolderTree& tree, const std::string& key) {
        tree.enter(key, true);
        const std::string name = tree.currentNaming()->directory().path().filename().string();
        tree.leave(false);
        return name;
    }

    TempDir dir;
    Directory outputDir;
};

}  // namespace

TEST(FolderTree, NamesThePlatformCannotHoldAreMappedAsMessageNamesAre) {
    const bool windows = FileSystem::usesWindowsPathRules();
    struct Case {
        std::string key;
        std::string onLinux;
        std::string onWindows;
    };
    const std::vector<Case> cases = {
        {"All mail Including Spam and Trash", "All mail Including Spam and Trash",
         "All mail Including Spam and Trash"},
        {"a:b", "a:b", "a_b"},
        {"a<>|b", "a<>|b", "a_b"},
        {"why?*", "why?*", "why_"},
        {"Trash.", "Trash.", "Trash_"},
        {"x. .", "x. .", "x_"},
        {"tab\there", "tab\there", "tab_here"},
        {"a/b", "a_b", "a_b"},
        {"..", "_", "_"},
        {"", "_", "_"},
        {"Entw\xc3\xbcrfe", "Entw\xc3\xbcrfe", "Entw\xc3\xbcrfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(FolderTree::legalName(c.key), windows ? c.onWindows : c.onLinux);
    }
    // A long name is cut, and never inside a character.
    const std::string longName = std::string(FolderTree::longestName - 1, 'a') + "\xc3\xbc";
    EXPECT_EQ(FolderTree::legalName(longName), std::string(FolderTree::longestName - 1, 'a'));
}

TEST_F(Folders, FoldersThatFallOnOneNameAreNumberedAndNeverMerge) {
    const bool windows = FileSystem::usesWindowsPathRules();
    writeFile(dir / "Sent", "a file in the way\n");
    FolderTree tree(outputDir);
    EXPECT_EQ(mailboxFolder(tree, "a:b"), windows ? "a_b" : "a:b");
    EXPECT_EQ(mailboxFolder(tree, "a_b"), windows ? "a_b0001" : "a_b");
    EXPECT_EQ(mailboxFolder(tree, "Inbox"), "Inbox");
    EXPECT_EQ(mailboxFolder(tree, "INBOX"), windows ? "INBOX0001" : "INBOX");
    EXPECT_EQ(mailboxFolder(tree, "Sent"), "Sent0001");
    EXPECT_EQ(mailboxFolder(tree, "X.eml"), "X.eml0001");
    EXPECT_EQ(mailboxFolder(tree, "nul"), windows ? "nul0001" : "nul");
    // A second mailbox of one key gets a folder of its own; subfolders join the first.
    EXPECT_EQ(mailboxFolder(tree, "Inbox"), windows ? "Inbox0002" : "Inbox0001");
    tree.enter("Inbox", false);
    EXPECT_EQ(mailboxFolder(tree, "Work"), "Work");
    tree.leave(false);
    EXPECT_TRUE(boost::filesystem::is_directory(dir / "Inbox" / "Work"));
    EXPECT_EQ(readFile(dir / "Sent"), "a file in the way\n");
    // Entered again from elsewhere (an archive's entries come in any order), a folder still
    // knows the subfolders it has.
    tree.enter("Drafts", false);
    EXPECT_EQ(mailboxFolder(tree, "Work"), "Work");
    tree.leave(true);
    tree.enter("Junk", false);
    tree.leave(true);
    tree.enter("Drafts", false);
    EXPECT_EQ(mailboxFolder(tree, "Work"), "Work0001");
    tree.leave(false);
}

// Something outside the run puts a file where a folder it numbered stood: entered again, the
// folder is numbered anew from its key, not from the number it had.
TEST_F(Folders, AFolderTakenSinceIsNumberedAnewFromItsKey) {
    writeFile(dir / "Sent", "a file in the way\n");
    FolderTree tree(outputDir);
    tree.enter("Sent", false);
    EXPECT_EQ(mailboxFolder(tree, "a"), "a");
    tree.leave(true);
    boost::filesystem::remove_all(dir / "Sent0001");
    writeFile(dir / "Sent0001", "another file in the way\n");
    tree.enter("Sent", false);
    EXPECT_EQ(mailboxFolder(tree, "b"), "b");
    tree.leave(false);
    EXPECT_TRUE(boost::filesystem::is_directory(dir / "Sent0002" / "b"));
}

TEST_F(Folders, AFolderIsMadeOnlyWhenAMailboxNeedsIt) {
    FolderTree tree(outputDir);
    tree.enter("empty", false);
    tree.enter("deeper", false);
    tree.leave(false);
    tree.leave(false);
    EXPECT_EQ(listDirectory(dir.path()), "");
    tree.enter("a", false);
    tree.enter("b", false);
    EXPECT_EQ(mailboxFolder(tree, "c"), "c");
    EXPECT_TRUE(boost::filesystem::is_directory(dir / "a" / "b" / "c"));
}

// A device name stays reserved on Windows whatever follows its dot: numbered at its end it
// would be taken for ever, so the number goes after the device name.
TEST_F(Folders, DeviceNamesWithAnExtensionAreNumberedBeforeIt) {
    const bool windows = FileSystem::usesWindowsPathRules();
    struct Case {
        std::string key;
        std::string onWindows;
    };
    const std::vector<Case> cases = {
        {"aux.2019", "aux0001.2019"},       {"con.txt", "con0001.txt"},
        {"NUL.old.bak", "NUL0001.old.bak"}, {"aux .2019", "aux 0001.2019"},
        {"COM\xc2\xb9", "COM\xc2\xb9" "0001"}, {"lpt\xc2\xb3.x", "lpt\xc2\xb3" "0001.x"},
        {"COM\xc2\xb9x", "COM\xc2\xb9x"},   {"auxiliary.2019", "auxiliary.2019"},
        {"COM10", "COM10"},
    };
    FolderTree tree(outputDir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(mailboxFolder(tree, c.key), windows ? c.onWindows : c.key);
    }
}

// Many mailboxes of one key: each takes the next number that is free, past one that
// something else holds, and none is given twice.
TEST_F(Folders, ManyMailboxesOfOneKeyTakeTheNumbersInTurn) {
    writeFile(dir / "Box0002", "a file in the way\n");
    FolderTree tree(outputDir);
    for (const std::string expected : {"Box", "Box0001", "Box0003", "Box0004"}) {
        tree.enter("Box", true);
        EXPECT_EQ(tree.currentNaming()->directory().path().filename().string(), expected);
        tree.leave(true);
    }
    EXPECT_EQ(mailboxFolder(tree, "Box0001"), "Box00010001");
    EXPECT_EQ(readFile(dir / "Box0002"), "a file in the way\n");
}

// Folders deeper than the limit end the run before any is made; at the limit they are made.
TEST_F(Folders, FoldersAreMadeAtMostTheDeepestLevelsDown) {
    FolderTree tree(outputDir);
    for (std::size_t level = 0; level < FolderTree::deepest; ++level) tree.enter("d", false);
    EXPECT_NO_THROW(tree.currentNaming());
    tree.enter("d", false);
    try {
        tree.currentNaming();
        ADD_FAILURE() << "a folder below the deepest level was made";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Could not create directory: folders are made at most " +
                      std::to_string(FolderTree::deepest) + " deep below " +
                      FileSystem::nativeText(dir.path()));
    }
    boost::filesystem::path deepest = dir.path();
    for (std::size_t level = 0; level < FolderTree::deepest; ++level) deepest /= "d";
    EXPECT_TRUE(boost::filesystem::is_directory(deepest));
    EXPECT_FALSE(boost::filesystem::exists(deepest / "d"));
}
