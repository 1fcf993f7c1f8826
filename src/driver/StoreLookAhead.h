#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "input/Mailbox.h"
#include "mail/Naming.h"

/// What the walk over a store hands the splitting, in the walk's order: the warning of a file
/// passed over, or a mailbox with the naming of its folder, made already.
struct StoreStep {
    /// The warning that names a file passed over; empty for a mailbox.
    std::string warning;
    /// Whether the file passed over may hold mail.
    bool lost = false;
    /// The line of a mailbox that could not be opened, in a run that keeps going, and its name.
    std::string failure;
    std::string name;
    /// The mailbox to split; nothing for a file passed over.
    std::optional<Mailbox> mailbox;
    /// The mailbox's place in the store, for the progress line.
    std::string place;
    /// How the mailbox's message files are named, in its folder.
    std::shared_ptr<Naming> naming;
    /// How many folders the walk had made once the mailbox's was made.
    std::size_t created = 0;
};

/// A walk over a store run on a thread of its own, a few mailboxes ahead of the splitting, so
/// that the directories are listed, the mailboxes opened and their folders made while the
/// mailboxes before are split. Its steps come out in the walk's order, and its failure after
/// the steps before it, as if the walk ran in its turn.
class StoreLookAhead {
public:
    /// The walk: it hands every step to handOn() of the look-ahead it is given.
    using Walk = std::function<void(StoreLookAhead& ahead)>;

    /// Starts walk on a thread of its own, at most depth mailboxes ahead of the one taken last;
    /// throws std::system_error when the system refuses the thread.
    StoreLookAhead(Walk walk, std::size_t depth);
    /// Stops the walk at its next step and waits for its thread; the steps not taken are let go.
    ~StoreLookAhead();
    StoreLookAhead(const StoreLookAhead&) = delete;
    StoreLookAhead& operator=(const StoreLookAhead&) = delete;

    /// Waits for the next step; false after the last. Throws the walk's failure in its turn.
    bool next(StoreStep& step);
    /// Whether next() has a step at once, without waiting for the walk.
    bool ready();
    /// Says that the mailbox of the step taken last is split and let go.
    void finished();

    /// On the walk's thread: waits until fewer than depth mailboxes are ahead, so that a
    /// mailbox's folder is made only when it may be handed on at once.
    void waitForRoom();
    /// On the walk's thread: hands step on, waiting while depth mailboxes are ahead.
    void handOn(StoreStep step);
    /// On the walk's thread: waits until every mailbox handed on is split and let go, so that a
    /// mailbox's decoder starts only once the one before has ended, as without a look-ahead.
    void waitForSplitting();

private:
    // Thrown on the walk's thread when the splitting stopped: it unwinds the walk.
    struct Stopped {};

    void run(const Walk& walk);
    template <typename Ready>
    void splittingWait(std::unique_lock<std::mutex>& lock, Ready ready);
    template <typename Ready>
    void walkWait(std::unique_lock<std::mutex>& lock, Ready ready);

    const std::size_t depth_;
    // Guards everything below; the walk's thread and the splitting wait on changed_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<StoreStep> steps_;
    std::size_t mailboxesAhead_ = 0;
    std::size_t handedOn_ = 0;
    std::size_t finished_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    // Whether the walk's thread, or the splitting, waits on changed_.
    bool walkWaits_ = false;
    bool splittingWaits_ = false;
    // Whether the mailbox being opened waited until the splitting had nothing left.
    bool waitedForSplitting_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};
