#include "input/ZstdDecoder.h"

#include <cstring>

ZstdDecoder::ZstdDecoder(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed)), stream_(ZSTD_createDStream()) {
    ZSTD_initDStream(stream_.get());
}

MemberDecoder::Step ZstdDecoder::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                        std::uint8_t*& output, std::size_t& outputSize,
                                        std::string& reason) {
    ZSTD_inBuffer in = {input, inputSize, 0};
    ZSTD_outBuffer out = {output, outputSize, 0};
    const std::size_t result = ZSTD_decompressStream(stream_.get(), &out, &in);
    input += in.pos;
    inputSize -= in.pos;
    output += out.pos;
    outputSize -= out.pos;
    if (ZSTD_isError(result)) {
        reason = ZSTD_getErrorName(result);
        return Step::failed;
    }
    // The frame is whole, and nothing of it is held back for lack of room.
    return result == 0 ? Step::memberEnded : Step::going;
}

// A frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F), both little-endian.
bool ZstdDecoder::startsMember(std::string_view start) const {
    if (start.substr(0, 4) == std::string_view("\x28\xb5\x2f\xfd", 4)) return true;
    return (static_cast<unsigned char>(start[0]) & 0xf0) == 0x50 && start.substr(1, 3) == "\x2a\x4d\x18";
}
