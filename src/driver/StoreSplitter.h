#pragma once

#include <cstddef>

#include "commandline/Options.h"
#include "driver/MailboxSplitter.h"
#include "driver/ProgressCounters.h"
#include "platform/Directory.h"

/// Splits every mailbox of a mail store (see MailStore) into the folder below the output
/// directory that mirrors it, one mailbox after the other through one splitter, whose writers
/// go on with a mailbox's last messages while the next one is read. Files that are passed
/// over with a warning are counted, and the count is said at the end.
class StoreSplitter {
public:
    explicit StoreSplitter(const Options& options) : options_(options), splitter_(options) {}

    /// Splits the store that options name into outputDir. The first failure ends the run, with
    /// every mailbox before it complete.
    void split(Directory& outputDir);
    /// How far the split has come: the mailbox being read and the count done, bytes read,
    /// messages written; read from any thread.
    const ProgressCounters& progress() const { return splitter_.progress(); }

private:
    const Options& options_;
    MailboxSplitter splitter_;
};
