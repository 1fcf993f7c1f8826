/*
 * Copies out bytes it does not own, which must outlive it, in short reads until one gives 0.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Source.h"

/// The fuzzer's bytes as a source, handed on at most pieceSize bytes a read.
class BytesSource : public Source {
public:
    // A piece size of 0 becomes 1, or the first read would already look like the end.
    BytesSource(std::string_view bytes, std::size_t pieceSize)
        : bytes_(bytes), pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}
    std::int64_t read(char* buffer, std::size_t size) override {
        // Ten bytes in pieces of 4 come as 4, 4, 2, then 0.
        const std::size_t count = std::min({size, pieceSize_, bytes_.size() - taken_});
        bytes_.copy(buffer, count, taken_);
        taken_ += count;
        return static_cast<std::int64_t>(count);
    }
    std::string errorText() const override { return "no error"; }

private:
    std::string_view bytes_;
    std::size_t pieceSize_;
    std::size_t taken_ = 0;
};
