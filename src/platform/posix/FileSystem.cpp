#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

bool FileSystem::isMissing(const boost::filesystem::path& path) {
    struct stat attributes;
    if (::stat(path.c_str(), &attributes) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == EINVAL;
}

bool FileSystem::isDirectory(const boost::filesystem::path& path, std::error_code& error) {
    struct stat attributes;
    if (::stat(path.c_str(), &attributes) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    error.clear();
    return S_ISDIR(attributes.st_mode);
}

bool FileSystem::createDirectory(const boost::filesystem::path& path, std::error_code& error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    error = std::error_code(errno, std::generic_category());
    return false;
}

bool FileSystem::completesPaths() { return false; }

std::optional<std::string> FileSystem::fullPath(const std::string&) { return std::nullopt; }

std::optional<std::string> FileSystem::currentDirectory() {
    const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
    if (!directory) return std::nullopt;
    return std::string(directory.get());
}

std::string FileSystem::nativeText(const boost::filesystem::path& path) { return path.string(); }
