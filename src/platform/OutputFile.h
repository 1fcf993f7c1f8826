#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "platform/Directory.h"

/// A file that appears under its name only once it is complete, and never in place of
/// anything that exists. It is written without a name (or under a temporary one where the
/// file system cannot do that) and named at the end, by an operation that fails instead of
/// replacing what is there; a temporary name begins with ".mailcleave-incomplete-". A run
/// that dies at any point then leaves no part of a file under a name of its own.
///
/// Where the file system offers none of these ways, the first file of the run finds that out,
/// and every file is created exclusively under its own name instead (never in place of
/// anything either): only there can a run that dies leave a file cut short.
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

    /// Whether files in directory must be created under their names (see above); the first
    /// call of a run finds it out.
    static bool needsNameFirst(Directory& directory);
    /// Whether files in directory are written without a name that a killed run could leave
    /// behind, as the system removes it (see above); the first call of a run finds it out.
    static bool writesUnnamed(Directory& directory);

    /// Creates the file in directory, still without its name; false when that fails.
    bool create(Directory& directory);
    /// Where the name comes first: creates the file in directory under name.
    Naming createNamed(Directory& directory, const std::string& name);
    /// Writes every byte of the pieces, in order; false when that fails.
    bool write(const Piece* pieces, std::size_t count);
    /// Has the file carry seconds since 1970, if given, as its modification and access time
    /// from the moment it is named; where the system refuses, it keeps the time of writing.
    void keepTime(std::optional<std::int64_t> seconds) { time_ = seconds; }
    /// Ends the writing and gives the file the name (a file created under its name keeps it).
    /// When something is there already the file waits, unnamed, for another name.
    Naming name(const std::string& name);
    /// Removes a file that will not be completed.
    void discard();
    /// The system's reason for the last failure.
    std::string errorText() const { return error_.message(); }
    /// The last failure.
    const std::error_code& error() const { return error_; }

private:
    // Steps of the platforms' own; each defines those it takes.
    bool fail();
    void applyTime();
    bool closeFile();
    bool copyIntoRenamedKind();
    Naming renameTo(const std::string& name);

    Directory* directory_ = nullptr;
    int descriptor_ = -1;
    // The name the file is written under: empty while it has none, else a temporary name, or
    // its own where the name comes first.
    std::string writtenAs_;
    bool ownName_ = false;
    // Whether the system deletes the file, under the name it is written as, when it is closed.
    bool deletedOnClose_ = false;
    std::error_code error_;
    std::optional<std::int64_t> time_;
};
