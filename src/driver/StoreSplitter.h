#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/Options.h"
#include "driver/MailboxSplitter.h"
#include "driver/StoreLookAhead.h"
#include "input/Archive.h"
#include "input/MailStore.h"
#include "mail/FolderTree.h"
#include "platform/Directory.h"

/// Splits every mailbox of a mail store (see MailStore), a directory tree or an archive, into
/// the folder below the output directory that mirrors it, one mailbox after the other through
/// one splitter, whose writers go on with a mailbox's last messages while the next one is
/// read. A directory tree is walked a few mailboxes ahead of the splitting (StoreLookAhead).
/// Files that are passed over with a warning are counted, and the count is said at the end.
class StoreSplitter {
public:
    /// Splits through splitter, which stays the caller's.
    StoreSplitter(const Options& options, MailboxSplitter& splitter)
        : options_(options), splitter_(splitter) {}

    /// Splits the directory tree that options name into outputDir. The first failure ends the
    /// run, with every mailbox before it complete.
    void split(Directory& outputDir);
    /// Splits the mailboxes of archive into outputDir, in the same way.
    void split(Archive& archive, Directory& outputDir);

private:
    using Walker = std::function<void(const MailStore::Visitor&)>;

    void walk(const Walker& walker, Directory& outputDir, bool ahead);
    void walkInTurn(const Walker& walker, Directory& outputDir);
    bool walkAhead(const Walker& walker, Directory& outputDir);
    MailStore::Visitor visitor(Directory& outputDir, const std::function<void(StoreStep)>& handOn,
                               const std::function<void()>& beforeFolder,
                               const std::function<void()>& beforeDecoding);
    void take(StoreStep step, bool ahead);

    const Options& options_;
    MailboxSplitter& splitter_;
    std::unique_ptr<FolderTree> folders_;
    std::size_t done_ = 0;
    std::size_t skipped_ = 0;
    std::size_t lost_ = 0;
};
