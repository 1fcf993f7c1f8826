#include "input/BzipDecoder.h"

#include <algorithm>

namespace {

// The bzip2 tool's own words for the library's failures.
std::string reasonOf(int status) {
    switch (status) {
        case BZ_MEM_ERROR:
            return "Cannot allocate memory";
        case BZ_DATA_ERROR:
            return "Data integrity error when decompressing";
        case BZ_DATA_ERROR_MAGIC:
            return "Compressed file doesn't begin with the bzip2 magic";
        default:
            return "Internal error (bzip2 status " + std::to_string(status) + ")";
    }
}

}  // namespace

BzipDecoder::BzipDecoder(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed), Compression::bzip2), started_(BZ2_bzDecompressInit(&stream_, 0, 0)) {}

BzipDecoder::~BzipDecoder() {
    if (started_ == BZ_OK) BZ2_bzDecompressEnd(&stream_);
}

std::string BzipDecoder::library() {
    // The version reads "1.0.8, 13-Jul-2019": its date is left out.
    const std::string version = BZ2_bzlibVersion();
    return "libbzip2 " + version.substr(0, version.find(','));
}

// The library takes one stream: the next one needs it set up anew.
void BzipDecoder::restart() {
    if (started_ == BZ_OK) BZ2_bzDecompressEnd(&stream_);
    stream_ = {};
    started_ = BZ2_bzDecompressInit(&stream_, 0, 0);
}

MemberDecoder::Step BzipDecoder::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                        std::uint8_t*& output, std::size_t& outputSize,
                                        std::string& reason) {
    if (started_ != BZ_OK) {
        reason = reasonOf(started_);
        return Step::failed;
    }
    // The sizes are 32 bits wide; what is left over waits for the next call.
    constexpr std::size_t most = 1u << 30;
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input));
    stream_.avail_in = static_cast<unsigned>(std::min(inputSize, most));
    stream_.next_out = reinterpret_cast<char*>(output);
    stream_.avail_out = static_cast<unsigned>(std::min(outputSize, most));
    const int status = BZ2_bzDecompress(&stream_);
    const auto* const taken = reinterpret_cast<const std::uint8_t*>(stream_.next_in);
    inputSize -= static_cast<std::size_t>(taken - input);
    input = taken;
    auto* const given = reinterpret_cast<std::uint8_t*>(stream_.next_out);
    outputSize -= static_cast<std::size_t>(given - output);
    output = given;
    if (status == BZ_STREAM_END) return Step::memberEnded;
    if (status == BZ_OK) return Step::going;
    reason = reasonOf(status);
    return Step::failed;
}
