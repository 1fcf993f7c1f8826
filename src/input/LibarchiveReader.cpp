/*
 * Joins a Source to libarchive at both ends. The library pulls its input through readInput() into
 * the one block_, and read() takes decoded blocks out, keeping in data_ and left_ what the
 * caller's buffer could not hold. An input error is stored on the handle, so reason() finds it
 * like one of the library's own.
 */
#include "input/LibarchiveReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr std::size_t inputBlockSize = 256 * 1024;
}  // namespace

LibarchiveReader::LibarchiveReader(std::unique_ptr<Source> input)
    : input_(std::move(input)), reader_(archive_read_new()), block_(new char[inputBlockSize]) {}

// The body runs before the members are destroyed, so the handle is freed while input_ and block_
// still exist.
LibarchiveReader::~LibarchiveReader() { archive_read_free(reader_); }

la_ssize_t LibarchiveReader::readInput(archive* reader, void* self, const void** buffer) {
    LibarchiveReader& source = *static_cast<LibarchiveReader*>(self);
    *buffer = source.block_.get();
    const std::int64_t count = source.input_->read(source.block_.get(), inputBlockSize);
    if (count < 0) {
        archive_set_error(reader, EIO, "%s", source.input_->errorText().c_str());
        return -1;
    }
    return count;
}

bool LibarchiveReader::open() {
    return archive_read_open(reader_, this, nullptr, readInput, nullptr) == ARCHIVE_OK;
}

// Block offsets count from the start of an entry: with offset_ left where the last entry stopped,
// a hole in the next one would come out too short.
void LibarchiveReader::nextEntry() {
    data_ = nullptr;
    left_ = 0;
    hole_ = 0;
    offset_ = 0;
}

// archive_read_data() copies block after block and drops what it copied when a later block
// fails; taking the blocks one by one hands on everything before the damage.
std::int64_t LibarchiveReader::read(char* buffer, std::size_t size) {
    while (left_ == 0 && hole_ == 0) {
        const void* block = nullptr;
        std::size_t count = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader_, &block, &count, &offset);
        if (status == ARCHIVE_EOF) return 0;
        if (status != ARCHIVE_OK) return -1;
        // With offset_ at 100, a block of 512 bytes at offset 4096 gives a hole of 3996 zeros,
        // handed out before the 512 bytes. A block with neither hole nor bytes sends the loop
        // round again, since returning 0 would look like the entry's end.
        hole_ = std::max<std::int64_t>(0, offset - offset_);
        data_ = static_cast<const char*>(block);
        left_ = count;
    }
    if (hole_ > 0) {
        const std::size_t count =
            static_cast<std::uint64_t>(hole_) < size ? static_cast<std::size_t>(hole_) : size;
        std::memset(buffer, 0, count);
        hole_ -= static_cast<std::int64_t>(count);
        offset_ += static_cast<std::int64_t>(count);
        return static_cast<std::int64_t>(count);
    }
    const std::size_t count = std::min(size, left_);
    std::memcpy(buffer, data_, count);
    data_ += count;
    left_ -= count;
    offset_ += static_cast<std::int64_t>(count);
    return static_cast<std::int64_t>(count);
}

std::string LibarchiveReader::reason(const char* fallback) const {
    const char* given = archive_error_string(reader_);
    std::string text = given ? given : "";
    // A few of the library's reasons end in a line feed: the run's line stays one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.empty() ? fallback : text;
}
