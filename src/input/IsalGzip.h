#pragma once

#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <memory>

#include "input/MemberDecoder.h"

/// The mailbox inside a gzip stream of one member or several, inflated by ISA-L.
class IsalGzip : public MemberDecoder {
public:
    /// Reads the stream from compressed, which becomes this object's.
    explicit IsalGzip(std::unique_ptr<Source> compressed);

private:
    Step decode(const std::uint8_t*& input, std::size_t& inputSize, std::uint8_t*& output,
                std::size_t& outputSize, std::string& reason) override;
    void restart() override;

    // Heap-held: the state is large (about 200 KiB).
    std::unique_ptr<inflate_state> state_;
};
