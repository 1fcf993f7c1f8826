// A run that dies at any moment, whatever the signal, leaves every message file that has its
// name complete, byte for byte, and nothing else: no cut-off message, no temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// Small messages, and now and then one larger than the read block.
std::string mailbox() {
    std::string text;
    for (int index = 0; index < 600; ++index) {
        const std::size_t size = index % 50 == 7 ? 1536 * 1024 : 2000 + index * 37 % 9000;
        text += "From x@y Sat Dec 20 12:00:00 2026\nSubject: message " +
                std::to_string(index % 97) + "\n\n" +
                std::string(size, static_cast<char>('a' + index % 26)) + "\n";
    }
    return text;
}

}  // namespace

TEST(Kill, ARunKilledAtAnyMomentLeavesOnlyCompleteFiles) {
    const TempDir dir;
    writeFile(dir / "in.mbox", mailbox());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", "whole"}, dir.path()).status, 0);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
    const Files whole = filesIn(dir / "whole");
    ASSERT_EQ(whole.size(), 600u);

    std::mt19937 random(20261221);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        for (int trial = 0; trial < 5; ++trial) {
            const std::string out = "out-" + std::to_string(signal) + "-" + std::to_string(trial);
            SCOPED_TRACE(out);
            RunningMailcleave run({"-f", "in.mbox", "-d", out}, dir.path());
            usleep(
                static_cast<useconds_t>(std::uniform_int_distribution<long>(0, duration)(random)));
            run.kill(signal);
            run.finish();
            for (const auto& [name, content] : filesIn(dir / out)) {
                SCOPED_TRACE(name);
                ASSERT_TRUE(whole.contains(name));
                EXPECT_TRUE(whole.at(name) == content);
            }
        }
    }
}
