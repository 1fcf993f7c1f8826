#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

/// How far the run has come: bumped by the work as it goes, read by whatever shows it.
class ProgressCounters {
public:
    /// The counters at one moment.
    struct Snapshot {
        /// What is being read, shown before the counts; empty for none.
        std::string label;
        /// The mailboxes split before it, in a run of many.
        std::optional<std::uint64_t> mailboxesDone;
        /// The bytes read of the input so far.
        std::uint64_t bytesRead = 0;
        /// The input's whole size, where it is known before its end.
        std::optional<std::uint64_t> inputSize;
        /// The messages written so far.
        std::uint64_t messages = 0;
        /// The messages left out as deleted so far.
        std::uint64_t deleted = 0;
        /// The messages whose file was there already, and those that duplicate one before.
        std::uint64_t alreadyThere = 0;
        std::uint64_t duplicates = 0;
        /// The messages and mailboxes that failed in a run that keeps going.
        std::uint64_t failures = 0;
        /// The messages left out for their Gmail labels so far.
        std::uint64_t forLabels = 0;
        /// In a run over a mail store, the mailboxes split so far; none in a run of one.
        std::optional<std::uint64_t> mailboxes;
        /// In a run over a mail store, the folders it made so far.
        std::uint64_t folders = 0;
    };

    /// Counts bytes more read of the input.
    void addBytesRead(std::uint64_t bytes) {
        bytesRead_.fetch_add(bytes, std::memory_order_relaxed);
    }
    /// Counts one more message written.
    void addMessage() { messages_.fetch_add(1, std::memory_order_relaxed); }
    /// Counts one more message left out as deleted.
    void addDeleted() { deleted_.fetch_add(1, std::memory_order_relaxed); }
    /// Counts one more message whose file was there already.
    void addAlreadyThere() { alreadyThere_.fetch_add(1, std::memory_order_relaxed); }
    /// Counts one more message whose file would duplicate one before.
    void addDuplicate() { duplicates_.fetch_add(1, std::memory_order_relaxed); }
    /// Counts one more message or mailbox that failed.
    void addFailure() { failures_.fetch_add(1, std::memory_order_relaxed); }
    /// Counts one more message left out for its Gmail labels.
    void addLeftOutForLabels() { forLabels_.fetch_add(1, std::memory_order_relaxed); }
    /// Sets the mailboxes split and the folders made so far, in a run over a mail store.
    void setStoreCounts(std::uint64_t mailboxes, std::uint64_t folders);
    /// Sets the input's whole size, or none where it is not known.
    void setInputSize(std::optional<std::uint64_t> size);
    /// Sets what is being read, and in a run of many mailboxes how many were split before.
    void setLabel(std::string label, std::optional<std::uint64_t> mailboxesDone = std::nullopt);
    /// The counters now.
    Snapshot snapshot() const;

private:
    // A size that no input has stands for an unknown one, so that the size too is one atomic.
    static constexpr std::uint64_t unknownSize = UINT64_MAX;

    std::atomic<std::uint64_t> bytesRead_{0};
    std::atomic<std::uint64_t> inputSize_{unknownSize};
    std::atomic<std::uint64_t> messages_{0};
    std::atomic<std::uint64_t> deleted_{0};
    std::atomic<std::uint64_t> alreadyThere_{0};
    std::atomic<std::uint64_t> duplicates_{0};
    std::atomic<std::uint64_t> failures_{0};
    std::atomic<std::uint64_t> forLabels_{0};
    // The unknown size stands for a run of one mailbox.
    std::atomic<std::uint64_t> mailboxes_{unknownSize};
    std::atomic<std::uint64_t> folders_{0};
    mutable std::mutex labelLock_;
    std::string label_;
    std::optional<std::uint64_t> mailboxesDone_;
};
