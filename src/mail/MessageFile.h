#pragma once

#include <cstddef>
#include <vector>

#include <boost/filesystem/path.hpp>

/// One message file being written. It is created exclusively, so that nothing that exists,
/// not even a dangling symbolic link, is ever truncated or written through. Writes are
/// buffered and checked; on a write failure the incomplete file is removed and the process
/// ends. A file destroyed before it is closed is removed too.
class MessageFile {
public:
    enum class Creation { created, nameTaken, failed };

    MessageFile() = default;
    ~MessageFile();
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;

    /// Creates the file at path, which must not exist; reports whether it did.
    Creation create(const boost::filesystem::path& path);
    /// Appends size bytes; ends the process with "Could not write file " when that fails.
    void write(const char* data, std::size_t size);
    /// Writes out what is buffered and closes the file, checking both.
    void close();
    /// Closes and removes a file that will not be completed.
    void remove();
    bool isOpen() const { return descriptor_ >= 0; }

private:
    void flush();
    void writeOut(const char* data, std::size_t size);
    [[noreturn]] void failWriting();

    int descriptor_ = -1;
    boost::filesystem::path path_;
    std::vector<char> buffer_;
};
