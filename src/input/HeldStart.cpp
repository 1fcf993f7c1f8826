/*
 * Keeps the front of a stream in start_, so that a caller can peek() at it before reading. read()
 * hands out those held bytes first and then goes straight to below_, reporting an end or error met
 * while peeking once they are gone.
 */
#include "input/HeldStart.h"

#include <algorithm>
#include <cstring>

namespace {
// A pipe hands on what it has: one read of this size takes whatever has arrived.
constexpr std::size_t peekReadSize = 64 * 1024;
}  // namespace

HeldStart::HeldStart(std::unique_ptr<Source> below) : below_(std::move(below)) {}

std::string_view HeldStart::peek(std::size_t size) {
    while (start_.size() < size && !ended_ && !failed_) {
        const std::size_t got = start_.size();
        // Makes room for 64 KiB or more; the resize after the read cuts start_ back to what came.
        // Views from an earlier peek() are invalid from here on.
        start_.resize(got + std::max(size - got, peekReadSize));
        const std::int64_t count = below_->read(start_.data() + got, start_.size() - got);
        start_.resize(got + static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        if (count <= 0) (count == 0 ? ended_ : failed_) = true;
    }
    return start_;
}

std::int64_t HeldStart::read(char* buffer, std::size_t size) {
    if (taken_ < start_.size()) {
        const std::size_t count = std::min(size, start_.size() - taken_);
        std::memcpy(buffer, start_.data() + taken_, count);
        taken_ += count;
        if (taken_ == start_.size()) {
            start_ = std::string();
            taken_ = 0;
        }
        return static_cast<std::int64_t>(count);
    }
    if (failed_) return -1;
    if (ended_) return 0;
    return below_->read(buffer, size);
}
