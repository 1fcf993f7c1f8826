#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Source.h"
#include "input/Mailbox.h"

class LibarchiveReader;

/// An archive of mailboxes: a zip, or a tar, plain or compressed (the decompression is the
/// mailbox's own). libarchive streams its entries one after the other: an entry is read as it
/// stands in the archive, never unpacked to disk first or held in memory.
class Archive {
public:
    /// What an entry is.
    enum class Kind { file, directory, link, other };
    /// An entry, as the archive names it.
    struct Entry {
        /// Its path in the archive, UTF-8, as it stands there ("/" separates); empty when the
        /// library could not read it.
        std::string path;
        Kind kind = Kind::other;
        /// Its place among the archive's entries, from 1.
        std::size_t number = 0;
    };

    /// How many first bytes tell an archive at the most.
    static constexpr std::size_t sniffedSize = 512;
    /// Whether start, the first bytes of an input after its decompression, begins a zip or a
    /// tar archive, by their headers; nothing while start is too short to tell and the input
    /// has not ended. A mailbox is told at its first "From ", so that one that arrives through
    /// a pipe message by message is not kept waiting.
    static std::optional<bool> isArchive(std::string_view start, bool ended);
    /// The archive that mailbox holds, told by its first bytes, or nothing when it is a
    /// mailbox; either way mailbox stays as it was, to be read from its start.
    static std::unique_ptr<Archive> openIfArchive(Mailbox& mailbox);

    /// Reads the archive from source, which becomes this object's; name is how messages call it.
    Archive(std::unique_ptr<Source> source, std::string name);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    /// How messages call the archive.
    const std::string& name() const { return name_; }
    /// Moves on to the next entry; false after the last. Fails with "Error while reading "
    /// when the archive is damaged or cut short.
    bool next(Entry& entry);
    /// The bytes of the entry that next() moved to, read straight from the archive; to be read
    /// before next() is called again.
    std::unique_ptr<Source> data();

private:
    class EntryData;

    std::string name_;
    std::unique_ptr<LibarchiveReader> reader_;
    bool opened_ = false;
    std::size_t entries_ = 0;
};
