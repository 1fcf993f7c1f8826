#include "platform/FileSystem.h"

#include <windows.h>

#include <boost/filesystem/operations.hpp>

namespace {

bool isNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_INVALID_PARAMETER;
}

}  // namespace

bool FileSystem::isFree(const boost::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Names compare without case here, and device names are taken wherever they stand: each
// candidate is asked of the system.
std::optional<std::vector<std::string>> FileSystem::entryNames(const boost::filesystem::path&) {
    return std::nullopt;
}

bool FileSystem::isMissing(const boost::filesystem::path& path) {
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return isNotThere(::GetLastError());
}

bool FileSystem::isDirectory(const boost::filesystem::path& path, std::error_code& error) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return false;
    }
    error.clear();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileSystem::createDirectory(const boost::filesystem::path& path) {
    return ::CreateDirectoryW(path.c_str(), nullptr) != 0;
}

std::optional<std::string> FileSystem::currentDirectory() {
    boost::system::error_code error;
    const boost::filesystem::path directory = boost::filesystem::current_path(error);
    if (error) return std::nullopt;
    return directory.generic_string();
}

std::string FileSystem::nativeText(const boost::filesystem::path& path) {
    return boost::filesystem::path(path).make_preferred().string();
}
