/*
 * Carries progress from the working code to whoever shows it: the numbers go through relaxed
 * atomics, the label and its mailbox count through a mutex. snapshot() gathers both, so its
 * numbers may stem from slightly different moments.
 */
#include "core/ProgressCounters.h"

#include <utility>

void ProgressCounters::setInputSize(std::optional<std::uint64_t> size) {
    // An absent size is stored as unknownSize, which snapshot() turns back into none.
    inputSize_.store(size.value_or(unknownSize), std::memory_order_relaxed);
}

void ProgressCounters::setLabel(std::string label, std::optional<std::uint64_t> mailboxesDone) {
    const std::lock_guard<std::mutex> lock(labelLock_);
    label_ = std::move(label);
    mailboxesDone_ = mailboxesDone;
}

void ProgressCounters::setStoreCounts(std::uint64_t mailboxes, std::uint64_t folders) {
    folders_.store(folders, std::memory_order_relaxed);
    mailboxes_.store(mailboxes, std::memory_order_relaxed);
}

ProgressCounters::Snapshot ProgressCounters::snapshot() const {
    Snapshot now;
    {
        // Held only for the copy, so that label and count come from the same setLabel() call.
        const std::lock_guard<std::mutex> lock(labelLock_);
        now.label = label_;
        now.mailboxesDone = mailboxesDone_;
    }
    now.bytesRead = bytesRead_.load(std::memory_order_relaxed);
    // Loaded once, so that the value tested is the value returned even if setInputSize() runs
    // meanwhile.
    const std::uint64_t size = inputSize_.load(std::memory_order_relaxed);
    if (size != unknownSize) now.inputSize = size;
    now.messages = messages_.load(std::memory_order_relaxed);
    now.deleted = deleted_.load(std::memory_order_relaxed);
    now.alreadyThere = alreadyThere_.load(std::memory_order_relaxed);
    now.duplicates = duplicates_.load(std::memory_order_relaxed);
    now.failures = failures_.load(std::memory_order_relaxed);
    now.forLabels = forLabels_.load(std::memory_order_relaxed);
    const std::uint64_t mailboxes = mailboxes_.load(std::memory_order_relaxed);
    if (mailboxes != unknownSize) now.mailboxes = mailboxes;
    now.folders = folders_.load(std::memory_order_relaxed);
    return now;
}
