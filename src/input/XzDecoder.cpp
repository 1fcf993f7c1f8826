#include "input/XzDecoder.h"

#include <algorithm>
#include <cstdint>

#include "platform/Process.h"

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

// The memory that the stream beginning with start needs, as the decoder on one thread tells it
// (the threaded one tells only what it holds); 0 when start does not show it.
std::uint64_t memoryNeeded(const std::string& start) {
    lzma_stream probe = LZMA_STREAM_INIT;
    std::uint64_t needed = 0;
    if (lzma_stream_decoder(&probe, xzMemoryLimit, 0) == LZMA_OK) {
        std::uint8_t sink[256];
        probe.next_in = reinterpret_cast<const std::uint8_t*>(start.data());
        probe.avail_in = start.size();
        lzma_ret status = LZMA_OK;
        while (status == LZMA_OK && probe.avail_in > 0) {
            probe.next_out = sink;
            probe.avail_out = sizeof sink;
            status = lzma_code(&probe, LZMA_RUN);
        }
        if (status == LZMA_MEMLIMIT_ERROR) needed = lzma_memusage(&probe);
    }
    lzma_end(&probe);
    return needed;
}

}  // namespace

XzDecoder::XzDecoder(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed), Compression::xz) {
    restart();
}

XzDecoder::~XzDecoder() { lzma_end(&stream_); }

// One stream at a time: a stream's own header says what it needs, and the limit refuses a
// dictionary that only a machine of its writer's choosing may have room for. Blocks whose
// sizes their headers hold (xz -T writes them) are decoded side by side, as many as the limit
// has room for; any other stream is decoded on this thread alone.
void XzDecoder::restart() {
    lzma_mt options = {};
    options.threads = std::clamp(Process::usableProcessors(), 1u, maximumXzThreads);
    options.memlimit_threading = xzMemoryLimit;
    options.memlimit_stop = xzMemoryLimit;
    started_ = lzma_stream_decoder_mt(&stream_, &options);
    start_.clear();
}

MemberDecoder::Step XzDecoder::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                      std::uint8_t*& output, std::size_t& outputSize,
                                      std::string& reason) {
    if (started_ != LZMA_OK) {
        reason = reasonOf(started_);
        return Step::failed;
    }
    // The next block's bytes go to a worker while this one's output is taken: without input,
    // more is read first, unless there is no more.
    if (inputSize == 0 && !inputEnded()) return Step::going;
    if (start_.size() < startKept)
        start_.append(reinterpret_cast<const char*>(input),
                      std::min(inputSize, startKept - start_.size()));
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
        const std::uint64_t needed = memoryNeeded(start_);
        reason = "the stream needs " +
                 (needed ? std::to_string((needed + mib - 1) / mib) + " MiB of memory"
                         : std::string("more memory")) +
                 " to decompress, more than the " +
                 std::to_string(xzMemoryLimit / mib - 1) +
                 " MiB allowed; decompress it outside: xz -dc FILE | mailcleave -f -";
        return Step::failed;
    }
    reason = reasonOf(status);
    return Step::failed;
}
