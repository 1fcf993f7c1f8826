#pragma once

#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "input/Source.h"

/// The mailbox inside a gzip stream of one member or several, inflated by ISA-L.
class IsalGzip : public Source {
public:
    /// Reads the stream from compressed, which becomes this object's.
    explicit IsalGzip(std::unique_ptr<Source> compressed);

    std::int64_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return error_; }
    std::string warning() const override { return warning_; }

private:
    bool fill();
    bool startNextMember();
    std::int64_t fail(std::string reason);

    std::unique_ptr<Source> compressed_;
    std::unique_ptr<std::uint8_t[]> block_;
    // Heap-held: the state is large (about 200 KiB).
    std::unique_ptr<inflate_state> state_;
    bool compressedEnded_ = false;
    bool ended_ = false;
    std::string error_;
    std::string warning_;
};
