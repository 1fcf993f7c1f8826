#include "input/LibarchiveReader.h"

#include <cerrno>

namespace {
constexpr std::size_t inputBlockSize = 256 * 1024;
}  // namespace

LibarchiveReader::LibarchiveReader(std::unique_ptr<Source> input)
    : input_(std::move(input)), reader_(archive_read_new()), block_(new char[inputBlockSize]) {}

LibarchiveReader::~LibarchiveReader() { archive_read_free(reader_); }

la_ssize_t LibarchiveReader::readInput(archive* reader, void* self, const void** buffer) {
    LibarchiveReader& source = *static_cast<LibarchiveReader*>(self);
    *buffer = source.block_.get();
    const std::int64_t count = source.input_->read(source.block_.get(), inputBlockSize);
    if (count < 0) {
        archive_set_error(reader, EIO, "%s", source.input_->errorText().c_str());
        return -1;
    }
    if (count == 0) source.inputEnded_ = true;
    source.handed_ += count;
    return count;
}

bool LibarchiveReader::open() {
    return archive_read_open(reader_, this, nullptr, readInput, nullptr) == ARCHIVE_OK;
}

std::int64_t LibarchiveReader::read(char* buffer, std::size_t size) {
    const la_ssize_t count = archive_read_data(reader_, buffer, size);
    return count < 0 ? -1 : count;
}

std::string LibarchiveReader::reason(const char* fallback) const {
    const char* given = archive_error_string(reader_);
    return given ? given : fallback;
}
