#pragma once

#include <optional>
#include <string>
#include <system_error>

#include <boost/filesystem/path.hpp>

/// The questions the program asks of the file system, and the platform's forms of a path.
class FileSystem {
public:
    /// Whether path is missing: only "not there" failures count, any other leaves it present.
    static bool isMissing(const boost::filesystem::path& path);
    /// Whether path is a directory, following links; error is set when that cannot be read.
    static bool isDirectory(const boost::filesystem::path& path, std::error_code& error);
    /// Creates one directory, whose parent must exist; false when no new directory was made,
    /// with error telling why.
    static bool createDirectory(const boost::filesystem::path& path, std::error_code& error);
    /// Whether a path argument must pass Windows' rules for names and its 259 characters;
    /// elsewhere a path is whatever the system can name.
    static bool usesWindowsPathRules();
    /// The platform's full path for a non-empty argument, in the generic form, resolved as
    /// the system resolves it; nothing when that fails.
    static std::optional<std::string> fullPath(const std::string& argument);
    /// Whether a failure to create or write a file concerns that file alone (too large for the
    /// file system, a name it refuses), so that the next file may still be written.
    static bool concernsOneFile(const std::error_code& error);
    /// path in the platform's native form, as every message shows it.
    static std::string nativeText(const boost::filesystem::path& path);
};
