#include "input/MemberDecoder.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t compressedBlockSize = 256 * 1024;
constexpr std::string_view separator = "From ";
}  // namespace

MemberDecoder::MemberDecoder(std::unique_ptr<Source> compressed, Compression format)
    : compressed_(std::move(compressed)),
      format_(format),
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

// After a stream: the input ends (after NUL padding, maybe), another stream begins, or text
// or other bytes follow.
bool MemberDecoder::nextMember() {
    memberEnded_ = false;
    std::size_t padding = 0;
    for (;;) {
        while (available_ > 0 && *next_ == 0) {
            ++next_;
            --available_;
            ++padding;
        }
        if (compressedEnded_ || available_ >= std::max(compressionHeaderSize, separator.size()))
            break;
        if (!fill()) return false;
    }
    if (available_ == 0) {
        ended_ = true;
        return true;
    }
    const StreamStart start = streamStartOf(format_, unread(), compressedEnded_);
    if (start == StreamStart::cut) {
        error_ = "unexpected end of file";
        return false;
    }
    if (start == StreamStart::stream && (padding == 0 || paddingBetweenStreams(format_, padding))) {
        restart();
        return true;
    }
    if (padding == 0 && unread().starts_with(separator)) {
        text_ = true;
        lineEndOwed_ = inLine_;
        return true;
    }
    return passOver();
}

// Bytes that begin no stream: a failure when a stream follows them, which would be lost with
// them, else passed over with a warning.
bool MemberDecoder::passOver() {
    for (;;) {
        while (available_ > 0) {
            const StreamStart start = streamStartOf(format_, unread(), compressedEnded_);
            if (start == StreamStart::stream) {
                error_ = "garbage between streams";
                return false;
            }
            if (start == StreamStart::unknown) break;
            ++next_;
            --available_;
        }
        if (compressedEnded_) break;
        if (!fill()) return false;
    }
    warning_ = "trailing garbage ignored";
    ended_ = true;
    return true;
}

// Hands on the text after the last stream as it is, on a line of its own.
void MemberDecoder::copyText(std::uint8_t*& output, std::size_t& room) {
    if (lineEndOwed_) {
        *output++ = '\n';
        --room;
        lineEndOwed_ = false;
    }
    const std::size_t count = std::min(room, available_);
    std::memcpy(output, next_, count);
    output += count;
    room -= count;
    next_ += count;
    available_ -= count;
}

std::int64_t MemberDecoder::read(char* buffer, std::size_t size) {
    if (!error_.empty()) return -1;
    std::uint8_t* const begin = reinterpret_cast<std::uint8_t*>(buffer);
    std::uint8_t* output = begin;
    std::size_t room = size;
    while (!ended_ && output == begin && error_.empty()) {
        if (text_) {
            if (available_ > 0) {
                copyText(output, room);
            } else if (compressedEnded_) {
                ended_ = true;
            } else {
                fill();
            }
            continue;
        }
        if (memberEnded_) {
            nextMember();
            continue;
        }
        const std::size_t before = available_;
        const Step step = decode(next_, available_, output, room, error_);
        if (step == Step::failed) break;
        if (step == Step::memberEnded) memberEnded_ = true;
        if (step == Step::memberEnded || output != begin || available_ != before) continue;
        // The library needs more than there is.
        if (compressedEnded_) {
            error_ = "unexpected end of file";
            break;
        }
        fill();
    }
    if (output != begin) inLine_ = output[-1] != '\n';
    // What was decoded before a failure is handed on first; the next read reports it.
    if (output == begin && !error_.empty()) return -1;
    return output - begin;
}
