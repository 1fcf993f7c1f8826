// Folders that every mailbox of a run shares, such as those of Gmail labels: reached from the
// output directory wherever the walk over a store is, and named by one record for the run.
#include "mail/FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/TempDir.h"

namespace {

class PinnedFolders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(outputDir.open(dir.path())); }

    std::string relative(const std::shared_ptr<Naming>& naming) {
        return boost::filesystem::relative(naming->directory().path(), dir.path()).generic_string();
    }

    TempDir dir;
    Directory outputDir;
};

}  // namespace

TEST_F(PinnedFolders, APathOfKeysIsMadeBelowTheOutputDirectoryWhereverTheWalkIs) {
    FolderTree tree(outputDir);
    tree.enter("Takeout", false);
    tree.enter("Mail", false);
    const std::shared_ptr<Naming> clients = tree.pinnedNaming({"Work", "Clients"});
    EXPECT_EQ(relative(clients), "Work/Clients");
    EXPECT_EQ(relative(tree.currentNaming()), "Takeout/Mail");
    // Hostile keys are mapped as any folder's, and never lead out.
    EXPECT_EQ(relative(tree.pinnedNaming({"..", "x"})), "_/x");
    EXPECT_EQ(relative(tree.pinnedNaming({"", "abs"})), "_0001/abs");
    EXPECT_EQ(relative(tree.pinnedNaming({"Takeout"})), "Takeout");
    // A label nested deeper than any folder keeps the rest in the deepest one's name.
    const std::vector<std::string> deep(FolderTree::deepest + 2, "d");
    const std::string deepest = relative(tree.pinnedNaming(deep));
    EXPECT_EQ(std::count(deepest.begin(), deepest.end(), '/'), FolderTree::deepest - 1);
    EXPECT_TRUE(deepest.ends_with("/d_d_d")) << deepest;
    EXPECT_EQ(listDirectory(dir.path()), "Takeout Work _ _0001 d");
}

TEST_F(PinnedFolders, APinnedFolderKeepsItsRecordOfNamesWhenTheWalkLeavesIt) {
    FolderTree tree(outputDir);
    const std::shared_ptr<Naming> inbox = tree.pinnedNaming({"Inbox"});
    EXPECT_EQ(inbox->next("Hello").filename(), "Hello.eml");
    // The store's own Inbox is the same folder, and the walk leaves it for good.
    tree.enter("Inbox", true);
    EXPECT_EQ(tree.currentNaming().get(), inbox.get());
    tree.leave(false);
    const std::shared_ptr<Naming> again = tree.pinnedNaming({"Inbox"});
    EXPECT_EQ(again.get(), inbox.get());
    EXPECT_EQ(again->next("Hello").filename(), "Hello0001.eml");
}
