#include "input/XzDecoder.h"

#include <cstdint>

namespace {

// The xz tool's own words for liblzma's failures.
std::string reasonOf(lzma_ret status) {
    switch (status) {
        case LZMA_MEM_ERROR:
            return "Cannot allocate memory";
        case LZMA_FORMAT_ERROR:
            return "File format not recognized";
        case LZMA_OPTIONS_ERROR:
            return "Unsupported options";
        case LZMA_DATA_ERROR:
            return "Compressed data is corrupt";
        case LZMA_BUF_ERROR:
            return "Unexpected end of input";
        default:
            return "Internal error (bug)";
    }
}

}  // namespace

XzDecoder::XzDecoder(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed), Compression::xz) {
    restart();
}

XzDecoder::~XzDecoder() { lzma_end(&stream_); }

// One stream at a time: a stream's own header says what it needs, and the limit refuses a
// dictionary that only a machine of its writer's choosing may have room for.
void XzDecoder::restart() { started_ = lzma_stream_decoder(&stream_, xzMemoryLimit, 0); }

MemberDecoder::Step XzDecoder::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                      std::uint8_t*& output, std::size_t& outputSize,
                                      std::string& reason) {
    if (started_ != LZMA_OK) {
        reason = reasonOf(started_);
        return Step::failed;
    }
    stream_.next_in = input;
    stream_.avail_in = inputSize;
    stream_.next_out = output;
    stream_.avail_out = outputSize;
    const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
    input = stream_.next_in;
    inputSize = stream_.avail_in;
    output = stream_.next_out;
    outputSize = stream_.avail_out;
    if (status == LZMA_STREAM_END) return Step::memberEnded;
    if (status == LZMA_OK || status == LZMA_BUF_ERROR) return Step::going;
    if (status == LZMA_MEMLIMIT_ERROR) {
        const std::uint64_t mib = 1 << 20;
        reason = "the stream needs " + std::to_string((lzma_memusage(&stream_) + mib - 1) / mib) +
                 " MiB of memory to decompress, more than the " +
                 std::to_string(xzMemoryLimit / mib - 1) +
                 " MiB allowed; decompress it outside: xz -dc FILE | mailcleave -f -";
        return Step::failed;
    }
    reason = reasonOf(status);
    return Step::failed;
}
