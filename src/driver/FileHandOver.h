#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/WriterPool.h"
#include "mail/Naming.h"
#include "mail/PendingFile.h"

/// Where the splitter's message files go once complete, to be named in mailbox order: to the
/// writers where the run has them, else named at once on the main thread. The writers are
/// chosen at the first message, which finds out how files can be created in the directory.
class FileHandOver {
public:
    /// Fails with a line when MAILCLEAVE_WRITERS is set to no count of writers, so that a wrong
    /// setting ends the run before any file. Messages that fail alone are counted in counters.
    explicit FileHandOver(ProgressCounters& counters)
        : counters_(counters), writersWanted_(WriterPool::writersWanted()) {}

    /// The file of a new message in naming's directory: held whole for a writer where the run
    /// has writers and the message turns out small enough. With folderLater, its folder is
    /// decided once its header is read (PendingFile::decideFolder); with check, it is named
    /// by its bytes.
    PendingFile start(std::shared_ptr<Naming> naming, bool folderLater = false,
                      std::shared_ptr<FileCheck> check = nullptr,
                      std::shared_ptr<Manifest> manifest = nullptr);
    /// Hands on a complete file, named in its turn; its failure begins with failurePrefix.
    /// Fails at once with the failure of a message before that failed meanwhile. Reports the
    /// messages named meanwhile that failed alone, in mailbox order.
    void commit(PendingFile file, const std::shared_ptr<const std::string>& failurePrefix);
    /// Wakes a writer for what waits: the next message may be long in coming. Reports as
    /// commit() does.
    void hurry();
    /// Waits until every file handed on has its name, and reports as commit() does; fails with
    /// the failure of the first message that failed.
    void finish();

private:
    void report(const std::string& failure);
    void reportFailedAlone();

    ProgressCounters& counters_;
    std::optional<WriterPool> pool_;
    const unsigned writersWanted_;
    bool poolChosen_ = false;
    // The memory of a message handed to a writer, to hold a later one.
    std::vector<char> spareBuffer_;
};
