#include "input/Archive.h"

#include <archive_entry.h>

#include <cerrno>
#include <optional>

#include "input/HeldStart.h"
#include "platform/ArchiveNames.h"
#include "platform/Fatal.h"
#include "platform/ShownName.h"

namespace {

constexpr std::size_t blockSize = 256 * 1024;

std::string reasonOf(archive* reader) {
    const char* reason = archive_error_string(reader);
    return reason ? reason : "the archive is damaged";
}

bool isZip(std::string_view start) {
    // A local file header, or the end record of an archive without entries.
    return start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06");
}

// A tar header: "ustar" at 257 (POSIX, GNU and pax tars all write it), and the checksum of
// the header's bytes, its own field counted as blanks, in octal at 148.
bool isTar(std::string_view start) {
    if (start.size() < Archive::sniffedSize || start.substr(257, 5) != "ustar") return false;
    unsigned sum = 0;
    for (std::size_t index = 0; index < Archive::sniffedSize; ++index) {
        sum += index >= 148 && index < 156 ? ' ' : static_cast<unsigned char>(start[index]);
    }
    unsigned recorded = 0;
    std::size_t at = 148;
    while (at < 156 && start[at] == ' ') ++at;
    for (; at < 156 && start[at] >= '0' && start[at] <= '7'; ++at)
        recorded = recorded * 8 + static_cast<unsigned>(start[at] - '0');
    return sum == recorded;
}

}  // namespace

/// The bytes of the archive's current entry.
class Archive::EntryData : public Source {
public:
    explicit EntryData(archive* reader) : reader_(reader) {}

    std::int64_t read(char* buffer, std::size_t size) override {
        const la_ssize_t count = archive_read_data(reader_, buffer, size);
        if (count < 0) error_ = reasonOf(reader_);
        return count < 0 ? -1 : count;
    }
    std::string errorText() const override { return error_; }

private:
    archive* reader_;
    std::string error_;
};

std::optional<bool> Archive::isArchive(std::string_view start, bool ended) {
    constexpr std::string_view separator = "From ";
    if (isZip(start) || isTar(start)) return true;
    if (ended || start.size() >= sniffedSize) return false;
    if (start.size() >= separator.size() && start.starts_with(separator)) return false;
    return std::nullopt;
}

std::unique_ptr<Archive> Archive::openIfArchive(Mailbox& mailbox) {
    auto held = std::make_unique<HeldStart>(std::move(mailbox.source));
    std::optional<bool> archive;
    for (std::size_t wanted = 1; !archive;) {
        const std::string_view start = held->peek(wanted);
        archive = isArchive(start, start.size() < wanted);
        wanted = start.size() + 1;
    }
    if (!*archive) {
        mailbox.source = std::move(held);
        return nullptr;
    }
    return std::make_unique<Archive>(std::move(held), mailbox.name);
}

Archive::Archive(std::unique_ptr<Source> source, std::string name)
    : source_(std::move(source)),
      name_(std::move(name)),
      reader_(archive_read_new()),
      block_(new char[blockSize]) {
    // Read as a stream: the zip reader that follows the entries, not the one that seeks to
    // the central directory; the tar's decompression, if any, is done below.
    archive_read_support_format_zip_streamable(reader_);
    archive_read_support_format_tar(reader_);
    archive_read_support_format_gnutar(reader_);
}

Archive::~Archive() { archive_read_free(reader_); }

la_ssize_t Archive::readSource(archive* reader, void* self, const void** buffer) {
    Archive& archive = *static_cast<Archive*>(self);
    *buffer = archive.block_.get();
    const std::int64_t count = archive.source_->read(archive.block_.get(), blockSize);
    if (count < 0) {
        archive_set_error(reader, EIO, "%s", archive.source_->errorText().c_str());
        return -1;
    }
    return count;
}

bool Archive::next(Entry& entry) {
    if (!opened_) {
        opened_ = true;
        if (archive_read_open(reader_, this, nullptr, readSource, nullptr) != ARCHIVE_OK)
            throw Failure("Error while reading " + ShownName::of(name_) + ": " + reasonOf(reader_));
    }
    archive_entry* header = nullptr;
    const int status = archive_read_next_header(reader_, &header);
    if (status == ARCHIVE_EOF) return false;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
        throw Failure("Error while reading " + ShownName::of(name_) + ": " + reasonOf(reader_));
    entry.path = archiveEntryPath(header);
    const auto type = archive_entry_filetype(header);
    if (archive_entry_hardlink(header) != nullptr || type == AE_IFLNK) {
        entry.kind = Kind::link;
    } else if (type == AE_IFREG) {
        entry.kind = Kind::file;
    } else if (type == AE_IFDIR) {
        entry.kind = Kind::directory;
    } else {
        entry.kind = Kind::other;
    }
    return true;
}

std::unique_ptr<Source> Archive::data() { return std::make_unique<EntryData>(reader_); }
