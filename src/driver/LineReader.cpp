#include "driver/LineReader.h"

#include <cstring>

namespace {

// Lines are short, so the last line feed is found faster from the end.
const char* lastLineFeed(const char* begin, std::size_t size) {
    for (const char* at = begin + size; at != begin;) {
        if (*--at == '\n') return at;
    }
    return nullptr;
}

}  // namespace

LineReader::LineReader(InputFile& input, std::size_t blockSize)
    : input_(input), blockSize_(blockSize), block_(new char[blockSize]) {}

bool LineReader::next(std::string_view& chunk) {
    for (;;) {
        const char* begin = block_.get() + begin_;
        const std::size_t available = end_ - begin_;
        if (const char* lineFeed = lastLineFeed(begin, available)) {
            const std::size_t size = static_cast<std::size_t>(lineFeed - begin) + 1;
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
        const std::int64_t count = input_.read(block_.get() + end_, blockSize_ - end_);
        if (count < 0) {
            failed_ = true;
            return false;
        }
        if (count == 0) ended_ = true;
        end_ += static_cast<std::size_t>(count);
    }
}
