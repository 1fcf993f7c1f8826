#include "input/MemberDecoder.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t compressedBlockSize = 256 * 1024;
}  // namespace

MemberDecoder::MemberDecoder(std::unique_ptr<Source> compressed)
    : compressed_(std::move(compressed)),
      block_(new std::uint8_t[compressedBlockSize]),
      next_(block_.get()) {}

// Moves the bytes not yet taken to the front of the block, with the few taken last before
// them, and reads more after them.
bool MemberDecoder::fill() {
    const std::size_t kept =
        std::min(static_cast<std::size_t>(next_ - block_.get()), givenBackSize);
    std::memmove(block_.get(), next_ - kept, kept + available_);
    next_ = block_.get() + kept;
    std::uint8_t* const end = block_.get() + kept + available_;
    const std::int64_t count = compressed_->read(reinterpret_cast<char*>(end),
                                                 compressedBlockSize - kept - available_);
    if (count < 0) {
        error_ = compressed_->errorText();
        return false;
    }
    if (count == 0) compressedEnded_ = true;
    available_ += static_cast<std::size_t>(count);
    return true;
}

// After a member, the input ends, another member begins, or what follows is no member.
bool MemberDecoder::nextMember() {
    memberEnded_ = false;
    while (available_ < memberStartSize() && !compressedEnded_) {
        if (!fill()) return false;
    }
    if (available_ == 0) {
        ended_ = true;
    } else if (available_ < memberStartSize() ||
               !startsMember({reinterpret_cast<const char*>(next_), available_})) {
        warning_ = "trailing garbage ignored";
        ended_ = true;
    } else {
        restart();
    }
    return true;
}

std::int64_t MemberDecoder::read(char* buffer, std::size_t size) {
    if (!error_.empty()) return -1;
    std::uint8_t* const begin = reinterpret_cast<std::uint8_t*>(buffer);
    std::uint8_t* output = begin;
    std::size_t room = size;
    while (!ended_ && output == begin) {
        if (memberEnded_) {
            if (!nextMember()) return -1;
            continue;
        }
        const std::size_t before = available_;
        const Step step = decode(next_, available_, output, room, error_);
        if (step == Step::failed) return -1;
        if (step == Step::memberEnded) memberEnded_ = true;
        if (step == Step::memberEnded || output != begin || available_ != before) continue;
        // The library needs more than there is.
        if (compressedEnded_) {
            error_ = "unexpected end of file";
            return -1;
        }
        if (!fill()) return -1;
    }
    return output - begin;
}
