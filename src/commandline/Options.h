#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

/// When the run shows a progress line on standard error.
enum class ShowProgress { onTerminal, always, never };

/// The settings of one run, filled from the command line and read by the rest of the program.
struct Options {
    /// Sets the defaults: no paths, unbitstuffing off with ">" before "From ", one mailbox,
    /// every message.
    Options();

    /// The mailbox to split, as a completed path; empty when it is standard input.
    boost::filesystem::path inputFile;
    /// Whether the mailbox is read from standard input ("-f -").
    bool standardInput;
    /// The directory the message files go to, as a completed path.
    boost::filesystem::path outputDir;
    /// Whether body lines are unbitstuffed.
    bool unbitstuff;
    /// The byte a stuffed line begins with; it is the byte removed.
    char unbitstuffChar;
    /// The bytes that may stand between the start of a line and "From".
    std::string unbitstuffTargets;
    /// Whether the pattern is "From " (true) or "From" (false).
    bool trailingSpace;
    /// When a progress line is shown.
    ShowProgress showProgress = ShowProgress::onTerminal;
    /// Whether the input may be a mail store: a directory tree or an archive of mailboxes.
    bool recursive;
    /// Whether messages that their mail program marked as deleted are left out.
    bool skipDeleted;
    /// The Gmail labels whose messages are left out (--skip-labels), as the list names them.
    std::vector<std::string> skipLabels;
    /// Whether names come from the subject as mail programs show it, decoded, in any script.
    bool decodeSubjects = false;
    /// Whether names begin with the message's date and time, "YYYY-MM-DD_HHMM_".
    bool datePrefix = false;
    /// Whether each file's modification and access time is its message's date.
    bool messageTimes = false;
};
