/*
 * Answers questions about paths with direct system calls, reporting failures as error codes of the
 * generic category, the category concernsOneFile expects. fullPath does the most: it splits a path
 * into elements, has the system resolve the longest leading part that exists, and appends the rest
 * unresolved.
 */
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

// stat follows links, so a link whose target is gone counts as missing. Other failures, such as a
// directory that may not be searched, do not: something may well be there.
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

bool FileSystem::usesWindowsPathRules() { return false; }

namespace {

// Empty elements and "." are dropped, so "/a//./b/" gives "a" and "b"; ".." stays, since its
// meaning depends on links. Without a further slash, find returns npos and min turns that into the
// end of the path.
std::vector<std::string> elementsOf(const std::string& path) {
    std::vector<std::string> elements;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string element = path.substr(start, end - start);
        if (!element.empty() && element != ".") elements.push_back(element);
        start = end + 1;
    }
    return elements;
}

std::optional<std::string> resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

}  // namespace

// The kernel resolves ".." after the links before it, so the directories on the way are
// resolved by the system as far as they exist. The rest is kept as given, ".." and all, so that
// a missing directory on the way is missing here too; and so is the last name, so that a link
// the user names is shown as named.
std::optional<std::string> FileSystem::fullPath(const std::string& argument) {
    std::string absolute = argument;
    // The argument must not be empty, as front() needs a character.
    if (argument.front() != '/') {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        if (!current) return std::nullopt;
        absolute = std::string(current.get()) + "/" + argument;
    }
    std::vector<std::string> elements = elementsOf(absolute);
    std::string last;
    // A final ".." is no name to keep as given, so it stays among the elements to be resolved.
    if (!elements.empty() && elements.back() != "..") {
        last = elements.back();
        elements.pop_back();
    }
    std::string completed;
    std::size_t kept = elements.size();
    // Tries ever shorter prefixes. With "x/../y/f" in "/home/u" where x is missing, "f" is set
    // aside, the prefixes of five, four and three elements fail, "/home/u" resolves, and the
    // result is "/home/u/x/../y/f".
    for (;; --kept) {
        std::string prefix;
        for (std::size_t index = 0; index < kept; ++index) prefix += "/" + elements[index];
        if (const auto real = resolved(prefix.empty() ? "/" : prefix)) {
            // The root becomes empty because each later element brings its own slash; if nothing
            // follows, the last line turns it back into "/".
            completed = *real == "/" ? "" : *real;
            break;
        }
        if (kept == 0) return std::nullopt;
    }
    for (std::size_t index = kept; index < elements.size(); ++index)
        completed += "/" + elements[index];
    if (!last.empty()) completed += "/" + last;
    return completed.empty() ? "/" : completed;
}

std::string FileSystem::nativeText(const boost::filesystem::path& path) { return path.string(); }

// These errors come from the size or name of a single file, so another file may still succeed; a
// full disk (ENOSPC), for one, gives false.
bool FileSystem::concernsOneFile(const std::error_code& error) {
    if (error.category() != std::generic_category()) return false;
    const int code = error.value();
    return code == EFBIG || code == ENAMETOOLONG || code == EINVAL || code == EILSEQ;
}
