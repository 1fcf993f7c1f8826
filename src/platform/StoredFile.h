#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Directory.h"

/// A file that is already in the output directory, opened to read it back: only a regular file
/// of its own, never through a link.
class StoredFile {
public:
    StoredFile() = default;
    ~StoredFile();
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;

    /// Opens the entry name of directory; false when it is no regular file (a link, a
    /// directory, a device) or cannot be opened.
    bool open(const Directory& directory, const std::string& name);
    /// Its size in bytes.
    std::uint64_t size() const { return size_; }
    /// Reads up to size bytes into data: how many, 0 at its end, and -1 when the read failed.
    std::ptrdiff_t read(char* data, std::size_t size);

private:
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
};
