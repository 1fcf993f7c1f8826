#include "input/ArchiveSource.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>

namespace {
constexpr std::size_t compressedBlockSize = 256 * 1024;

std::string reasonOf(archive* reader) {
    const char* reason = archive_error_string(reader);
    return reason ? reason : "the decompression failed";
}
}  // namespace

ArchiveSource::ArchiveSource(std::unique_ptr<Source> compressed, Compression format)
    : compressed_(std::move(compressed)),
      reader_(archive_read_new()),
      block_(new char[compressedBlockSize]) {
    // Only the one filter that the header named: libarchive must not choose another.
    switch (format) {
        case Compression::gzip:
            archive_read_support_filter_gzip(reader_);
            break;
        case Compression::bzip2:
            archive_read_support_filter_bzip2(reader_);
            break;
        default:
            // xz and zstd have decoders of their own, and plain text needs none.
            break;
    }
    // The mailbox is the stream's one "entry"; an empty stream holds none.
    archive_read_support_format_raw(reader_);
    archive_read_support_format_empty(reader_);
}

ArchiveSource::~ArchiveSource() { archive_read_free(reader_); }

std::string ArchiveSource::library() { return archive_version_string(); }

la_ssize_t ArchiveSource::readCompressed(archive* reader, void* self, const void** buffer) {
    ArchiveSource& source = *static_cast<ArchiveSource*>(self);
    *buffer = source.block_.get();
    const std::int64_t count = source.compressed_->read(source.block_.get(), compressedBlockSize);
    if (count < 0) {
        archive_set_error(reader, EIO, "%s", source.compressed_->errorText().c_str());
        return -1;
    }
    if (count == 0) source.compressedEnded_ = true;
    source.handed_ += count;
    return count;
}

// The library reads ahead while opening, so a stream damaged early fails here: a read error
// like any other.
bool ArchiveSource::open() {
    opened_ = true;
    archive_entry* entry = nullptr;
    const int opened = archive_read_open(reader_, this, nullptr, readCompressed, nullptr);
    const int header = opened == ARCHIVE_OK ? archive_read_next_header(reader_, &entry) : opened;
    if (header == ARCHIVE_EOF) {
        ended_ = true;
        checkTrailer();
    }
    if (header != ARCHIVE_OK && header != ARCHIVE_EOF) {
        error_ = reasonOf(reader_);
        return false;
    }
    return true;
}

std::int64_t ArchiveSource::read(char* buffer, std::size_t size) {
    if (!opened_ && !open()) return -1;
    if (!error_.empty()) return -1;
    if (ended_) return 0;
    const la_ssize_t count = archive_read_data(reader_, buffer, size);
    if (count < 0) {
        error_ = reasonOf(reader_);
        return -1;
    }
    if (count == 0) {
        ended_ = true;
        checkTrailer();
    }
    return count;
}

// The library stops quietly at bytes after the last member that begin no other: they are
// told by the compressed bytes it did not take.
void ArchiveSource::checkTrailer() {
    const la_int64_t taken = archive_filter_bytes(reader_, -1);
    bool more = taken >= 0 && taken < handed_;
    if (!more && !compressedEnded_) {
        char probe[1];
        more = compressed_->read(probe, sizeof probe) > 0;
    }
    if (more) warning_ = "trailing garbage ignored";
}
