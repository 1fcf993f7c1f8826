#pragma once

#include <bzlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "input/MemberDecoder.h"

/// The mailbox inside a bzip2 stream, or several in a row, decoded by libbzip2.
class BzipDecoder : public MemberDecoder {
public:
    /// Reads the stream from compressed, which becomes this object's.
    explicit BzipDecoder(std::unique_ptr<Source> compressed);
    ~BzipDecoder() override;
    /// The library's name and version, for --version.
    static std::string library();
    BzipDecoder(const BzipDecoder&) = delete;
    BzipDecoder& operator=(const BzipDecoder&) = delete;

private:
    Step decode(const std::uint8_t*& input, std::size_t& inputSize, std::uint8_t*& output,
                std::size_t& outputSize, std::string& reason) override;
    void restart() override;

    bz_stream stream_ = {};
    // Whether the decoder is set up (it fails only when memory runs out).
    int started_ = BZ_OK;
};
