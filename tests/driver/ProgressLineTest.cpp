#include "driver/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A choice of never wins over everything else. Without a terminal, onTerminal shows nothing while
// always falls back to plain lines, and a dumb terminal gets lines too, as it cannot redraw one.
TEST(ProgressLine, IsDrawnOnATerminalOrWhenAskedFor) {
    struct Case {
        ShowProgress choice;
        bool terminal;
        // Null stands for an unset TERM, which on a terminal still counts as able to redraw.
        const char* terminalType;
        ProgressStyle style;
    };
    const std::vector<Case> cases = {
        {ShowProgress::onTerminal, true, "xterm-256color", ProgressStyle::redrawn},
        {ShowProgress::onTerminal, true, nullptr, ProgressStyle::redrawn},
        {ShowProgress::onTerminal, false, "xterm", ProgressStyle::none},
        {ShowProgress::onTerminal, true, "dumb", ProgressStyle::lines},
        {ShowProgress::always, false, "xterm", ProgressStyle::lines},
        {ShowProgress::always, true, "xterm", ProgressStyle::redrawn},
        {ShowProgress::always, true, "dumb", ProgressStyle::lines},
        {ShowProgress::never, true, "xterm", ProgressStyle::none},
        {ShowProgress::never, false, nullptr, ProgressStyle::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.choice)) +
                     (c.terminal ? " terminal " : " file ") +
                     (c.terminalType ? c.terminalType : "(no TERM)"));
        // The trace above replaces a null type by a text, because adding a null pointer to a
        // string is undefined.
        EXPECT_EQ(ProgressLine::styleFor(c.choice, c.terminal, c.terminalType), c.style);
    }
}

TEST(ProgressLine, SaysHowMuchIsReadAndWrittenAndHowFast) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    constexpr std::uint64_t GiB = 1024 * MiB;
    struct Case {
        std::uint64_t bytesRead;
        std::optional<std::uint64_t> inputSize;
        std::uint64_t messages;
        double seconds;
        std::string line;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt, 0, 0, "0 B read, 0 messages"},
        {300 * MiB, std::nullopt, 1, 2, "300 MiB read, 1 message, 150 MiB/s"},
        {1000, std::nullopt, 1, 1, "1.0 KiB read, 1 message, 1.0 KiB/s"},
        {512 * MiB, GiB, 2000, 4, "512 MiB of 1.0 GiB (50%), 2000 messages, 128 MiB/s, 0:04 left"},
        // Past 4 GiB, where 32 bits would wrap; minutes, then hours left.
        {5 * GiB, 100 * GiB, 7, 100, "5.0 GiB of 100 GiB (5%), 7 messages, 51 MiB/s, 31:40 left"},
        {10 * GiB, 100 * GiB, 7, 1000,
         "10 GiB of 100 GiB (10%), 7 messages, 10 MiB/s, 2:30:00 left"},
        // Just short of the end is not yet 100 %, and nothing is left at the end.
        {GiB - 1, GiB, 3, 8, "1.0 GiB of 1.0 GiB (99%), 3 messages, 128 MiB/s, 0:00 left"},
        {GiB, GiB, 3, 8, "1.0 GiB of 1.0 GiB (100%), 3 messages, 128 MiB/s"},
        // A file that grew while it was read, and an empty one.
        {2 * MiB, MiB, 1, 1, "2.0 MiB of 1.0 MiB (100%), 1 message, 2.0 MiB/s"},
        {0, 0, 0, 1, "0 B of 0 B (100%), 0 messages, 0 B/s"},
        // Nothing read yet: no estimate from a speed of nothing.
        {0, GiB, 0, 3, "0 B of 1.0 GiB (0%), 0 messages, 0 B/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProgressCounters::Snapshot now;
        now.bytesRead = c.bytesRead;
        now.inputSize = c.inputSize;
        now.messages = c.messages;
        EXPECT_EQ(ProgressLine::format(now, c.seconds), c.line);
    }
    ProgressCounters::Snapshot labelled;
    labelled.label = "Inbox";
    labelled.bytesRead = 1536;
    labelled.messages = 2;
    EXPECT_EQ(ProgressLine::format(labelled, 1), "Inbox: 1.5 KiB read, 2 messages, 1.5 KiB/s");
    // An archive's entry may be named anything: no byte of its name steers the terminal.
    labelled.label = "a\033]0;x\a\rb\x7f\xc3\xa4";
    EXPECT_EQ(ProgressLine::format(labelled, 1),
              "a\\033]0;x\\a\\rb\\177\xc3\xa4: 1.5 KiB read, 2 messages, 1.5 KiB/s");
}

