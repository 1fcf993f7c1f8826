// --update adds only what is not there yet: a run stopped at any moment and run again with it
// leaves exactly the files of one uninterrupted run, and a run over a complete split writes
// nothing. Files that the run did not write are neither taken for its own nor touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "driver/WriterPool.h"
#include "support/Run.h"
#include "support/TempDir.h"

namespace {

// Many messages of few subjects (so numbered names), some without a subject or a date, one
// encoded subject, Gmail labels, repeats of earlier messages, and now and then one over the
// writers' share, which the main thread writes.
std::string mixedMailbox(int count, unsigned seed) {
    static const char* const subjects[] = {"Hello", "Re: Hello", "", "Lunch on Friday",
                                           "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?="};
    std::mt19937 random(seed);
    std::vector<std::string> messages;
    for (int index = 0; index < count; ++index) {
        if (index % 9 == 8) {
            messages.push_back(messages[random() % messages.size()]);
            continue;
        }
        std::string text = "From x@y Sat Dec 20 12:00:00 2026\n";
        const char* subject = subjects[random() % std::size(subjects)];
        if (*subject) text += "Subject: " + std::string(subject) + "\n";
        if (index % 5 != 0) {
            char date[64];
            std::snprintf(date, sizeof date, "Date: Mon, %d Jan 2024 %02d:%02d:00 +0000\n",
                          1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24),
                          static_cast<int>(random() % 60));
            text += date;
        }
        text += "Message-ID: <" + std::to_string(index) + "@example.org>\n";
        // Gmail labels for --labels: some in two folders, some in one, some in none.
        if (index % 3 == 1) text += "X-Gmail-Labels: Inbox,Work\n";
        if (index % 3 == 2) text += "X-Gmail-Labels: Work\n";
        text += "\n";
        const std::size_t size = index % 400 == 200 ? WriterPool::share + 4096 : random() % 3000;
        for (std::size_t line = 0; line * 64 < size; ++line)
            text += std::string(63, static_cast<char>('a' + (index + line) % 26)) + "\n";
        messages.push_back(text);
    }
    std::string mailbox;
    for (const std::string& message : messages) mailbox += message;
    return mailbox;
}

// Every entry below directory by its path there: a file's bytes, a link's target, a
// directory's mark, so that two trees compare byte for byte.
using Tree = std::map<std::string, std::string>;
Tree treeIn(const boost::filesystem::path& directory) {
    Tree tree;
    if (!boost::filesystem::exists(directory)) return tree;
    for (auto entry = boost::filesystem::recursive_directory_iterator(directory);
         entry != boost::filesystem::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().lexically_relative(directory).string();
        if (boost::filesystem::is_symlink(entry->symlink_status())) {
            tree[name] = "link to " + boost::filesystem::read_symlink(entry->path()).string();
        } else if (boost::filesystem::is_directory(entry->status())) {
            tree[name] = "directory";
        } else {
            tree[name] = readFile(entry->path());
        }
    }
    return tree;
}

// What a tree holds that the other does not, or holds otherwise, for a failure's message.
std::string difference(const Tree& got, const Tree& wanted) {
    std::string text;
    for (const auto& [name, content] : got) {
        const auto other = wanted.find(name);
        if (other == wanted.end()) text += " extra " + name;
        else if (other->second != content) text += " differs " + name;
    }
    for (const auto& [name, content] : wanted) {
        if (!got.contains(name)) text += " missing " + name;
    }
    return text;
}

RunSettings settingsFor(int writers) {
    return withEnvironment({"MAILCLEAVE_WRITERS=" + std::to_string(writers), "TZ=UTC"});
}

std::vector<std::string> withOptions(std::vector<std::string> arguments,
                                     const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// How long a run takes, to stop runs at moments spread over the whole of one.
long microsecondsOf(const std::vector<std::string>& arguments, const TempDir& dir,
                    const RunSettings& settings) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runMailcleave(arguments, dir.path(), settings).status, 0);
    return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
}

void killSomewhere(const std::vector<std::string>& arguments, const TempDir& dir,
                   const RunSettings& settings, long duration, std::mt19937& random) {
    RunningMailcleave run(arguments, dir.path(), settings);
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, duration)(random)));
    run.kill(SIGKILL);
    run.finish();
}

struct Case {
    const char* name;
    int writers;
    bool store;
    std::vector<std::string> options;
};

}  // namespace

