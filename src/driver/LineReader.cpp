#include "driver/LineReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t blockSize = 1024 * 1024;
}

LineReader::LineReader(int descriptor) : descriptor_(descriptor), block_(new char[blockSize]) {}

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
    if (ended_) return false;
    ssize_t count;
    do {
        count = ::read(descriptor_, block_.get(), blockSize);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        ended_ = true;
        failed_ = count < 0;
        return false;
    }
    filled_ = static_cast<std::size_t>(count);
    return true;
}
