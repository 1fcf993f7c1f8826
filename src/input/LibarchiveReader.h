#pragma once

#include <archive.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Source.h"

/// A libarchive reader fed from a Source: the bytes go in through one callback, and an entry's
/// data comes out block by block, so that every byte decoded before a failure reaches the
/// reader.
class LibarchiveReader {
public:
    /// Reads from input, which becomes this object's; formats and filters are enabled on
    /// handle() before open().
    explicit LibarchiveReader(std::unique_ptr<Source> input);
    ~LibarchiveReader();
    LibarchiveReader(const LibarchiveReader&) = delete;
    LibarchiveReader& operator=(const LibarchiveReader&) = delete;

    /// The library's handle.
    archive* handle() { return reader_; }
    /// Starts reading: the library reads ahead, so an input damaged early fails here.
    bool open();
    /// Reads at most size bytes of the current entry's data: the count, 0 at its end, -1 on
    /// a failure, whose reason is reason(). A new entry's data starts after next header.
    std::int64_t read(char* buffer, std::size_t size);
    /// Forgets the rest of the current entry's data: the next header's data follows.
    void nextEntry();
    /// The library's reason for its last failure, on one line; fallback when it gave none.
    std::string reason(const char* fallback) const;

private:
    static la_ssize_t readInput(archive* reader, void* self, const void** buffer);

    std::unique_ptr<Source> input_;
    archive* reader_;
    std::unique_ptr<char[]> block_;
    // The data block the library gave last and what of it is not yet read, the zeros of a
    // hole before it (a sparse entry), and the entry's offset reached.
    const char* data_ = nullptr;
    std::size_t left_ = 0;
    std::int64_t hole_ = 0;
    std::int64_t offset_ = 0;
};
