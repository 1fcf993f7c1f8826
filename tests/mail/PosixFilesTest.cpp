// What only a POSIX system can set up: symbolic links and a file size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include <boost/filesystem/operations.hpp>

#include "support/NamingFixture.h"

namespace {

// Runs action with a largest file size of bytes, the old limit restored afterwards.
void withFileSizeLimit(rlim_t bytes, const std::function<void()>& action) {
    // Left at its default, this signal would kill the test process at the first write past the
    // limit; ignored, that write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit keeps its old value, since an unprivileged
    // process could not raise it again.
    const rlimit limit = {bytes, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    action();
    setrlimit(RLIMIT_FSIZE, &old);
}

}  // namespace

TEST_F(FileNaming, AvoidsWhatExistedBeforeTheRunOfAnyKind) {
    writeFile(dir / "Hello.eml", "old");
    boost::filesystem::create_directory(dir / "Hello0001.eml");
    ASSERT_EQ(symlink("nowhere", (dir / "Hello0002.eml").c_str()), 0);
    writeFile(dir / "target", "");
    ASSERT_EQ(symlink("target", (dir / "Hello0003.eml").c_str()), 0);
    // A file, a directory, a link to nothing and a link to a file hold the first four names. A
    // check that follows links would take Hello0002 for free.
    EXPECT_EQ(take("Hello"), "Hello0004");
    EXPECT_EQ(readFile(dir / "Hello.eml"), "old");
}

TEST(SaveFailure, AWriteFailureEndsTheRunAndRemovesTheIncompleteFile) {
    const TempDir dir;
    writeFile(dir / "before.eml", "kept");
    const std::string body(100000, 'b');
    std::string failure;
    withFileSizeLimit(50000, [&] {
        // The failure is caught inside the action, so the old limit is back before the checks run.
        failure =
            failureOf([&] { writeMessageInto(dir.path(), "Subject: Big\n\n" + body + "\n"); });
    });
    EXPECT_EQ(failure, "Could not write file " + (dir / "Big.eml").string() + ": File too large");
    EXPECT_EQ(listDirectory(dir.path()), "before.eml");
    EXPECT_EQ(readFile(dir / "before.eml"), "kept");
}
