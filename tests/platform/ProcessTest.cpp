// The descriptors a process may still open, which the writers' slots are counted from.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Process.h"

// Counting the descriptors that are not open, or not counting some that are, gives another
// figure than the limit less those open: one more open file leaves one fewer.
TEST(Process, DescriptorsLeftAreTheLimitLessThoseOpen) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 900) GTEST_SKIP() << "the open files' hard limit is below 900";
    // Below the limit of the descriptors counted one by one, and above the one opened.
    rlimit lower = saved;
    lower.rlim_cur = 900;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
    const std::size_t before = Process::descriptorsLeft();
    const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int high = fcntl(file, F_DUPFD_CLOEXEC, 600);
    EXPECT_EQ(Process::descriptorsLeft(), before - 2);
    close(high);
    close(file);
    EXPECT_EQ(Process::descriptorsLeft(), before);
    EXPECT_LT(before, 900u);
    EXPECT_GT(before, 800u);
    setrlimit(RLIMIT_NOFILE, &saved);
}
