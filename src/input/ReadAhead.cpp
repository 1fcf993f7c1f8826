#include "input/ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace {
// Large enough that handing over costs little, few enough that memory stays small.
constexpr std::size_t blockSize = 1024 * 1024;
constexpr std::size_t blockCount = 4;
}  // namespace

ReadAhead::ReadAhead(std::unique_ptr<Source> below) : below_(std::move(below)), blocks_(blockCount) {
    for (Block& block : blocks_) block.bytes.reset(new char[blockSize]);
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Fills the free blocks in turn until the end, an error, or the reader is gone.
void ReadAhead::run() {
    for (std::size_t next = 0;; next = (next + 1) % blockCount) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return stopping_ || filled_ < blockCount; });
            if (stopping_) return;
        }
        Block& block = blocks_[next];
        block.count = below_->read(block.bytes.get(), blockSize);
        if (block.count < 0) error_ = below_->errorText();
        if (block.count == 0) warning_ = below_->warning();
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++filled_;
        }
        changed_.notify_all();
        if (block.count <= 0) return;
    }
}

std::int64_t ReadAhead::read(char* buffer, std::size_t size) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return filled_ > 0; });
    Block& block = blocks_[first_];
    // The end and the error stay in their block, for every later read too.
    if (block.count <= 0) return block.count;
    guard.unlock();
    const std::size_t count = std::min(size, static_cast<std::size_t>(block.count) - taken_);
    std::memcpy(buffer, block.bytes.get() + taken_, count);
    taken_ += count;
    if (taken_ == static_cast<std::size_t>(block.count)) {
        taken_ = 0;
        guard.lock();
        first_ = (first_ + 1) % blockCount;
        --filled_;
        guard.unlock();
        changed_.notify_all();
    }
    return static_cast<std::int64_t>(count);
}