// A found file that did not pass its names on, or a found file counted by its size alone,
// would give the messages after it other names than the uninterrupted run's.
TEST(Update, AKilledRunFinishedWithUpdateGivesTheFilesOfOneUninterruptedRun) {
    const TempDir dir;
    const std::string mailbox = mixedMailbox(1200, 20270104);
    writeFile(dir / "in.mbox", mailbox);
    boost::filesystem::create_directories(dir / "store" / "Work");
    writeFile(dir / "store" / "Inbox", mailbox);
    writeFile(dir / "store" / "Work" / "Projects", mixedMailbox(600, 7));
    const std::vector<std::string> names = {"--decode-subjects", "--date-prefix"};
    const Case cases[] = {
        {"no writers", 0, false, {}},
        {"three writers", 3, false, {}},
        {"no writers, a store", 0, true, {}},
        {"three writers, a store", 3, true, {}},
        {"no writers, decoded and dated names", 0, false, names},
        {"three writers, a store, decoded and dated names", 3, true, names},
        // The files found there count for the duplicates after them.
        {"no writers, duplicates skipped", 0, false, {"--skip-duplicates"}},
        {"three writers, a store, duplicates skipped", 3, true, {"--skip-duplicates"}},
        // A template's folders and label folders: a link found there is the message's, and one
        // missing is made from the file found in the first folder.
        {"no writers, a template of folders", 0, false, {"--name", "{year}/{month}/{subject}"}},
        {"three writers, a store, a template of folders", 3, true, {"--name", "{year}/{subject}"}},
        {"no writers, label folders", 0, false, {"--labels"}},
        {"three writers, label folders and a template", 3, false,
         {"--labels", "--name", "{year}/{subject}"}},
        {"three writers, a store, label folders, duplicates skipped", 3, true,
         {"--labels", "--skip-duplicates"}},
    };
    std::mt19937 random(4);
    int trial = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const RunSettings settings = settingsFor(row.writers);
        const std::vector<std::string> input =
            row.store ? std::vector<std::string>{"-r", "-f", "store"}
                      : std::vector<std::string>{"-f", "in.mbox"};
        const std::string whole = "whole-" + std::to_string(trial);
        const long duration = microsecondsOf(
            withOptions(withOptions(input, {"-d", whole}), row.options), dir, settings);
        const Tree wanted = treeIn(dir / whole);
        ASSERT_GT(wanted.size(), 1000u);
        for (int attempt = 0; attempt < 3; ++attempt, ++trial) {
            const std::string out = "out-" + std::to_string(trial);
            SCOPED_TRACE(out);
            const std::vector<std::string> first =
                withOptions(withOptions(input, {"-d", out}), row.options);
            const std::vector<std::string> again = withOptions(first, {"--update"});
            killSomewhere(first, dir, settings, duration, random);
            // A run with --update may be stopped as well, and finished by the next.
            if (attempt == 2) killSomewhere(again, dir, settings, duration, random);
            ASSERT_EQ(runMailcleave(again, dir.path(), settings).status, 0);
            const Tree got = treeIn(dir / out);
            EXPECT_TRUE(got == wanted) << difference(got, wanted);
        }
    }
}

// A digest of the wrong bytes (a held message's left out) would write every message again,
// as a numbered copy.
TEST(Update, ASecondRunOverACompleteSplitWritesNothingAndSaysSo) {
    const TempDir dir;
    writeFile(dir / "in.mbox", mixedMailbox(500, 11));
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        const std::string out = "out" + std::to_string(writers);
        const RunSettings settings = settingsFor(writers);
        ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", out}, dir.path(), settings).status, 0);
        const Tree before = treeIn(dir / out);
        const RunResult result = runMailcleave(
            {"--update", "--progress", "-f", "in.mbox", "-d", out}, dir.path(), settings);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.err.find("500 messages: 0 written, 500 already there in "),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(treeIn(dir / out) == before);
    }
}

