#include "driver/LineReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Lines are short, so the last line end is found faster from the end. The byte is a constant
// of each loop: so the compiler makes the loop fast on a block without any line end.
template <char lineEnd>
const char* lastOf(const char* begin, std::size_t size) {
    for (const char* at = begin + size; at != begin;) {
        if (*--at == lineEnd) return at;
    }
    return nullptr;
}

const char* lastLineEnd(const char* begin, std::size_t size, char lineEnd) {
    return lineEnd == '\n' ? lastOf<'\n'>(begin, size) : lastOf<'\r'>(begin, size);
}

}  // namespace

LineReader::LineReader(Source& input, std::size_t blockSize)
    : input_(&input), blockSize_(blockSize), block_(new char[blockSize]) {}

void LineReader::restart(Source& input) {
    input_ = &input;
    begin_ = end_ = 0;
    ended_ = failed_ = false;
    sniffed_ = false;
    startSize_ = startTaken_ = 0;
    startEnded_ = startFailed_ = false;
    lineEnd_ = '\n';
}

bool LineReader::next(std::string_view& chunk) {
    if (!sniffed_) sniff();
    for (;;) {
        const char* begin = block_.get() + begin_;
        const std::size_t available = end_ - begin_;
        if (const char* lineEnd = lastLineEnd(begin, available, lineEnd_)) {
            const std::size_t size = static_cast<std::size_t>(lineEnd - begin) + 1;
            chunk = {begin, size};
            begin_ += size;
            return true;
        }
        if (available > 0 && (available == blockSize_ || ended_)) {
            // A piece of a line keeps a last carriage return for the next one, so that a
            // carriage return is always seen together with the line feed that may follow it.
            const std::size_t size =
                !ended_ && begin[available - 1] == '\r' ? available - 1 : available;
            chunk = {begin, size};
            begin_ += size;
            return true;
        }
        if (ended_ || failed_) return false;
        std::memmove(block_.get(), begin, available);
        begin_ = 0;
        end_ = available;
        const std::int64_t count = read(block_.get() + end_, blockSize_ - end_);
        if (count < 0) {
            failed_ = true;
            return false;
        }
        if (count == 0) ended_ = true;
        end_ += static_cast<std::size_t>(count);
    }
}

// A pipe hands on what it has, so the start is read until a line feed decides it, it is
// whole, or the input ends; a mailbox that arrives message by message is not kept waiting.
void LineReader::sniff() {
    sniffed_ = true;
    // Not zero-filled first: a small mailbox touches only the pages that its bytes fill.
    if (!start_) start_.reset(new char[sniffedSize + 1]);
    std::size_t wanted = sniffedSize;
    bool lineFeed = false;
    while (startSize_ < wanted && !lineFeed) {
        char* at = start_.get() + startSize_;
        const std::int64_t count = input_->read(at, wanted - startSize_);
        if (count <= 0) {
            (count == 0 ? startEnded_ : startFailed_) = true;
            break;
        }
        lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(count)) != nullptr;
        startSize_ += static_cast<std::size_t>(count);
        // A carriage return that ends the window may be the first half of a CR LF.
        if (startSize_ == sniffedSize && start_[sniffedSize - 1] == '\r') wanted = sniffedSize + 1;
    }
    if (!lineFeed && std::memchr(start_.get(), '\r', startSize_) != nullptr) lineEnd_ = '\r';
}

std::int64_t LineReader::read(char* buffer, std::size_t size) {
    if (startTaken_ < startSize_) {
        const std::size_t count = std::min(size, startSize_ - startTaken_);
        std::memcpy(buffer, start_.get() + startTaken_, count);
        startTaken_ += count;
        return static_cast<std::int64_t>(count);
    }
    if (startFailed_) return -1;
    if (startEnded_) return 0;
    return input_->read(buffer, size);
}
