#include "input/MailStore.h"

#include <gtest/gtest.h>

#include <string>

// A mailbox's folder is named without its compression and then without its mailbox extension,
// either in any case; one of each at the most, and a name that is only the extension stays.
TEST(MailStore, AMailboxsFolderKeyDropsOneCompressionThenOneMailboxExtension) {
    const struct {
        std::string name;
        std::string key;
    } cases[] = {
        {"inbox", "inbox"},
        {"x.mbox", "x"},
        {"x.mbx", "x"},
        {"x.gz", "x"},
        {"x.bz2", "x"},
        {"x.xz", "x"},
        {"x.zst", "x"},
        {"x.mbox.gz", "x"},
        {"x.mbox.bz2", "x"},
        {"x.mbox.xz", "x"},
        {"x.mbox.zst", "x"},
        {"x.mbx.zst", "x"},
        {"X.MBOX.ZST", "X"},
        {"x.Mbx.Gz", "x"},
        {"x.gz.zst", "x.gz"},
        {"x.mbox.mbox", "x.mbox"},
        {"x.zst.mbox", "x.zst"},
        {"x.tgz", "x.tgz"},
        {"x.zstd", "x.zstd"},
        {"x.mboxgz", "x.mboxgz"},
        {".zst", ".zst"},
        {".mbox", ".mbox"},
        {"a.zst", "a"},
        {"2024", "2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MailStore::mailboxKey(c.name), c.key);
    }
}
