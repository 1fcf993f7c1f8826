#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

/// The order in which the items of a sequence are committed: numbered from 0 as they come in,
/// each is committed only once it is ready and every item before it is committed, and by one
/// thread at a time, whichever thread readied it. It holds no lock: its owner guards every call
/// with one, and lets it go while an item is committed.
class CommitOrder {
public:
    /// An order for at most capacity items on their way at once.
    explicit CommitOrder(std::size_t capacity)
        : capacity_(capacity), ready_(std::make_unique<bool[]>(capacity)) {}

    /// How many items came in and are not committed yet.
    std::size_t onTheirWay() const { return static_cast<std::size_t>(added_ - committed_); }
    /// How many items came in, and how many were committed, since the start.
    std::uint64_t added() const { return added_; }
    std::uint64_t committed() const { return committed_; }
    /// Numbers a new item, not ready yet; the caller has made sure that fewer than capacity
    /// are on their way.
    std::uint64_t add();
    /// Item number is ready to be committed.
    void ready(std::uint64_t number) { ready_[number % capacity_] = true; }
    /// The next item to commit, when it is ready and no thread commits: the caller is then the
    /// committing thread until it calls endCommit().
    std::optional<std::uint64_t> claim();
    /// The committing thread is done with the item it claimed: committed, or not when done is
    /// false (its failure ends the sequence).
    void endCommit(bool done);

private:
    const std::size_t capacity_;
    std::unique_ptr<bool[]> ready_;
    std::uint64_t added_ = 0;
    std::uint64_t committed_ = 0;
    bool committing_ = false;
};
