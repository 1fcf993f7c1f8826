#pragma once

#include <lzma.h>

#include <cstdint>
#include <memory>
#include <string>

#include "input/MemberDecoder.h"

/// The mailbox inside an xz stream, or several in a row, decoded by liblzma with no more
/// memory than xzMemoryLimit.
/// The most memory a stream may ask for: a dictionary of 128 MiB, as zstd's default window
/// limit, and room for the decoder's own state.
constexpr std::uint64_t xzMemoryLimit = 129ull << 20;
/// The most threads that decode blocks of one stream side by side.
constexpr unsigned maximumXzThreads = 16;

class XzDecoder : public MemberDecoder {
public:
    /// Reads the stream from compressed, which becomes this object's.
    explicit XzDecoder(std::unique_ptr<Source> compressed);
    ~XzDecoder() override;
    /// The library's name and version, for --version.
    static std::string library() { return std::string("liblzma ") + lzma_version_string(); }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

private:
    Step decode(const std::uint8_t*& input, std::size_t& inputSize, std::uint8_t*& output,
                std::size_t& outputSize, std::string& reason) override;
    void restart() override;

    // The stream header and the first block header at most, which tell what the stream needs.
    static constexpr std::size_t startKept = 12 + 1024;

    lzma_stream stream_ = LZMA_STREAM_INIT;
    // The first bytes of the stream, as far as startKept.
    std::string start_;
    // Whether the decoder could be set up (it fails only when memory runs out).
    lzma_ret started_ = LZMA_OK;
};
