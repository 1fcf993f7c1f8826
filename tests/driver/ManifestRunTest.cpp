// The manifest as a run leaves it: killed, the rows of a prefix, each whole; a row that cannot
// be written ends the run like a file that cannot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

namespace {

std::string messages(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "From x@y Sat Dec 20 12:00:00 2026\nSubject: m" + std::to_string(index) +
                "\nMessage-ID: <" + std::to_string(index) + "@x>\n\n" +
                std::string(static_cast<std::size_t>(index % 50) * 40, 'b') + "\n";
    }
    return text;
}

// The manifest's lines; each must end in CR LF.
std::vector<std::string> linesOf(const std::string& text, bool& whole) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    whole = true;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            whole = false;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

// Rows written before their files are named, in the order writers finish, or cut anywhere but
// in the one row a kill met.
TEST(ManifestRun, AKilledRunLeavesWholeRowsOfAPrefixOfItsFiles) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(3000));
    std::mt19937 random(33);
    for (const int writers : {0, 3}) {
        const RunSettings settings =
            withEnvironment({"MAILCLEAVE_WRITERS=" + std::to_string(writers)});
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(runMailcleave({"--manifest", "whole.csv", "-f", "in.mbox", "-d", "whole"},
                                dir.path(), settings)
                      .status,
                  0);
        const long duration = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started)
                .count());
        bool whole = false;
        const std::vector<std::string> wanted = linesOf(readFile(dir / "whole.csv"), whole);
        ASSERT_TRUE(whole);
        ASSERT_EQ(wanted.size(), 3001u);
        for (int trial = 0; trial < 4; ++trial) {
            const std::string name = std::to_string(writers) + "-" + std::to_string(trial);
            SCOPED_TRACE(name);
            RunningMailcleave run({"--manifest", name + ".csv", "-f", "in.mbox", "-d", name},
                                  dir.path(), settings);
            usleep(static_cast<useconds_t>(
                std::uniform_int_distribution<long>(0, duration)(random)));
            run.kill(SIGKILL);
            run.finish();
            const std::string text = readFile(dir / (name + ".csv"));
            const std::vector<std::string> got = linesOf(text, whole);
            ASSERT_LE(got.size(), wanted.size());
            if (!whole) {
                // A kill while a row is written may cut that one row, where the kernel stops
                // between two pages: what stands of it is the start of the row it was.
                const std::size_t last = text.rfind("\r\n");
                const std::string cut =
                    last == std::string::npos ? text : text.substr(last + 2);
                ASSERT_LT(got.size(), wanted.size());
                EXPECT_EQ(wanted[got.size()].compare(0, cut.size(), cut), 0) << cut;
            }
            for (std::size_t index = 0; index < got.size(); ++index) {
                ASSERT_EQ(got[index], wanted[index]) << "row " << index;
                if (index == 0) continue;
                const std::string path = got[index].substr(0, got[index].find(','));
                EXPECT_TRUE(boost::filesystem::exists(dir / name / path)) << path;
            }
        }
        boost::filesystem::remove_all(dir / "whole");
        boost::filesystem::remove(dir / "whole.csv");
    }
}

// A manifest's write failure that went unnoticed would end a run with status 0 and a manifest
// that lacks rows.
TEST(ManifestRun, ARowThatCannotBeWrittenEndsTheRun) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(40));
    const RunResult result = runMailcleave({"--manifest", "m.csv", "-f", "in.mbox", "-d", "out"},
                                           dir.path(), withFileSizeLimit(2000));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not write file " + (dir / "m.csv").string() +
                              ": File too large\n");
    bool whole = false;
    linesOf(readFile(dir / "m.csv"), whole);
    EXPECT_TRUE(whole);
}

// Rows wait to be written in batches: a run that fails must still write the rows of the
// messages named before the failure, as their files stay.
TEST(ManifestRun, ARunThatFailsKeepsTheRowsOfTheFilesItWrote) {
    const TempDir dir;
    writeFile(dir / "in.mbox", messages(3) + "From x@y Sat Dec 20 12:00:00 2026\nSubject: big\n\n" +
                                   std::string(3000, 'b') + "\n");
    for (const std::string writers : {"0", "3"}) {
        SCOPED_TRACE(writers);
        const std::string manifest = "m" + writers + ".csv";
        RunSettings settings = withEnvironment({"MAILCLEAVE_WRITERS=" + writers});
        settings.fileSizeLimit = 2000;
        const RunResult result = runMailcleave(
            {"--manifest", manifest, "-f", "in.mbox", "-d", "out" + writers}, dir.path(),
            settings);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Could not write file "), std::string::npos) << result.err;
        bool whole = false;
        const std::vector<std::string> rows = linesOf(readFile(dir / manifest), whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(rows.size(), 4u);
        for (int index = 0; index < 3; ++index)
            EXPECT_EQ(rows[static_cast<std::size_t>(index) + 1].substr(0, 14),
                      "m" + std::to_string(index) + ".eml,written");
    }
}

// Labels left unread without --labels, or a left-out message given no row, or one row per
// link instead of one per message.
TEST(ManifestRun, ShowsEachMessagesGmailLabelsAndARowForOneLeftOutForThem) {
    const TempDir dir;
    writeFile(dir / "in.mbox",
              "From a\nSubject: one\nX-Gmail-Labels: Inbox,Work\n\n1\n"
              "From b\nSubject: two\nX-Gmail-Labels: Spam\n\n2\n"
              "From c\nSubject: three\nX-Gmail-Labels: \"Clients, old\",Opened\n\n3\n"
              "From d\nSubject: four\n\n4\n");
    const std::vector<std::string> labelled = {"--labels"};
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, labelled}) {
        for (const std::string writers : {"0", "3"}) {
            const std::string out = "out" + writers + std::to_string(more.size());
            SCOPED_TRACE(out);
            std::vector<std::string> arguments = {"--skip-labels", "Spam", "--manifest", "-",
                                                  "-f",            "in.mbox", "-d", out};
            arguments.insert(arguments.end(), more.begin(), more.end());
            const RunResult result = runMailcleave(
                arguments, dir.path(), withEnvironment({"MAILCLEAVE_WRITERS=" + writers}));
            ASSERT_EQ(result.status, 0) << result.err;
            bool whole = false;
            const std::vector<std::string> lines = linesOf(result.out, whole);
            ASSERT_TRUE(whole);
            ASSERT_EQ(lines.size(), 5u) << result.out;
            const std::string folder = more.empty() ? "" : "Inbox/";
            const std::string clients = more.empty() ? "" : "Clients, old/";
            EXPECT_EQ(lines[1].substr(0, folder.size() + 16), folder + "one.eml,written,");
            EXPECT_TRUE(lines[1].ends_with(",one,\"Inbox,Work\"")) << lines[1];
            EXPECT_TRUE(lines[2].starts_with(",skipped label,")) << lines[2];
            EXPECT_TRUE(lines[2].ends_with(",two,Spam")) << lines[2];
            EXPECT_TRUE(lines[3].starts_with("\"" + clients + "three.eml\",written,") ||
                        lines[3].starts_with(clients + "three.eml,written,"))
                << lines[3];
            EXPECT_TRUE(lines[3].ends_with(",three,\"\"\"Clients, old\"\",Opened\"")) << lines[3];
            EXPECT_TRUE(lines[4].ends_with(",four,")) << lines[4];
        }
    }
}
