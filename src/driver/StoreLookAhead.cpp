#include "driver/StoreLookAhead.h"

#include <utility>

namespace {
// Warnings hold no descriptor, but a store of nothing else must not fill the memory with them.
constexpr std::size_t mostWarningsAhead = 1024;
// A waiting splitting is woken for this many steps, or when the walk is about to wait: with
// tiny mailboxes a wake-up costs the walk as much as a step.
constexpr std::size_t stepsForWaking = 2;
}  // namespace

StoreLookAhead::StoreLookAhead(Walk walk, std::size_t depth)
    : depth_(depth), thread_([this, walk = std::move(walk)] { run(walk); }) {}

StoreLookAhead::~StoreLookAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void StoreLookAhead::run(const Walk& walk) {
    std::exception_ptr failure;
    try {
        walk(*this);
    } catch (const Stopped&) {
    } catch (...) {
        // Reported by the splitting in its turn: a thread never ends the run itself.
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        failure_ = failure;
        ended_ = true;
    }
    changed_.notify_all();
}

void StoreLookAhead::waitForRoom() {
    std::unique_lock lock(mutex_);
    walkWait(lock, [&] { return stopping_ || mailboxesAhead_ < depth_; });
    if (stopping_) throw Stopped();
}

void StoreLookAhead::handOn(StoreStep step) {
    const bool mailbox = step.mailbox.has_value();
    {
        std::unique_lock lock(mutex_);
        walkWait(lock, [&] {
            return stopping_ ||
                   (mailbox ? mailboxesAhead_ < depth_ : steps_.size() < mostWarningsAhead);
        });
        if (stopping_) throw Stopped();
        steps_.push_back(std::move(step));
        if (mailbox) {
            ++mailboxesAhead_;
            ++handedOn_;
        }
        // A mailbox that waited for the splitting is wanted at once.
        const bool wanted = mailbox && std::exchange(waitedForSplitting_, false);
        if (!splittingWaits_ || (steps_.size() < stepsForWaking && !wanted)) return;
    }
    changed_.notify_all();
}

void StoreLookAhead::waitForSplitting() {
    std::unique_lock lock(mutex_);
    walkWait(lock, [&] { return stopping_ || finished_ == handedOn_; });
    if (stopping_) throw Stopped();
    waitedForSplitting_ = true;
}

bool StoreLookAhead::next(StoreStep& step) {
    {
        std::unique_lock lock(mutex_);
        splittingWait(lock, [&] { return !steps_.empty() || ended_; });
        if (steps_.empty()) {
            if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
            return false;
        }
        step = std::move(steps_.front());
        steps_.pop_front();
        if (step.mailbox) --mailboxesAhead_;
        if (!walkWaits_) return true;
    }
    changed_.notify_all();
    return true;
}

bool StoreLookAhead::ready() {
    std::lock_guard lock(mutex_);
    return !steps_.empty() || ended_;
}

void StoreLookAhead::finished() {
    {
        std::lock_guard lock(mutex_);
        ++finished_;
        if (!walkWaits_) return;
    }
    changed_.notify_all();
}

// A side is woken only when it waits: with tiny mailboxes a wake-up per step costs more than
// the step.
template <typename Ready>
void StoreLookAhead::splittingWait(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        splittingWaits_ = true;
        changed_.wait(lock);
        splittingWaits_ = false;
    }
}

// The splitting, left waiting for more steps, takes what there is while the walk waits.
template <typename Ready>
void StoreLookAhead::walkWait(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        if (splittingWaits_ && !steps_.empty()) changed_.notify_all();
        walkWaits_ = true;
        changed_.wait(lock);
        walkWaits_ = false;
    }
}
