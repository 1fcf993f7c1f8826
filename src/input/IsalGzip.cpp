#include "input/IsalGzip.h"

#include <cstring>

#include "input/FastGzip.h"

namespace {

constexpr std::size_t compressedBlockSize = 256 * 1024;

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

std::unique_ptr<Source> fastGzip(std::unique_ptr<Source>& compressed) {
    return std::make_unique<IsalGzip>(std::move(compressed));
}

std::string fastGzipLibrary() { return "ISA-L"; }

IsalGzip::IsalGzip(std::unique_ptr<Source> compressed)
    : compressed_(std::move(compressed)),
      block_(new std::uint8_t[compressedBlockSize]),
      state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
    state_->next_in = block_.get();
    state_->avail_in = 0;
}

std::int64_t IsalGzip::fail(std::string reason) {
    error_ = std::move(reason);
    return -1;
}

// Moves the bytes not yet taken to the front of the block and reads more after them.
bool IsalGzip::fill() {
    std::memmove(block_.get(), state_->next_in, state_->avail_in);
    state_->next_in = block_.get();
    const std::int64_t count = compressed_->read(reinterpret_cast<char*>(block_.get()) + state_->avail_in,
                                                 compressedBlockSize - state_->avail_in);
    if (count < 0) {
        error_ = compressed_->errorText();
        return false;
    }
    if (count == 0) compressedEnded_ = true;
    state_->avail_in += static_cast<std::uint32_t>(count);
    return true;
}

// After a member, another one may follow (as cat and pigz make them); anything else ends the
// stream with a warning.
bool IsalGzip::startNextMember() {
    // The inflater holds up to eight bytes of input in its bit buffer: they are not the
    // member's.
    const std::uint32_t held = static_cast<std::uint32_t>(state_->read_in_length / 8);
    state_->next_in -= held;
    state_->avail_in += held;
    while (state_->avail_in < 2 && !compressedEnded_) {
        if (!fill()) return false;
    }
    if (state_->avail_in == 0) {
        ended_ = true;
        return true;
    }
    if (state_->avail_in < 2 || state_->next_in[0] != 0x1f || state_->next_in[1] != 0x8b) {
        warning_ = "trailing garbage ignored";
        ended_ = true;
        return true;
    }
    std::uint8_t* const next = state_->next_in;
    const std::uint32_t available = state_->avail_in;
    isal_inflate_reset(state_.get());
    state_->crc_flag = ISAL_GZIP;
    state_->next_in = next;
    state_->avail_in = available;
    return true;
}

std::int64_t IsalGzip::read(char* buffer, std::size_t size) {
    if (!error_.empty()) return -1;
    state_->next_out = reinterpret_cast<std::uint8_t*>(buffer);
    state_->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
    while (!ended_ && state_->next_out == reinterpret_cast<std::uint8_t*>(buffer)) {
        if (state_->block_state == ISAL_BLOCK_FINISH) {
            if (!startNextMember()) return -1;
            continue;
        }
        if (state_->avail_in == 0) {
            if (compressedEnded_) return fail("unexpected end of file");
            if (!fill()) return -1;
            continue;
        }
        const int status = isal_inflate(state_.get());
        if (status < 0) return fail(reasonOf(status));
    }
    return reinterpret_cast<char*>(state_->next_out) - buffer;
}
