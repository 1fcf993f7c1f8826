#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include <boost/filesystem/path.hpp>

/// The mailbox file or standard input, read as the bytes it holds, in large sequential reads.
class InputFile {
public:
    /// A file that is not open yet.
    InputFile() = default;
    /// Reads from an open file descriptor, which becomes this object's.
    explicit InputFile(int descriptor) : descriptor_(descriptor) {}
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// Opens path for reading; false when the system refuses.
    bool open(const boost::filesystem::path& path);
    /// What openInStore found at its path.
    enum class Found { file, link, other, failed };
    /// Opens path, a file of a mail store, without following a link and without waiting for
    /// anything (a FIFO is not waited for): file when a regular file is open for reading, link
    /// or other, with nothing open, when something else stands there; failed when the system
    /// refuses.
    Found openInStore(const boost::filesystem::path& path);
    /// Reads standard input, as bytes (never as text), from here on.
    void openStandardInput();
    /// Reads at most size bytes into buffer: the count, 0 at the end of input, -1 on an error.
    std::int64_t read(char* buffer, std::size_t size);
    /// The size of a regular file; none for a pipe, a device, or where the system cannot say.
    std::optional<std::uint64_t> regularSize() const;
    /// The system's reason for the last failure.
    std::string errorText() const { return error_.message(); }

private:
    int descriptor_ = -1;
    std::error_code error_;
};
