/*
 * Tracks readiness in a ring of flags: with capacity 4, item 5 reuses slot 1.
 */
#include "driver/CommitOrder.h"

std::uint64_t CommitOrder::add() {
    ready_[added_ % capacity_] = false;
    return added_++;
}

std::optional<std::uint64_t> CommitOrder::claim() {
    if (committing_ || committed_ == added_ || !ready_[committed_ % capacity_]) return std::nullopt;
    committing_ = true;
    return committed_;
}

void CommitOrder::endCommit(bool done) {
    committing_ = false;
    // Without the increment, claim() would offer the same item again.
    if (done) ++committed_;
}
