#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include <boost/filesystem/path.hpp>

/// A file of the run's own beside the message files, such as its manifest: created new, never
/// in place of anything that exists, or standard output; written in whole pieces.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    /// Creates the file at path, links not followed; false when anything is there already or
    /// the system refuses, with errorText() telling why.
    bool create(const boost::filesystem::path& path);
    /// Writes to standard output instead.
    void useStandardOutput();
    /// Writes every byte of data; false when that fails, and then a file of its own is cut
    /// back to its length before, so that it never ends in a piece of data.
    bool write(const char* data, std::size_t size);
    /// The system's reason for the last failure.
    std::string errorText() const { return error_.message(); }

private:
    std::intptr_t handle_ = -1;
    bool own_ = false;
    // The bytes written to a file of its own so far.
    std::uint64_t length_ = 0;
    std::error_code error_;
};
