#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include <boost/filesystem/path.hpp>

/// The output directory, opened once after its checks. Every file of the run is created,
/// named and looked up through this handle, never by the directory's path again, so that a
/// directory renamed, removed or swapped for a link behind the program's back changes nothing.
class Directory {
public:
    Directory() = default;
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    /// Opens the directory at path (following a link the path itself names); false when the
    /// system refuses, with errorText() telling why.
    bool open(const boost::filesystem::path& path);
    /// What openChild found.
    enum class Child { created, opened, taken, failed };
    /// Opens the directory name in parent, creating it when nothing is there (created, else
    /// opened); taken when something else is (a file, a link, anything that is not a
    /// directory, which is never followed), failed when the system refuses, with errorText()
    /// telling why.
    Child openChild(const Directory& parent, const std::string& name);
    /// The path it was opened by, for messages.
    const boost::filesystem::path& path() const { return path_; }
    /// The path of the entry name in it, for messages.
    boost::filesystem::path pathOf(const std::string& name) const { return path_ / name; }

    /// Whether name names a device wherever it stands, and so must never be created.
    static bool isReserved(const std::string& name);
    /// Whether names that differ only in the case of ASCII letters name the same entry.
    static bool ignoresCase();
    /// Whether path, a link at its end not followed, names this directory itself.
    bool isAt(const boost::filesystem::path& path) const;

    /// What linkFile and copyFile found.
    enum class Copy { made, taken, noLinks, failed };
    /// Gives the file name in this directory a second name, targetName in target, by a hard
    /// link, never in place of anything: taken when something is there, noLinks where the file
    /// system has none, failed with error when the system refuses. Safe from any thread.
    Copy linkFile(const std::string& name, const Directory& target, const std::string& targetName,
                  std::error_code& error) const;
    /// Copies the file name in this directory, bytes and modification time, to a file created
    /// as targetName in target, never in place of anything; what is copied of a copy that
    /// fails is removed. Safe from any thread.
    Copy copyFile(const std::string& name, const Directory& target, const std::string& targetName,
                  std::error_code& error) const;

    /// Whether nothing at all is at name, links not followed: a link counts as taken wherever
    /// it points. A query that fails counts as free, so that creating the file reports why.
    bool isFree(const std::string& name) const;
    /// Calls take with the name of each entry until it returns false; false when the listing
    /// failed.
    bool listEntries(const std::function<bool(std::string_view)>& take) const;

    /// The system's reason for the last failure.
    std::string errorText() const { return error_.message(); }

    /// The platform's handle: a descriptor, or on Windows a HANDLE.
    std::intptr_t handle() const { return handle_; }
    /// How this platform creates files here, found out by the first file and kept for the
    /// run: the platform's own values, 0 while not yet known. Writer threads read it.
    std::atomic<int> creationMethod = 0;

private:
    boost::filesystem::path path_;
    std::intptr_t handle_ = -1;
    std::error_code error_;
};
