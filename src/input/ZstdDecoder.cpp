/*
 * Decompresses zstd frames with one library stream, whose positions in the caller's buffers
 * decode() hands back as moved pointers and smaller sizes.
 */
#include "input/ZstdDecoder.h"

#include <zstd_errors.h>

ZstdDecoder::ZstdDecoder(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed), Compression::zstd), stream_(ZSTD_createDStream()) {
    // Once is enough: after a whole frame, the next ZSTD_decompressStream call begins a new one.
    ZSTD_initDStream(stream_.get());
}

MemberDecoder::Step ZstdDecoder::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                        std::uint8_t*& output, std::size_t& outputSize,
                                        std::string& reason) {
    ZSTD_inBuffer in = {input, inputSize, 0};
    ZSTD_outBuffer out = {output, outputSize, 0};
    // A result above 0 that is no error is just a hint of the input wanted next.
    const std::size_t result = ZSTD_decompressStream(stream_.get(), &out, &in);
    input += in.pos;
    inputSize -= in.pos;
    output += out.pos;
    outputSize -= out.pos;
    if (ZSTD_isError(result)) {
        reason = ZSTD_getErrorName(result);
        if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge)
            reason += "; decompress it outside: zstd -dc --long=31 FILE | mailcleave -f -";
        return Step::failed;
    }
    // The frame is whole, and nothing of it is held back for lack of room.
    return result == 0 ? Step::memberEnded : Step::going;
}