TEST(ProgressLine, ALabelTooLongLosesItsStartAndTheNumbersStayWhole) {
    const std::string numbers = "1.5 KiB read, 2 messages, 1.5 KiB/s";  // 35 columns
    // Twenty CJK characters, forty columns.
    const std::string ellipsis = "\xe2\x80\xa6";
    std::string wide;
    for (int index = 0; index < 20; ++index) wide += "\xe6\x97\xa5";
    struct Case {
        std::string label;
        std::optional<std::uint64_t> mailboxesDone;
        std::size_t columns;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"Inbox", {}, ProgressLine::unlimited, "Inbox: " + numbers},
        {"Inbox", {}, 42, "Inbox: " + numbers},
        {"Inbox", {}, 41, ellipsis + "box: " + numbers},
        // The count of mailboxes done is one of the numbers.
        {"Archive/2024", 3, ProgressLine::unlimited, "Archive/2024, 3 mailboxes done: " + numbers},
        {"Archive/2024", 1, 60, ellipsis + "e/2024, 1 mailbox done: " + numbers},
        {"Archive/2024", 3, 50, "3 mailboxes done: " + numbers},
        // Wide characters count two columns each: 13 columns are left, six characters.
        {wide, {}, 50, ellipsis + wide.substr(0, 18) + ": " + numbers},
        {wide, {}, ProgressLine::unlimited, wide + ": " + numbers},
        // No room for a label: the numbers alone, for the terminal to cut.
        {"Inbox", {}, 37, numbers},
        {"Inbox", {}, 20, numbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " in " + std::to_string(c.columns));
        ProgressCounters::Snapshot now;
        now.label = c.label;
        now.mailboxesDone = c.mailboxesDone;
        now.bytesRead = 1536;
        now.messages = 2;
        EXPECT_EQ(ProgressLine::format(now, 1, c.columns), c.line);
    }
}

TEST(ProgressLine, TheSummarySaysWhatWasReadWrittenAndLeftOut) {
    struct Case {
        std::uint64_t written;
        std::uint64_t deleted;
        std::optional<std::uint64_t> mailboxes;
        std::uint64_t folders;
        double seconds;
        std::string line;
        std::uint64_t forLabels = 0;
        std::uint64_t alreadyThere = 0;
        std::uint64_t duplicates = 0;
        std::uint64_t failures = 0;
    };
    const std::vector<Case> cases = {
        {271228, 0, std::nullopt, 0, 5.43, "271,228 messages: 271,228 written in 5.4 s"},
        {0, 0, std::nullopt, 0, 0.01, "0 messages: 0 written in 0.0 s"},
        {1, 0, std::nullopt, 0, 12.4, "1 message: 1 written in 12 s"},
        // The deleted ones were read too.
        {1777, 1, std::nullopt, 0, 75, "1,778 messages: 1,777 written, 1 deleted left out in 1:15"},
        {999, 1000, std::nullopt, 0, 3725,
         "1,999 messages: 999 written, 1,000 deleted left out in 1:02:05"},
        // A store: its mailboxes and the folders made for them.
        {40, 0, 1, 1, 1, "1 mailbox, 1 folder, 40 messages: 40 written in 1.0 s"},
        {1234567, 2, 12, 30, 1,
         "12 mailboxes, 30 folders, 1,234,569 messages: 1,234,567 written, "
         "2 deleted left out in 1.0 s"},
        {0, 0, 0, 0, 1, "0 mailboxes, 0 folders, 0 messages: 0 written in 1.0 s"},
        // Those left out for their labels were read too, and are told from the deleted ones.
        {10, 0, std::nullopt, 0, 1, "13 messages: 10 written, 3 left out for their labels in 1.0 s",
         3},
        {10, 2, std::nullopt, 0, 1,
         "15 messages: 10 written, 2 deleted left out, 3 left out for their labels in 1.0 s", 3},
        // Found there by --update, and left out by --skip-duplicates: read as well.
        {0, 0, std::nullopt, 0, 1, "1,500 messages: 0 written, 1,500 already there in 1.0 s", 0,
         1500},
        {10, 2, std::nullopt, 0, 1,
         "16 messages: 10 written, 3 already there, 1 duplicate left out, 2 deleted left out "
         "in 1.0 s",
         0, 3, 1},
        {5, 0, std::nullopt, 0, 1, "7 messages: 5 written, 2 duplicates left out in 1.0 s", 0, 0,
         2},
        // A run that kept going: a failed message was read, a failed mailbox counts as well.
        {8, 0, 3, 0, 1, "3 mailboxes, 0 folders, 10 messages: 8 written, 2 failed in 1.0 s", 0,
         0, 0, 2},
        // Every count at once, in the summary's order.
        {4, 1, std::nullopt, 0, 1,
         "15 messages: 4 written, 3 already there, 2 duplicates left out, 1 deleted left out, "
         "4 left out for their labels, 1 failed in 1.0 s",
         4, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ProgressCounters::Snapshot end;
        end.messages = c.written;
        end.deleted = c.deleted;
        end.forLabels = c.forLabels;
        end.mailboxes = c.mailboxes;
        end.folders = c.folders;
        end.alreadyThere = c.alreadyThere;
        end.duplicates = c.duplicates;
        end.failures = c.failures;
        // Neither the label nor the bytes belong in the summary.
        end.label = "Inbox";
        end.bytesRead = 1000;
        EXPECT_EQ(ProgressLine::summary(end, c.seconds), c.line);
    }
}
