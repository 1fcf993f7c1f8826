// What only a POSIX system can set up: symbolic links and a file size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "support/NamingFixture.h"

namespace {

void limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

TEST_F(Naming, AvoidsWhatExistedBeforeTheRunOfAnyKind) {
    writeFile(dir / "Hello.eml", "old");
    boost::filesystem::create_directory(dir / "Hello0001.eml");
    ASSERT_EQ(symlink("nowhere", (dir / "Hello0002.eml").c_str()), 0);
    writeFile(dir / "target", "");
    ASSERT_EQ(symlink("target", (dir / "Hello0003.eml").c_str()), 0);
    EXPECT_EQ(take("Hello"), "Hello0004");
    EXPECT_EQ(readFile(dir / "Hello.eml"), "old");
}

TEST(SaveFailure, AWriteFailureEndsTheRunAndRemovesTheIncompleteFile) {
    const TempDir dir;
    writeFile(dir / "before.eml", "kept");
    const std::string body(100000, 'b');
    EXPECT_EXIT(
        (limitFileSize(50000), saveInto(dir.path(), queueOf({"Subject: Big", "", body}))),
        ::testing::ExitedWithCode(1),
        onlyLine("Could not write file " + (dir / "Big.eml").string() + ": File too large"));
    EXPECT_EQ(listDirectory(dir.path()), "before.eml");
    EXPECT_EQ(readFile(dir / "before.eml"), "kept");
}
