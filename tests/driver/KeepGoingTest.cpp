// --keep-going: a mailbox that cannot be read, or a message whose file is too large for the
// file system, gets its line and its row, and the run goes on; a full disk still ends it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string message(const std::string& subject, std::size_t bodySize = 10) {
    return "From x@y Sat Dec 20 12:00:00 2026\nSubject: " + subject + "\n\n" +
           std::string(bodySize, 'b') + "\n";
}

// mailbox gzipped, cut after its first half: a damaged stream.
std::string cutGzip(const std::string& mailbox) {
    uLongf size = compressBound(static_cast<uLong>(mailbox.size())) + 64;
    std::string packed(size, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mailbox.data()));
    stream.avail_in = static_cast<uInt>(mailbox.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed.substr(0, packed.size() / 2);
}

// A store: a mailbox with one message too large for the limit below, a damaged one, and one
// after them.
void makeStore(const TempDir& dir) {
    boost::filesystem::create_directories(dir / "store");
    writeFile(dir / "store" / "A", message("a1") + message("big", 200000) + message("a2"));
    std::string damaged;
    for (int index = 0; index < 60; ++index) damaged += message("b" + std::to_string(index));
    writeFile(dir / "store" / "B.gz", cutGzip(damaged));
    writeFile(dir / "store" / "C", message("c1") + message("c2"));
}

}  // namespace

// A failure that ended the run anyway, one that was not counted, or a status of 0 after it.
TEST(KeepGoing, GoesOnPastAMailboxThatCannotBeReadAndAFileTooLarge) {
    const TempDir dir;
    makeStore(dir);
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        RunSettings settings = withFileSizeLimit(20000);
        settings.environment.push_back("MAILCLEAVE_WRITERS=" + std::to_string(writers));
        const std::string out = "out" + std::to_string(writers);
        const std::string manifest = "m" + std::to_string(writers) + ".csv";
        const RunResult result =
            runMailcleave({"-r", "--keep-going", "--progress", "--manifest", manifest, "-f",
                           "store", "-d", out},
                          dir.path(), settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Could not write file " + (dir / out / "A" / "big.eml").string() +
                                  ": File too large\n"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("Error while reading " + (dir / "store" / "B.gz").string() +
                                  ": "),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(listDirectory(dir / out / "A"), "a1.eml a2.eml");
        EXPECT_EQ(listDirectory(dir / out / "C"), "c1.eml c2.eml");
        // The damaged mailbox keeps the messages whole before the damage.
        EXPECT_TRUE(boost::filesystem::exists(dir / out / "B" / "b0.eml"));
        EXPECT_NE(result.err.find(" written, 2 failed in "), std::string::npos) << result.err;
        const std::string rows = readFile(dir / manifest);
        EXPECT_NE(rows.find(",failed: Could not write file "), std::string::npos) << rows;
        EXPECT_NE(rows.find(",failed: Error while reading "), std::string::npos) << rows;
    }
}

// The lines of the failures, one per line of err, without the summary that ends it.
std::vector<std::string> failureLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream stream(err);
    for (std::string line; std::getline(stream, line);)
        if (line.rfind("Could not ", 0) == 0 || line.rfind("Error while ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// A failure printed twice, out of mailbox order (by the writer that failed, while the reading
// thread goes on and prints its own), or not counted: a writer's failure is made to come late.
TEST(KeepGoing, ReportsEachFailureOnceInMailboxOrder) {
    const TempDir dir;
    boost::filesystem::create_directories(dir / "store");
    // big is held for a writer, huge is written by the reading thread.
    writeFile(dir / "store" / "A", message("a1") + message("big", 200000) + message("a2") +
                                       message("huge", 3000000) + message("a3"));
    std::string damaged;
    for (int index = 0; index < 60; ++index) damaged += message("b" + std::to_string(index));
    writeFile(dir / "store" / "B.gz", cutGzip(damaged));
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        RunSettings settings = withFileSizeLimit(20000);
        settings.environment = {"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY,
                                "ASAN_OPTIONS=verify_asan_link_order=0",
                                "SLOW_WRITES_BEGINNING=Subject: big\n",
                                "MAILCLEAVE_WRITERS=" + std::to_string(writers)};
        const std::string out = "out" + std::to_string(writers);
        const std::string manifest = "m" + std::to_string(writers) + ".csv";
        const RunResult result = runMailcleave({"-r", "--keep-going", "--progress", "--manifest",
                                                manifest, "-f", "store", "-d", out},
                                               dir.path(), settings);
        EXPECT_EQ(result.status, 1);
        const std::vector<std::string> lines = failureLines(result.err);
        ASSERT_EQ(lines.size(), 3u) << result.err;
        EXPECT_EQ(lines[0], "Could not write file " + (dir / out / "A" / "big.eml").string() +
                                ": File too large");
        EXPECT_EQ(lines[1], "Could not write file " + (dir / out / "A" / "huge.eml").string() +
                                ": File too large");
        EXPECT_EQ(lines[2].rfind("Error while reading " + (dir / "store" / "B.gz").string() + ": ",
                                 0),
                  0u)
            << lines[2];
        EXPECT_NE(result.err.find(" written, 3 failed in "), std::string::npos) << result.err;
        // The rows of the failures are in the same order, each once.
        const std::string rows = readFile(dir / manifest);
        std::size_t from = 0;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            const std::size_t at = rows.find(",failed: " + line, from);
            ASSERT_NE(at, std::string::npos) << rows;
            EXPECT_EQ(rows.find(",failed: " + line, at + 1), std::string::npos) << rows;
            from = at + 1;
        }
    }
}

