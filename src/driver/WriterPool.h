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

#include <boost/filesystem/path.hpp>

#include "mail/Naming.h"
#include "platform/OutputFile.h"

/// A few threads that write the files of small messages while the main thread reads on, and
/// name them strictly in mailbox order: a file is named only once every message before it
/// has its name. So a run that dies at any moment leaves a prefix of the messages, each file
/// complete, and a failure leaves exactly the files of the messages before the first one
/// that failed. A larger message is written by the main thread itself and named in its turn.
///
/// Messages wait in a fixed ring of slots, taken by the writers in order; whoever finds the
/// next file in line written and nobody naming names it, and every file written after it: no
/// thread waits for its turn. The writers never end the process: a failure is kept, and the
/// main thread learns of it and ends the run.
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

    /// Starts up to writers threads, with slots messages on their way at the most; fewer where
    /// the system refuses more threads.
    WriterPool(unsigned writers, std::size_t slots);
    /// Waits for the writers; a file not yet named is never named.
    ~WriterPool();
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;

    /// Hands a message held whole to a writer, to be created in naming's directory and named
    /// path, or the next free name by naming for its prefix and sanitized subject when
    /// something took that meanwhile, carrying time as its modification time if given; naming
    /// is kept until then, so that the messages of one mailbox may still be on their way while
    /// the next one is read. Its failure begins with failurePrefix (which names its mailbox in
    /// a run of many). Waits while the messages on their way fill the ring or hold the share.
    /// Gives back an empty buffer, most often one used before, to hold the next message in.
    std::vector<char> write(std::shared_ptr<Naming> naming,
                            std::shared_ptr<const std::string> failurePrefix,
                            boost::filesystem::path path, std::string prefix, std::string subject,
                            std::optional<std::int64_t> time, std::vector<char> bytes);
    /// Wakes a writer for the messages handed over and not yet taken: the next one may be long
    /// in coming.
    void hurry();
    /// Waits until every message handed over before has its name, for the main thread to name
    /// one of its own; false when one of them failed instead.
    bool takeTurn();
    /// The main thread has named its message: the next ones may be named.
    void endTurn();

    /// How many writers were started: with none, the pool must not be used.
    unsigned writers() const { return static_cast<unsigned>(writers_.size()); }
    /// Whether a message failed: the run must end with finish()'s failure.
    bool failed() const { return failed_; }
    /// Waits until every message handed over has its name, or one has failed, and stops the
    /// writers; the failure of the first message in mailbox order that failed.
    std::optional<std::string> finish();

private:
    /// A message on its way: waiting for a writer, being written, or written and waiting for
    /// its name (or why it could not be written).
    struct Slot {
        std::shared_ptr<Naming> naming;
        std::shared_ptr<const std::string> failurePrefix;
        boost::filesystem::path path;
        std::string prefix;
        std::string subject;
        std::optional<std::int64_t> time;
        std::vector<char> bytes;
        OutputFile file;
        std::string failure;
        bool written = false;
    };

    Slot& slotOf(std::uint64_t sequence) { return slots_[sequence % slotCount_]; }
    void work();
    void writeJobs();
    void writeOut(Slot& slot);
    void nameWritten(std::unique_lock<std::mutex>& guard);
    std::string name(Slot& slot);
    void fail(std::string failure);
    /// What the main thread waits for, if anything.
    enum class MainWaits { no, room, turn };
    bool hasRoomFor(std::size_t size) const;
    bool mainMayGoOn() const;
    void waitForMain(std::unique_lock<std::mutex>& guard, MainWaits what);
    void letMainGoOn();

    const std::size_t slotCount_;
    std::unique_ptr<Slot[]> slots_;
    // Guards everything below and the slots between nextNamed_ and nextSequence_.
    std::mutex lock_;
    // Writers wait here for messages; the main thread for room, its turn or a failure.
    std::condition_variable messagesCame_;
    std::condition_variable mainMayGo_;
    unsigned idleWriters_ = 0;
    MainWaits mainWaits_ = MainWaits::no;
    std::size_t roomWanted_ = 0;
    std::size_t waitingBytes_ = 0;
    // Messages handed over, taken by a writer, and named, each counted from the run's start.
    std::uint64_t nextSequence_ = 0;
    std::uint64_t nextTaken_ = 0;
    std::uint64_t nextNamed_ = 0;
    bool someoneNaming_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    // Whether failure_ is set, for the main thread's look after each message without the lock.
    std::atomic<bool> failed_ = false;
    std::vector<std::thread> writers_;
};
