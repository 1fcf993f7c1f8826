#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include <boost/filesystem/path.hpp>

/// A file that appears under its name only once it is complete, and never in place of
/// anything that exists. It is written without a name (or under a temporary one where the
/// file system cannot do that) and named at the end, by an operation that fails instead of
/// replacing what is there. A run that dies at any point leaves no part of a file under a
/// name of its own; a temporary name begins with ".mailcleave-incomplete-".
class OutputFile {
public:
    /// A run of bytes to write.
    struct Piece {
        const char* data;
        std::size_t size;
    };
    enum class Naming { named, nameTaken, cannotName, writeFailed };

    OutputFile() = default;
    /// A file never named is removed.
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file, still without its name, in directory; false when that fails.
    bool create(const boost::filesystem::path& directory);
    /// Writes every byte of the pieces, in order; false when that fails.
    bool write(const Piece* pieces, std::size_t count);
    /// Ends the writing and gives the file the name path. When something is there already the
    /// file waits, unnamed, for another name.
    Naming name(const boost::filesystem::path& path);
    /// Removes a file that will not be completed.
    void discard();
    /// The system's reason for the last failure.
    std::string errorText() const { return error_.message(); }

private:
    bool fail();

    int descriptor_ = -1;
    // Empty while the file has no name at all.
    boost::filesystem::path temporary_;
    std::error_code error_;
};
