#include "input/HeldStart.h"

#include <algorithm>
#include <cstring>

namespace {
// A pipe hands on what it has: one read of this size takes whatever has arrived.
constexpr std::size_t peekReadSize = 64 * 1024;
}  // namespace

HeldStart::HeldStart(std::unique_ptr<Source> below) : below_(std::move(below)) {}

std::string_view HeldStart::peek(std::size_t size) {
    while (size_ < size && !ended_ && !failed_) {
        const std::size_t room = size_ + std::max(size - size_, peekReadSize);
        if (room > capacity_) {
            // Not zero-filled first: a small mailbox touches only the pages its bytes fill.
            std::unique_ptr<char[]> grown(new char[room]);
            if (size_ > 0) std::memcpy(grown.get(), start_.get(), size_);
            start_ = std::move(grown);
            capacity_ = room;
        }
        const std::int64_t count = below_->read(start_.get() + size_, room - size_);
        size_ += static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
        if (count <= 0) (count == 0 ? ended_ : failed_) = true;
    }
    return {start_.get(), size_};
}

std::int64_t HeldStart::read(char* buffer, std::size_t size) {
    if (taken_ < size_) {
        const std::size_t count = std::min(size, size_ - taken_);
        std::memcpy(buffer, start_.get() + taken_, count);
        taken_ += count;
        if (taken_ == size_) {
            start_.reset();
            size_ = capacity_ = taken_ = 0;
        }
        return static_cast<std::int64_t>(count);
    }
    if (failed_) return -1;
    if (ended_) return 0;
    return below_->read(buffer, size);
}
