#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "input/MemberDecoder.h"

/// The mailbox inside a gzip stream of one member or several, inflated by zlib, which checks
/// every member's CRC32 and length.
class ZlibGzip : public MemberDecoder {
public:
    /// Reads the stream from compressed, which becomes this object's.
    explicit ZlibGzip(std::unique_ptr<Source> compressed);
    ~ZlibGzip() override;
    ZlibGzip(const ZlibGzip&) = delete;
    ZlibGzip& operator=(const ZlibGzip&) = delete;

private:
    Step decode(const std::uint8_t*& input, std::size_t& inputSize, std::uint8_t*& output,
                std::size_t& outputSize, std::string& reason) override;
    void restart() override;

    z_stream stream_ = {};
    // Whether the inflater could be set up (it fails only when memory runs out).
    int started_ = Z_OK;
};
