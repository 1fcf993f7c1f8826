/*
 * Tells a zip or tar from a mailbox by its first bytes, then walks the archive's entries as one
 * forward stream. openIfArchive() peeks through a HeldStart, which gives the peeked bytes again,
 * so whoever reads the source next starts at its first byte. next() opens the reader on its first
 * call and moves to the following header. data() reads through that same reader, so its result
 * must not outlive the archive.
 */
#include "input/Archive.h"

#include <archive_entry.h>

#include <optional>

#include "input/HeldStart.h"
#include "input/LibarchiveReader.h"
#include "platform/ArchiveNames.h"
#include "platform/Fatal.h"
#include "platform/ShownName.h"

namespace {

constexpr const char* damaged = "the archive is damaged";

bool isZip(std::string_view start) {
    // A local file header, or the end record of an archive without entries.
    return start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06");
}

// A tar header: "ustar" at 257 (POSIX, GNU and pax tars all write it), and the checksum of
// the header's bytes, its own field counted as blanks, in octal at 148.
bool isTar(std::string_view start) {
    // The size test comes first: it keeps substr() and the indexing below inside start.
    if (start.size() < Archive::sniffedSize || start.substr(257, 5) != "ustar") return false;
    unsigned sum = 0;
    for (std::size_t index = 0; index < Archive::sniffedSize; ++index) {
        // The eight checksum bytes add 8 * 32 = 256, whatever they hold.
        sum += index >= 148 && index < 156 ? ' ' : static_cast<unsigned char>(start[index]);
    }
    unsigned recorded = 0;
    std::size_t at = 148;
    while (at < 156 && start[at] == ' ') ++at;
    // Stops at the first byte that is no octal digit: "000644" and a NUL give 6 * 64 + 4 * 8 + 4 =
    // 420.
    for (; at < 156 && start[at] >= '0' && start[at] <= '7'; ++at)
        recorded = recorded * 8 + static_cast<unsigned>(start[at] - '0');
    return sum == recorded;
}

}  // namespace

/// The bytes of the archive's current entry.
class Archive::EntryData : public Source {
public:
    explicit EntryData(LibarchiveReader& reader) : reader_(reader) {}

    std::int64_t read(char* buffer, std::size_t size) override {
        const std::int64_t count = reader_.read(buffer, size);
        // Kept at the failure, so that errorText() need not ask the reader later.
        if (count < 0) error_ = reader_.reason(damaged);
        return count;
    }
    std::string errorText() const override { return error_; }

private:
    LibarchiveReader& reader_;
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
    // !archive asks whether there is an answer yet, not whether it is false. Wanting one byte more
    // than is held makes peek() read again: after "Fro", wanted is 4. A start shorter than wanted
    // means that the input ended or failed; the held source's read() reports a failure later.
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
    : name_(std::move(name)), reader_(std::make_unique<LibarchiveReader>(std::move(source))) {
    // Read as a stream: the zip reader that follows the entries, not the one that seeks to
    // the central directory; the tar's decompression, if any, is done below.
    archive_read_support_format_zip_streamable(reader_->handle());
    archive_read_support_format_tar(reader_->handle());
    archive_read_support_format_gnutar(reader_->handle());
}

Archive::~Archive() = default;

bool Archive::next(Entry& entry) {
    bool more = true;
    withUtf8ArchiveNames([&] {
        if (!opened_) {
            // Set before opening, so a failed open is not tried again.
            opened_ = true;
            if (!reader_->open())
                throw Failure("Error while reading " + ShownName::of(name_) + ": " +
                              reader_->reason(damaged));
        }
        archive_entry* header = nullptr;
        const int status = archive_read_next_header(reader_->handle(), &header);
        if (status == ARCHIVE_EOF) {
            more = false;
            return;
        }
        // After a warning the header can still be used.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw Failure("Error while reading " + ShownName::of(name_) + ": " +
                          reader_->reason(damaged));
        reader_->nextEntry();
        entry.path = archiveEntryPath(header);
        entry.number = ++entries_;
        const auto type = archive_entry_filetype(header);
        // Hard links are tested before the type, since a tar's hard link can carry a regular
        // file's type.
        if (archive_entry_hardlink(header) != nullptr || type == AE_IFLNK) {
            entry.kind = Kind::link;
        } else if (type == AE_IFREG) {
            entry.kind = Kind::file;
        } else if (type == AE_IFDIR) {
            entry.kind = Kind::directory;
        } else {
            entry.kind = Kind::other;
        }
    });
    return more;
}

std::unique_ptr<Source> Archive::data() { return std::make_unique<EntryData>(*reader_); }
