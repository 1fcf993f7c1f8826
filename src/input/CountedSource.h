#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ProgressCounters.h"
#include "core/Source.h"

/// Counts the bytes read through it as read for the progress line. It sits right above the
/// file or standard input, so a compressed mailbox counts its compressed bytes, whose whole
/// size is the file's.
class CountedSource : public Source {
public:
    /// Counts in progress, which must outlive this object, what is read from below, which
    /// becomes this object's; may be read on any thread.
    CountedSource(std::unique_ptr<Source> below, ProgressCounters& progress)
        : below_(std::move(below)), progress_(progress) {}

    std::int64_t read(char* buffer, std::size_t size) override {
        const std::int64_t count = below_->read(buffer, size);
        if (count > 0) progress_.addBytesRead(static_cast<std::uint64_t>(count));
        return count;
    }
    std::string errorText() const override { return below_->errorText(); }

private:
    std::unique_ptr<Source> below_;
    ProgressCounters& progress_;
};
