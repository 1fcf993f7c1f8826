/*
 * Answers questions about paths through Win32 calls, creates directories and converts paths
 * between native and generic form, with failures returned as an error code, an empty optional or
 * false.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include <boost/filesystem/operations.hpp>

#include "platform/windows/Win32.h"

namespace {

// A name that Windows rejects as malformed can have no file behind it, so it counts as absent too.
bool isNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_INVALID_PARAMETER;
}

}  // namespace

// Any other failure, such as ERROR_ACCESS_DENIED, gives false, since something may exist there.
bool FileSystem::isMissing(const boost::filesystem::path& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return isNotThere(::GetLastError());
}

bool FileSystem::isDirectory(const boost::filesystem::path& path, std::error_code& error) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = lastError();
        return false;
    }
    error.clear();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// An existing directory is a failure too, with ERROR_ALREADY_EXISTS; on success error keeps its
// old value.
bool FileSystem::createDirectory(const boost::filesystem::path& path, std::error_code& error) {
    if (::CreateDirectoryW(path.c_str(), nullptr) != 0) return true;
    error = lastError();
    return false;
}

bool FileSystem::usesWindowsPathRules() { return true; }

std::optional<std::string> FileSystem::fullPath(const std::string& argument) {
    const std::wstring relative = boost::filesystem::path(argument).wstring();
    // Without a buffer the call counts the terminating null, with one it does not: C:\a gives 5,
    // then 4. A second result of 5 or more means that the path has grown in between.
    const DWORD size = ::GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring full(size, L'\0');
    const DWORD written = ::GetFullPathNameW(relative.c_str(), size, full.data(), nullptr);
    if (written == 0 || written >= size) return std::nullopt;
    full.resize(written);
    return boost::filesystem::path(full).generic_string();
}

std::string FileSystem::nativeText(const boost::filesystem::path& path) {
    return boost::filesystem::path(path).make_preferred().string();
}

bool FileSystem::concernsOneFile(const std::error_code& error) {
    // Only the number is compared, not the category, so the error must carry a Win32 code.
    const int code = error.value();
    return code == ERROR_FILE_TOO_LARGE || code == ERROR_INVALID_NAME ||
           code == ERROR_FILENAME_EXCED_RANGE || code == ERROR_INVALID_PARAMETER;
}
