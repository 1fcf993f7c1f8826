/*
 * Inflates gzip members piece by piece: decode() lends zlib the caller's buffers, then moves the
 * caller's pointers and sizes past what was used. The outcome of setup and of each reset stays in
 * started_, which decode() checks first.
 */
#include "input/ZlibGzip.h"

#include <algorithm>

// 16 more window bits: a gzip wrapper, and no other.
ZlibGzip::ZlibGzip(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed), Compression::gzip), started_(inflateInit2(&stream_, 16 + MAX_WBITS)) {}

ZlibGzip::~ZlibGzip() {
    if (started_ == Z_OK) inflateEnd(&stream_);
}

void ZlibGzip::restart() {
    // Resetting keeps the allocated state and the gzip setting for the next member.
    if (started_ == Z_OK) started_ = inflateReset(&stream_);
}

MemberDecoder::Step ZlibGzip::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                     std::uint8_t*& output, std::size_t& outputSize,
                                     std::string& reason) {
    if (started_ != Z_OK) {
        reason = started_ == Z_MEM_ERROR ? "Cannot allocate memory" : "zlib could not start";
        return Step::failed;
    }
    // The sizes are 32 bits wide; what is left over waits for the next call.
    constexpr std::size_t most = 1u << 30;
    stream_.next_in = const_cast<Bytef*>(input);
    stream_.avail_in = static_cast<uInt>(std::min(inputSize, most));
    stream_.next_out = output;
    stream_.avail_out = static_cast<uInt>(std::min(outputSize, most));
    const int status = inflate(&stream_, Z_NO_FLUSH);
    // The size shrinks before the pointer moves: with 100 bytes given and 60 used, 40 are left.
    inputSize -= static_cast<std::size_t>(stream_.next_in - input);
    input = stream_.next_in;
    outputSize -= static_cast<std::size_t>(stream_.next_out - output);
    output = stream_.next_out;
    if (status == Z_STREAM_END) return Step::memberEnded;
    // Z_BUF_ERROR only means no progress was possible with this input and room; a later call can
    // go on.
    if (status == Z_OK || status == Z_BUF_ERROR) return Step::going;
    if (status == Z_MEM_ERROR) reason = "Cannot allocate memory";
    else reason = stream_.msg ? stream_.msg : "invalid compressed data";
    return Step::failed;
}
