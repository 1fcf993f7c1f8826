#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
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
/// Whoever finds the next file in line written and nobody naming names it, and every file
/// ready after it: no thread waits for its turn. The writers never end the process: a failure
/// is kept, and the main thread learns of it and ends the run.
class WriterPool {
public:
    /// The bytes of messages waiting for a writer at the most, and so the largest message that
    /// is handed to one.
    static constexpr std::size_t share = 1024 * 1024;

    /// How many writers this machine wants: MAILCLEAVE_WRITERS when set (0: none), else fewer
    /// than its cores, at most 3 (more only wait for the directory's lock in the kernel).
    static unsigned writersForThisMachine();

    /// Starts writers threads that create files in naming's directory and name them by naming.
    WriterPool(Naming& naming, unsigned writers);
    /// Waits for the writers; a file not yet named is never named.
    ~WriterPool();
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;

    /// Hands a message held whole to a writer, to be named path, or the next free name for
    /// its sanitized subject when something took that meanwhile. Waits while the messages
    /// waiting hold the share.
    void write(boost::filesystem::path path, std::string subject, std::vector<char> bytes);
    /// Waits until every message handed over before has its name, for the main thread to name
    /// one of its own; false when one of them failed instead.
    bool takeTurn();
    /// The main thread has named its message: the next ones may be named.
    void endTurn();

    /// Whether a message failed: the run must end with finish()'s failure.
    bool failed();
    /// Waits until every message handed over has its name, or one has failed, and stops the
    /// writers; the failure of the first message in mailbox order that failed.
    std::optional<std::string> finish();

private:
    struct Job {
        std::uint64_t sequence;
        boost::filesystem::path path;
        std::string subject;
        std::vector<char> bytes;
    };
    /// A message's file, written and waiting for its turn, or why it could not be written.
    struct Written {
        boost::filesystem::path path;
        std::string subject;
        std::unique_ptr<OutputFile> file;
        std::string failure;
    };

    void work();
    void writeJobs();
    Written writeOut(Job& job);
    void offer(std::uint64_t sequence, Written written);
    void nameReady(std::unique_lock<std::mutex>& guard);
    std::string name(Written& written);

    Naming& naming_;
    // Guards everything below.
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::size_t waitingBytes_ = 0;
    std::map<std::uint64_t, Written> ready_;
    std::uint64_t nextSequence_ = 0;
    std::uint64_t nextNamed_ = 0;
    bool someoneNaming_ = false;
    bool stopping_ = false;
    std::optional<std::string> failure_;
    std::vector<std::thread> writers_;
};
