#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Source.h"

/// A source whose first bytes can be looked at before they are read, so that its content
/// decides how it is read.
class HeldStart : public Source {
public:
    /// Reads from below, which becomes this object's.
    explicit HeldStart(std::unique_ptr<Source> below);

    /// The first bytes: at least size of them unless the input ends or fails sooner, and as
    /// many more as the reads brought. They are read again by read().
    std::string_view peek(std::size_t size);

    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return below_->errorText(); }
    std::string warning() const override { return below_->warning(); }

private:
    std::unique_ptr<Source> below_;
    std::unique_ptr<char[]> start_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t taken_ = 0;
    // Whether peeking already met the end of input or a read error, which read() reports
    // once the start is taken.
    bool ended_ = false;
    bool failed_ = false;
};
