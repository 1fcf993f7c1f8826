#include "input/ArchiveSource.h"

#include <archive.h>
#include <archive_entry.h>

namespace {
constexpr const char* failed = "the decompression failed";
}  // namespace

ArchiveSource::ArchiveSource(std::unique_ptr<Source> compressed, Compression format)
    : reader_(std::move(compressed)) {
    archive* const reader = reader_.handle();
    // Only the one filter that the header named: libarchive must not choose another.
    switch (format) {
        case Compression::gzip:
            archive_read_support_filter_gzip(reader);
            break;
        case Compression::bzip2:
            archive_read_support_filter_bzip2(reader);
            break;
        default:
            // xz and zstd have decoders of their own, and plain text needs none.
            break;
    }
    // The mailbox is the stream's one "entry"; an empty stream holds none.
    archive_read_support_format_raw(reader);
    archive_read_support_format_empty(reader);
}

std::string ArchiveSource::library() { return archive_version_string(); }

// The library reads ahead while opening, so a stream damaged early fails here: a read error
// like any other.
bool ArchiveSource::open() {
    opened_ = true;
    archive_entry* entry = nullptr;
    const int header = reader_.open() ? archive_read_next_header(reader_.handle(), &entry)
                                      : ARCHIVE_FATAL;
    if (header == ARCHIVE_EOF) {
        ended_ = true;
        checkTrailer();
    }
    if (header != ARCHIVE_OK && header != ARCHIVE_EOF) {
        error_ = reader_.reason(failed);
        return false;
    }
    return true;
}

std::int64_t ArchiveSource::read(char* buffer, std::size_t size) {
    if (!opened_ && !open()) return -1;
    if (!error_.empty()) return -1;
    if (ended_) return 0;
    const std::int64_t count = reader_.read(buffer, size);
    if (count < 0) {
        error_ = reader_.reason(failed);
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
    const la_int64_t taken = archive_filter_bytes(reader_.handle(), -1);
    bool more = taken >= 0 && taken < reader_.handed();
    if (!more && !reader_.inputEnded()) {
        char probe[1];
        more = reader_.input().read(probe, sizeof probe) > 0;
    }
    if (more) warning_ = "trailing garbage ignored";
}
