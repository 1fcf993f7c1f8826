/*
 * Inflates gzip members with ISA-L for MemberDecoder. One inflate_state serves the whole object:
 * restart() prepares it for a member, and each decode() points it at the caller's buffers, runs
 * one round and moves the caller's positions by what was used. A member may take many calls, as
 * the state carries over between them.
 */
#include "input/IsalGzip.h"

#include <algorithm>

namespace {

// ISA-L's own descriptions of its failures.
std::string reasonOf(int status) {
    switch (status) {
        case ISAL_INVALID_BLOCK:
            return "Invalid deflate block found";
        case ISAL_INVALID_SYMBOL:
            return "Invalid deflate symbol found";
        case ISAL_INVALID_LOOKBACK:
            return "Invalid lookback distance found";
        case ISAL_INVALID_WRAPPER:
            return "Invalid gzip wrapper found";
        case ISAL_UNSUPPORTED_METHOD:
            return "Gzip wrapper specifies unsupported compress method";
        case ISAL_INCORRECT_CHECKSUM:
            return "Incorrect checksum found";
        default:
            return "Decompression failed (ISA-L status " + std::to_string(status) + ")";
    }
}

}  // namespace

IsalGzip::IsalGzip(std::unique_ptr<Source> compressed)
    : MemberDecoder(std::move(compressed), Compression::gzip), state_(std::make_unique<inflate_state>()) {
    restart();
}

// The initialisation resets crc_flag too, so the flag has to be set after it. ISAL_GZIP makes the
// inflater read the gzip header and check the trailer; without it the input would be taken as raw
// deflate.
void IsalGzip::restart() {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
}

MemberDecoder::Step IsalGzip::decode(const std::uint8_t*& input, std::size_t& inputSize,
                                     std::uint8_t*& output, std::size_t& outputSize,
                                     std::string& reason) {
    // The sizes are 32 bits wide; what is left over waits for the next call.
    constexpr std::size_t most = 1u << 30;
    state_->next_in = const_cast<std::uint8_t*>(input);
    state_->avail_in = static_cast<std::uint32_t>(std::min(inputSize, most));
    state_->next_out = output;
    state_->avail_out = static_cast<std::uint32_t>(std::min(outputSize, most));
    const int status = isal_inflate(state_.get());
    // The positions move before the status is looked at, so that output written ahead of a failure
    // still counts.
    inputSize -= static_cast<std::size_t>(state_->next_in - input);
    input = state_->next_in;
    outputSize -= static_cast<std::size_t>(state_->next_out - output);
    output = state_->next_out;
    if (status < 0) {
        reason = reasonOf(status);
        return Step::failed;
    }
    if (state_->block_state != ISAL_BLOCK_FINISH) return Step::going;
    // The inflater holds up to eight bytes of input in its bit buffer: they are not the
    // member's.
    const std::size_t held = static_cast<std::size_t>(state_->read_in_length / 8);
    // The length is in bits: 16 of them put 2 bytes back, to be read as what follows the member.
    input -= held;
    inputSize += held;
    return Step::memberEnded;
}
