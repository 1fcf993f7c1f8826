#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/CommitOrder.h"
#include "mail/PendingFile.h"

/// A few threads that write small messages' files while the main thread reads on, and name
/// every file handed over strictly in mailbox order (see CommitOrder), so that a kill or a
/// failure leaves the files of a prefix of the messages. A failure is kept for the main thread.
class WriterPool {
public:
    /// The bytes of messages waiting for a writer at the most, and so the largest message that
    /// is handed to one.
    static constexpr std::size_t share = 1024 * 1024;
    /// The failure of a writer that ran out of memory: the mailbox is named by the caller.
    static constexpr char outOfMemory[] = "out of memory";
    /// How many messages may be on their way at once at the most: each keeps its file open
    /// until named.
    static constexpr std::size_t mostSlots = 128;
    /// Fewer slots than this do not pay for the writers: with 16 the run was no faster than
    /// one thread, with 32 about as fast, and the gain grows up to 128.
    static constexpr std::size_t fewestSlots = 32;

    /// How many writers the run wants: MAILCLEAVE_WRITERS when set (0: none), else as many as
    /// the processors the process may use, none for one, at most 3 (more only wait for the
    /// directory's lock in the kernel). Fails with a line for a setting that is no whole number
    /// from 0 to 64.
    static unsigned writersWanted();
    /// How many messages may be on their way, for the files the process may still open: a
    /// third of them at the most, and 0 when too few to pay.
    static std::size_t slotsForThisProcess();

    /// A pool of up to writers threads, with slots messages on their way at the most; the
    /// threads start with the second message handed over, fewer where the system refuses more,
    /// and until then, or with none, the main thread writes the files.
    WriterPool(unsigned writers, std::size_t slots);
    /// Waits for the writers; a file not yet named is never named.
    ~WriterPool();
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;

    /// Hands over a complete file, held whole or written already, to be named in its turn; its
    /// failure begins with failurePrefix. Waits while the ring or the share is full. Gives back
    /// an empty buffer, most often one used before, to hold the next message in.
    std::vector<char> hand(PendingFile file,
                           const std::shared_ptr<const std::string>& failurePrefix);
    /// Wakes a writer for the messages handed over and not yet taken where none is awake, or
    /// writes them here before the writers start: the next one may be long in coming.
    void hurry();
    /// Whether a message failed: the run must end with finish()'s failure.
    bool failed() const { return failed_; }
    /// Waits until every message handed over has its name, or one has failed, and stops the
    /// writers; the failure of the first message in mailbox order that failed.
    std::optional<std::string> finish();
    /// The lines of the messages that failed alone in a run that keeps going, in mailbox
    /// order, named since the last call: for the driver to report.
    std::vector<std::string> takeFailedAlone();

private:
    /// A message on its way: waiting for a writer, being written, or written and waiting for
    /// its name (or why it could not be written).
    struct Slot {
        std::unique_ptr<PendingFile> file;
        std::shared_ptr<const std::string> failurePrefix;
        std::string failure;
        // The memory of a message written, to hold the next one's bytes.
        std::vector<char> spare;
        // The bytes of a file that is written only in its turn, still counted in the share.
        std::size_t heldBytes = 0;
    };

    Slot& slotOf(std::uint64_t sequence) { return slots_[sequence % slotCount_]; }
    void startWriters();
    void work(bool waitForMore);
    void writeJobs(bool waitForMore);
    void nameWritten(std::unique_lock<std::mutex>& guard);
    void fail(std::string failure);
    bool hasRoomFor(std::size_t size) const;
    bool mainMayGoOn() const;
    void letMainGoOn();

    const std::size_t slotCount_;
    std::unique_ptr<Slot[]> slots_;
    // The main thread's: the box of the last file named, swapped into the slot of the next.
    std::unique_ptr<PendingFile> box_;
    // Guards everything below and the slots of the messages on their way.
    std::mutex lock_;
    // Writers wait here for messages; the main thread for room or a failure.
    std::condition_variable messagesCame_;
    std::condition_variable mainMayGo_;
    unsigned idleWriters_ = 0;
    bool mainWaits_ = false;
    std::size_t roomWanted_ = 0;
    std::size_t waitingBytes_ = 0;
    // Messages handed over and named, counted from the run's start; and those taken by a writer.
    CommitOrder order_;
    std::uint64_t nextTaken_ = 0;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    // Whether failure_ is set, for the main thread's look after each message without the lock.
    std::atomic<bool> failed_ = false;
    // The lines of failures alone not yet taken, and whether there are any, looked at likewise.
    std::vector<std::string> failedAlone_;
    std::atomic<bool> anyFailedAlone_ = false;
    // The main thread's: how many writers to start, whether they were, and those running.
    const unsigned writersWanted_;
    bool started_ = false;
    std::vector<std::thread> writers_;
};