// A mailbox of a store that cannot be opened ended the run, or got a second line as a file
// passed over; with the walk ahead of the splitting and without (labels walk in turn).
TEST(KeepGoing, GoesOnPastAMailboxThatCannotBeOpened) {
    const TempDir dir;
    boost::filesystem::create_directories(dir / "store");
    writeFile(dir / "store" / "A", message("a1") + message("a2"));
    writeFile(dir / "store" / "B", message("b1"));
    writeFile(dir / "store" / "C", message("c1"));
    const std::string refused = (dir / "store" / "B").string();
    for (const int writers : {0, 3}) {
        for (const bool labels : {false, true}) {
            SCOPED_TRACE(std::to_string(writers) + (labels ? " with labels" : ""));
            const std::string out = "out" + std::to_string(writers) + (labels ? "l" : "");
            const std::string manifest = out + ".csv";
            std::vector<std::string> arguments = {"-r", "--keep-going", "--progress",
                                                  "--manifest", manifest, "-f", "store", "-d",
                                                  out};
            if (labels) arguments.push_back("--labels");
            const RunResult result = runMailcleave(
                arguments, dir.path(),
                withEnvironment({"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY,
                                 "ASAN_OPTIONS=verify_asan_link_order=0",
                                 "REFUSED_OPEN_PATH=" + refused,
                                 "MAILCLEAVE_WRITERS=" + std::to_string(writers)}));
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(failureLines(result.err),
                      std::vector<std::string>{"Could not open file " + refused +
                                               ": Permission denied"})
                << result.err;
            EXPECT_EQ(result.err.find("skipped"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(" written, 1 failed in "), std::string::npos) << result.err;
            EXPECT_EQ(listDirectory(dir / out / "A"), "a1.eml a2.eml");
            EXPECT_EQ(listDirectory(dir / out / "C"), "c1.eml");
            const std::string rows = readFile(dir / manifest);
            EXPECT_NE(rows.find(",failed: Could not open file " + refused +
                                ": Permission denied," + refused + ","),
                      std::string::npos)
                << rows;
        }
    }
}

// Without the option the first failure ends the run, as it always did.
TEST(KeepGoing, WithoutItTheFirstFailureEndsTheRun) {
    const TempDir dir;
    makeStore(dir);
    const RunResult result =
        runMailcleave({"-r", "-f", "store", "-d", "out"}, dir.path(), withFileSizeLimit(20000));
    EXPECT_EQ(result.status, 1);
    // Its folder may be made ahead of the splitting, but holds nothing.
    EXPECT_TRUE(!boost::filesystem::exists(dir / "out" / "C") ||
                boost::filesystem::is_empty(dir / "out" / "C"));
}

// A failure of the run, such as a full disk, is no failure of one message.
TEST(KeepGoing, AFullDiskStillEndsTheRun) {
    const TempDir dir;
    writeFile(dir / "in.mbox", message("m1") + message("m2") + message("m3"));
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        const std::string out = "out" + std::to_string(writers);
        const RunResult result =
            runMailcleave({"--keep-going", "-f", "in.mbox", "-d", out}, dir.path(),
                          withEnvironment({"LD_PRELOAD=" SYSTEM_FAULTS_LIBRARY,
                                           "ASAN_OPTIONS=verify_asan_link_order=0",
                                           "REFUSED_NAME=m2.eml",
                                           "MAILCLEAVE_WRITERS=" + std::to_string(writers)}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(listDirectory(dir / out), "m1.eml");
    }
}
