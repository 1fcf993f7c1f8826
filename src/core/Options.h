#pragma once

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "core/NamingRule.h"
#include "core/QuotingRule.h"

/// When the run shows a progress line on standard error.
enum class ShowProgress { onTerminal, always, never };

/// The settings of one run, filled from the command line and read by the driver, which hands
/// each room the rule it takes. Defaults: no paths, one mailbox, every message.
struct Options : QuotingRule, NamingRule {
    /// The mailbox to split, as a completed path; empty when it is standard input.
    boost::filesystem::path inputFile;
    /// Whether the mailbox is read from standard input ("-f -").
    bool standardInput = false;
    /// The directory the message files go to, as a completed path.
    boost::filesystem::path outputDir;
    /// When a progress line is shown.
    ShowProgress showProgress = ShowProgress::onTerminal;
    /// Whether the input may be a mail store: a directory tree or an archive of mailboxes.
    bool recursive = false;
    /// Whether messages that their mail program marked as deleted are left out.
    bool skipDeleted = false;
    /// Whether each message goes to a folder for each of its Gmail labels (--labels).
    bool labels = false;
    /// The Gmail labels whose messages are left out (--skip-labels), as the list names them.
    std::vector<std::string> skipLabels;
    /// Whether a message whose file is there already, under a name it would take, is left.
    bool update = false;
    /// Whether a message whose file would hold the bytes of one before is written only once.
    bool skipDuplicates = false;
    /// Whether a failure that concerns one message or mailbox is reported and the run goes on.
    bool keepGoing = false;
    /// Where the manifest goes, as a completed path; empty for none, or standard output.
    boost::filesystem::path manifest;
    /// Whether the manifest goes to standard output ("--manifest -").
    bool manifestToStandardOutput = false;
};
