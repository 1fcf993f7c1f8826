#include "driver/LineReader.h"

#include <cstring>

namespace {
constexpr std::size_t blockSize = 1024 * 1024;
}

LineReader::LineReader(std::istream& input) : input_(input), block_(new char[blockSize]) {}

bool LineReader::nextLine(std::string_view& line) {
    if (carriedReturned_) {
        carried_.clear();
        carriedReturned_ = false;
    }
    for (;;) {
        const char* start = block_.get() + position_;
        const std::size_t available = filled_ - position_;
        const char* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
        if (lineFeed != nullptr) {
            const std::size_t length = static_cast<std::size_t>(lineFeed - start);
            position_ += length + 1;
            if (carried_.empty()) {
                line = {start, length};
            } else {
                carried_.append(start, length);
                line = carried_;
                carriedReturned_ = true;
            }
            return true;
        }
        carried_.append(start, available);
        position_ = filled_;
        if (!refill()) {
            if (failed_ || carried_.empty()) return false;
            line = carried_;
            carriedReturned_ = true;
            return true;
        }
    }
}

bool LineReader::refill() {
    position_ = filled_ = 0;
    if (input_.eof()) return false;
    input_.read(block_.get(), blockSize);
    filled_ = static_cast<std::size_t>(input_.gcount());
    if (input_.bad()) {
        failed_ = true;
        return false;
    }
    return filled_ > 0;
}
