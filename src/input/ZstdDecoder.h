#pragma once

#include <zstd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "input/MemberDecoder.h"

/// The mailbox inside a zstd stream of one frame or several, decoded by libzstd.
class ZstdDecoder : public MemberDecoder {
public:
    /// Reads the stream from compressed, which becomes this object's.
    explicit ZstdDecoder(std::unique_ptr<Source> compressed);
    /// The library's name and version, for --version.
    static std::string library() { return std::string("libzstd ") + ZSTD_versionString(); }

private:
    struct Free {
        void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
    };

    Step decode(const std::uint8_t*& input, std::size_t& inputSize, std::uint8_t*& output,
                std::size_t& outputSize, std::string& reason) override;
    void restart() override {}

    std::unique_ptr<ZSTD_DStream, Free> stream_;
};