// What the run did not write stays as it is and is never taken for a message: a file of
// another message's size but other bytes, a link to a copy of a message's file (never
// followed), a directory in a name's place, and files that are no message's.
TEST(Update, IntoADirectoryThatHoldsOtherFilesLeavesThemAndGivesTheNamesOfOneRun) {
    const TempDir dir;
    const std::string mailbox =
        "From x@y Sat Dec 20 12:00:00 2026\nSubject: Hello\n\nfirst\n"
        "From x@y Sat Dec 20 12:00:00 2026\nSubject: Hello\n\nsecond\n"
        "From x@y Sat Dec 20 12:00:00 2026\nSubject: Hello\n\nthird\n"
        "From x@y Sat Dec 20 12:00:00 2026\nSubject: Lunch\n\nfourth\n"
        "From x@y Sat Dec 20 12:00:00 2026\nSubject: Notes\n\nfifth\n";
    writeFile(dir / "in.mbox", mailbox);
    writeFile(dir / "copy-of-first", "Subject: Hello\n\nfirst\n");
    const auto prepare = [&](const std::string& out) {
        boost::filesystem::create_directory(dir / out);
        // The size of the first message's file, not its bytes.
        writeFile(dir / out / "Hello.eml", "Subject: Hello\n\nFIRST\n");
        boost::filesystem::create_symlink("../copy-of-first", dir / out / "Hello0001.eml");
        boost::filesystem::create_directory(dir / out / "Lunch.eml");
        writeFile(dir / out / "notes.txt", "mine\n");
    };
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        const RunSettings settings = settingsFor(writers);
        const std::string whole = "whole" + std::to_string(writers);
        const std::string out = "out" + std::to_string(writers);
        prepare(whole);
        prepare(out);
        ASSERT_EQ(runMailcleave({"-f", "in.mbox", "-d", whole}, dir.path(), settings).status, 0);
        const Tree wanted = treeIn(dir / whole);
        EXPECT_EQ(wanted.at("Hello.eml"), "Subject: Hello\n\nFIRST\n");
        EXPECT_EQ(wanted.at("Hello0002.eml"), "Subject: Hello\n\nfirst\n");
        EXPECT_EQ(wanted.at("Lunch0001.eml"), "Subject: Lunch\n\nfourth\n");
        // Into the directory as it was, --update gives what a run without it gives; then it
        // finds every file there.
        RunResult result = runMailcleave({"--update", "-f", "in.mbox", "-d", out}, dir.path(),
                                         settings);
        EXPECT_EQ(result.status, 0);
        Tree got = treeIn(dir / out);
        EXPECT_TRUE(got == wanted) << difference(got, wanted);
        result = runMailcleave({"--update", "--progress", "-f", "in.mbox", "-d", out}, dir.path(),
                               settings);
        EXPECT_NE(result.err.find("5 messages: 0 written, 5 already there in "),
                  std::string::npos)
            << result.err;
        got = treeIn(dir / out);
        EXPECT_TRUE(got == wanted) << difference(got, wanted);
        EXPECT_EQ(readFile(dir / "copy-of-first"), "Subject: Hello\n\nfirst\n");
    }
}

// Writers read the files of a message's names ahead of its turn: an answer taken for another
// name than the one offered (the last read, or the first) would find a message under a name
// that holds another's bytes, or write one that is there.
TEST(Update, FilesReadAheadAnswerOnlyForTheNameTheyWereReadUnder) {
    const TempDir dir;
    const auto message = [](const std::string& body) {
        return "From x@y Sat Dec 20 12:00:00 2026\nSubject: Hello\n\n" + body + "\n";
    };
    writeFile(dir / "in.mbox", message("one") + message("two") + message("six"));
    const auto file = [](const std::string& body) { return "Subject: Hello\n\n" + body + "\n"; };
    for (const int writers : {0, 3}) {
        SCOPED_TRACE(writers);
        const std::string out = "out" + std::to_string(writers);
        // Each file holds a message's bytes, all of one size; the first name holds another's
        // than the message's that offers it.
        boost::filesystem::create_directory(dir / out);
        writeFile(dir / out / "Hello.eml", file("two"));
        writeFile(dir / out / "Hello0001.eml", file("one"));
        writeFile(dir / out / "Hello0002.eml", file("two"));
        writeFile(dir / out / "Hello0003.eml", file("six"));
        const Tree before = treeIn(dir / out);
        const std::string manifest = out + ".csv";
        const RunResult result =
            runMailcleave({"--update", "--manifest", manifest, "-f", "in.mbox", "-d", out},
                          dir.path(), settingsFor(writers));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(treeIn(dir / out) == before) << difference(treeIn(dir / out), before);
        std::vector<std::string> rows;
        const std::string text = readFile(dir / manifest);
        for (std::size_t start = text.find("\r\n") + 2; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            rows.push_back(text.substr(start, text.find(',', text.find(',', start) + 1) - start));
            start = end + 2;
        }
        EXPECT_EQ(rows, (std::vector<std::string>{"Hello0001.eml,already there",
                                                   "Hello0002.eml,already there",
                                                   "Hello0003.eml,already there"}));
    }
}
