#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Source.h"

/// Reads another source on a thread of its own, a few blocks ahead of the reader, so that
/// decompressing overlaps with splitting. Its failure travels back through read().
class ReadAhead : public Source {
public:
    /// Reads ahead from below, which becomes this object's.
    explicit ReadAhead(std::unique_ptr<Source> below);
    /// Stops the thread; it must not be blocked in a read that never returns.
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }
    std::string warning() const override { return warning_; }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        // What the read into it gave: a count, 0 at the end, -1 on an error.
        std::int64_t count = 0;
    };

    void run();

    std::unique_ptr<Source> below_;
    std::vector<Block> blocks_;
    std::mutex lock_;
    // Guarded by lock_: the blocks filled and not yet taken, from first_ on, and whether the
    // reader is gone.
    std::condition_variable changed_;
    std::size_t first_ = 0;
    std::size_t filled_ = 0;
    bool stopping_ = false;
    // The reader's place in the first filled block; touched by the reader only.
    std::size_t taken_ = 0;
    // Set by the thread before it hands on the end or the error.
    std::string error_;
    std::string warning_;
    std::thread thread_;
};
