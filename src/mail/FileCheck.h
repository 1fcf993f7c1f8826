#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/ProgressCounters.h"
#include "mail/DigestSet.h"
#include "mail/Sha256.h"
#include "platform/Directory.h"

/// What a run that adds only what is not there yet (--update), or writes the same bytes once
/// (--skip-duplicates), knows of its files: asked as each file is named, in mailbox order, by
/// whichever thread names it. It counts what became of each message.
class FileCheck {
public:
    /// What became of a message's file.
    enum class Outcome { written, alreadyThere, duplicate };

    /// Counts into counters, which outlive it.
    FileCheck(bool update, bool skipDuplicates, ProgressCounters& counters)
        : update_(update), skipDuplicates_(skipDuplicates), counters_(counters) {}

    /// Whether a file counts as there when one of its names holds its bytes.
    bool update() const { return update_; }
    /// Whether a file of bytes written or found before in this run is a duplicate, and asked.
    bool skipDuplicates() const { return skipDuplicates_; }
    bool isDuplicate(const Sha256::Digest& digest);
    /// A file of these bytes became outcome.
    void settled(const Sha256::Digest& digest, Outcome outcome);
    /// Whether the entry name of directory is a regular file of size bytes, and then whether
    /// its bytes have digest; one that cannot be read holds nothing of the run's.
    static bool holds(const Directory& directory, const std::string& name, std::uint64_t size,
                      const Sha256::Digest& digest);
    /// As holds(), for a file whose size bytes are at data: compared, which costs less than
    /// a digest.
    static bool holdsBytes(const Directory& directory, const std::string& name, const char* data,
                           std::size_t size);

private:
    const bool update_;
    const bool skipDuplicates_;
    ProgressCounters& counters_;
    // Guards seen_.
    std::mutex lock_;
    DigestSet seen_;
};
